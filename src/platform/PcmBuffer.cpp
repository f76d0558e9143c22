/*
 * Allocates, copies and measures blocks of PCM audio. Both copying methods go through make(),
 * which turns a refused or failed allocation into an empty optional, and then set the frame
 * length, because byteSize() depends on it.
 */
#include "PcmBuffer.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <algorithm>

namespace kavu {

namespace {
std::atomic<std::size_t> allocationLimit{std::numeric_limits<std::size_t>::max()};
}

int PcmFormat::bytesPerSample() const
{
    switch (sampleType) {
    case SampleType::int16: return 2;
    case SampleType::int32: return 4;
    case SampleType::float32: return 4;
    case SampleType::float64: return 8;
    }
    return 4;
}

void PcmBuffer::setAllocationLimit(std::size_t bytes)
{
    allocationLimit = bytes;
}

std::optional<PcmBuffer> PcmBuffer::make(const PcmFormat& format, quint32 capacity) noexcept
{
    if (!format.isValid())
        return std::nullopt;
    // Size of one plane: 480 frames of stereo int16 take 1920 bytes interleaved, or 960 in each of
    // two planes.
    const std::size_t perBuffer = std::size_t(capacity) * std::size_t(format.bytesPerFrame());
    // The limit applies to all planes together, and a total exactly at the limit still passes.
    if (perBuffer * std::size_t(format.bufferCount()) > allocationLimit.load())
        return std::nullopt;
    try {
        PcmBuffer buffer;
        buffer.m_format = format;
        buffer.m_capacity = capacity;
        buffer.m_data.resize(std::size_t(format.bufferCount()));
        // resize() zeroes the new bytes, so unwritten frames are silence.
        for (auto& plane : buffer.m_data)
            plane.resize(perBuffer);
        return buffer;
    } catch (const std::bad_alloc&) {
        // Both exceptions must be caught here: the function is noexcept, so one that escaped would
        // end the process.
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

std::optional<PcmBuffer> PcmBuffer::copyOf(const PcmFormat& format, const void* const* buffers, quint32 frames) noexcept
{
    auto copy = make(format, frames);
    if (!copy)
        return std::nullopt;
    // Must come before the loop: with the length still 0, byteSize() would be 0 and nothing would
    // be copied.
    copy->m_frameLength = frames;
    for (int i = 0; i < copy->bufferCount(); ++i) {
        // A null source pointer skips its plane, which stays silent.
        if (buffers[i])
            std::memcpy(copy->data(i), buffers[i], copy->byteSize());
    }
    return copy;
}

std::optional<PcmBuffer> PcmBuffer::deepCopy() const noexcept
{
    // Spare capacity is dropped: 480 valid frames in a buffer of 4096 give a copy with a capacity
    // of 480.
    auto copy = make(m_format, m_frameLength);
    if (!copy)
        return std::nullopt;
    copy->m_frameLength = m_frameLength;
    // An empty buffer has no storage: memcpy must not see its null pointer.
    const size_t bytes = std::min(byteSize(), copy->byteSize());
    const int count = bytes == 0 ? 0 : std::min(bufferCount(), copy->bufferCount());
    for (int i = 0; i < count; ++i)
        std::memcpy(copy->data(i), data(i), bytes);
    return copy;
}

float PcmBuffer::peakOfFirstChannel() const
{
    if (m_data.empty() || m_frameLength == 0)
        return 0;
    // Counted in samples: frame 3 of interleaved stereo starts at sample 6, which steps over the
    // other channel.
    const int stride = m_format.interleaved ? m_format.channels : 1;
    const std::byte* base = data(0);
    float peak = 0;
    for (quint32 i = 0; i < m_frameLength; ++i) {
        const std::size_t at = std::size_t(i) * std::size_t(stride);
        float value = 0;
        switch (m_format.sampleType) {
        case SampleType::int16: {
            qint16 s;
            std::memcpy(&s, base + at * 2, 2);
            // Full scale maps to 1, so -32768 gives exactly 1.0 after fabs. Float samples are not
            // scaled and can give a peak above 1.
            value = float(s) / 32768.0f;
            break;
        }
        case SampleType::int32: {
            qint32 s;
            std::memcpy(&s, base + at * 4, 4);
            value = float(double(s) / 2147483648.0);
            break;
        }
        case SampleType::float32:
            std::memcpy(&value, base + at * 4, 4);
            break;
        case SampleType::float64: {
            double d;
            std::memcpy(&d, base + at * 8, 8);
            value = float(d);
            break;
        }
        }
        // The argument order matters: a NaN sample compares false, so max() keeps the peak found
        // so far.
        peak = std::max(peak, std::fabs(value));
    }
    return peak;
}

} // namespace kavu
