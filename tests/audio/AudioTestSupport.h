#pragma once

#include <memory>

// Helpers for the audio tests: generated sound, a WAV reader that checks the
// track format, and a device that fails after a number of bytes.

#include "platform/PcmBuffer.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

namespace kavu::test {

// A sine of `frequency` and `amplitude` in float32, interleaved or not; every
// channel carries the same wave. `phaseFrame` continues a wave across buffers.
inline PcmBuffer sine(double rate, int channels, quint32 frames, double frequency, float amplitude,
                      bool interleaved = false, quint64 phaseFrame = 0)
{
    PcmFormat format{rate, channels, SampleType::float32, interleaved};
    auto buffer = *PcmBuffer::make(format, frames);
    buffer.setFrameLength(frames);
    for (quint32 i = 0; i < frames; ++i) {
        const float v = amplitude * float(std::sin(2 * std::numbers::pi * frequency * double(phaseFrame + i) / rate));
        for (int c = 0; c < channels; ++c) {
            if (interleaved)
                reinterpret_cast<float*>(buffer.data(0))[i * quint32(channels) + quint32(c)] = v;
            else
                buffer.floatChannel(c)[i] = v;
        }
    }
    return buffer;
}

// A mono float32 buffer of zeros with one sample set to `peak`.
inline PcmBuffer spike(double rate, quint32 frames, float peak)
{
    auto buffer = *PcmBuffer::make({rate, 1, SampleType::float32, false}, frames);
    buffer.setFrameLength(frames);
    buffer.floatChannel(0)[frames / 2] = peak;
    return buffer;
}

struct WavFile {
    quint16 format = 0;
    quint16 channels = 0;
    quint32 rate = 0;
    quint16 bits = 0;
    quint32 riffSize = 0;
    quint32 dataSize = 0;
    qint64 fileSize = 0;
    std::vector<qint16> samples; // as many as the "data" size says

    double seconds() const { return rate ? double(samples.size()) / rate : 0; }
    int peak() const
    {
        int p = 0;
        for (auto s : samples)
            p = std::max(p, std::abs(int(s)));
        return p;
    }
};

// Reads a plain RIFF/WAVE file as its header describes it.
inline std::optional<WavFile> readWav(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    WavFile wav;
    wav.fileSize = bytes.size();
    wav.riffSize = qFromLittleEndian<quint32>(bytes.constData() + 4);
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        if (id == "fmt ") {
            wav.format = qFromLittleEndian<quint16>(bytes.constData() + at + 8);
            wav.channels = qFromLittleEndian<quint16>(bytes.constData() + at + 10);
            wav.rate = qFromLittleEndian<quint32>(bytes.constData() + at + 12);
            wav.bits = qFromLittleEndian<quint16>(bytes.constData() + at + 22);
        } else if (id == "data") {
            wav.dataSize = size;
            const qsizetype available = std::min<qsizetype>(size, bytes.size() - at - 8);
            wav.samples.resize(size_t(available / 2));
            if (!wav.samples.empty())
                std::memcpy(wav.samples.data(), bytes.constData() + at + 8, wav.samples.size() * 2);
            return wav;
        }
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

// An in-memory device whose writes fail once `limit` bytes were written.
// The count lives in a shared cell, so a test can read it after the writer
// that owns the device has closed and deleted it.
class FailDevice final : public QBuffer {
public:
    explicit FailDevice(qint64 limit) : m_limit(limit) { open(QIODevice::ReadWrite); }
    qint64 written() const { return *m_written; }
    std::shared_ptr<const qint64> writtenCount() const { return m_written; }

protected:
    qint64 writeData(const char* data, qint64 length) override
    {
        if (*m_written + length > m_limit)
            return -1;
        *m_written += length;
        return QBuffer::writeData(data, length);
    }

private:
    qint64 m_limit;
    std::shared_ptr<qint64> m_written = std::make_shared<qint64>(0);
};

} // namespace kavu::test
