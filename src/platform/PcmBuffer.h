#pragma once

#include <QtGlobal>

#include <cstddef>
#include <optional>
#include <vector>

namespace kavu {

enum class SampleType { int16, int32, float32, float64 };

// Layout of linear PCM audio: rate, channels, sample type, and whether the
// channels share one interleaved buffer or have one buffer each.
struct PcmFormat {
    double sampleRate = 0;
    int channels = 0;
    SampleType sampleType = SampleType::float32;
    bool interleaved = false;

    int bytesPerSample() const;
    int bufferCount() const { return interleaved ? 1 : channels; }
    // Bytes one frame takes in one buffer.
    int bytesPerFrame() const { return bytesPerSample() * (interleaved ? channels : 1); }
    bool isValid() const { return sampleRate > 0 && channels > 0; }

    bool operator==(const PcmFormat&) const = default;
};

// A block of PCM frames that owns its memory. Capture callbacks hand over a
// copy, since the sound server reuses its own memory.
class PcmBuffer {
public:
    // A zeroed buffer of `capacity` frames with frame length 0; none when the
    // memory cannot be had.
    static std::optional<PcmBuffer> make(const PcmFormat& format, quint32 capacity) noexcept;

    // A copy of `frames` frames read from borrowed memory, one pointer per
    // buffer of `format`.
    static std::optional<PcmBuffer> copyOf(const PcmFormat& format, const void* const* buffers,
                                           quint32 frames) noexcept;

    // An independent copy sized to the frame length; none when it cannot be
    // allocated.
    std::optional<PcmBuffer> deepCopy() const noexcept;

    const PcmFormat& format() const { return m_format; }
    quint32 frameLength() const { return m_frameLength; }
    quint32 frameCapacity() const { return m_capacity; }
    void setFrameLength(quint32 frames) { m_frameLength = frames < m_capacity ? frames : m_capacity; }

    int bufferCount() const { return int(m_data.size()); }
    std::byte* data(int buffer) { return m_data[size_t(buffer)].data(); }
    const std::byte* data(int buffer) const { return m_data[size_t(buffer)].data(); }
    // Bytes of valid frames in one buffer.
    std::size_t byteSize() const { return std::size_t(m_frameLength) * std::size_t(m_format.bytesPerFrame()); }

    // Samples of one channel of a float32, non-interleaved buffer.
    float* floatChannel(int channel) { return reinterpret_cast<float*>(data(channel)); }
    const float* floatChannel(int channel) const { return reinterpret_cast<const float*>(data(channel)); }

    // Largest absolute sample of channel 0, whatever the sample type.
    float peakOfFirstChannel() const;

    // Allocations above this many bytes fail as if memory ran out; lets tests
    // reach the out-of-memory paths. Unlimited by default.
    static void setAllocationLimit(std::size_t bytes);

private:
    PcmFormat m_format;
    quint32 m_capacity = 0;
    quint32 m_frameLength = 0;
    std::vector<std::vector<std::byte>> m_data;
};

} // namespace kavu
