/*
 * Loads a WAV file by walking its chunks from the start until the sample data, then decodes that
 * data block by block. The fmt chunk has to come before the data chunk, because the data branch
 * decides from the fields fmt left behind and returns from there. Every length taken from the file
 * is held against the size seen at opening, so memory grows with the real file and not with its
 * header. Failures come back as an error that names the path.
 */
#include "WavSamples.h"

#include "foundation/RegularFile.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace kavu {

namespace {

// What is read of the samples at a time.
constexpr qint64 blockBytes = 1 << 20;

DiarizationError error(const QString& path, const QString& why)
{
    return DiarizationError{QStringLiteral("%1: %2").arg(path, why)};
}

} // namespace

std::expected<WavSamples, DiarizationError> WavSamples::read(const QString& path)
{
    // A track is outside input: a FIFO in its place would hold the diarizer's
    // thread, a device would never end. Nothing past what the file held when
    // opened is read, whatever its header claims.
    QFile file;
    const auto opened = openRegularFile(path, QIODevice::ReadOnly, file);
    if (!opened)
        return std::unexpected(error(path, opened.error().message));
    const qint64 size = *opened;
    char head[12];
    if (size < 12 || file.read(head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return std::unexpected(error(path, QStringLiteral("no es un archivo WAV")));

    // Zero means no fmt chunk has been seen yet; a data chunk met in that state is refused.
    int channels = 0;
    int bits = 0;
    int format = 0;
    int rate = 0;
    // 64 bits, so adding a 32-bit chunk size cannot overflow. Each round moves on by at least the
    // 8-byte chunk header, so the walk ends.
    qint64 offset = 12;
    while (offset + 8 <= size) {
        char chunk[8];
        if (!file.seek(offset) || file.read(chunk, 8) != 8)
            return std::unexpected(error(path, QStringLiteral("cabecera WAV incompleta")));
        const quint32 chunkSize = qFromLittleEndian<quint32>(chunk + 4);
        const qint64 body = offset + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            char fields[16];
            if (chunkSize < 16 || body + 16 > size || file.read(fields, 16) != 16)
                return std::unexpected(error(path, QStringLiteral("cabecera WAV incompleta")));
            format = qFromLittleEndian<quint16>(fields);
            channels = qFromLittleEndian<quint16>(fields + 2);
            rate = static_cast<int>(qFromLittleEndian<quint32>(fields + 4));
            bits = qFromLittleEndian<quint16>(fields + 14);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Format 1 is plain integer PCM, the one layout the loop below can decode.
            if (format != 1 || bits != 16 || channels < 1 || rate <= 0)
                return std::unexpected(error(path, QStringLiteral("formato de audio no admitido")));
            qint64 length = size - body;
            // With 32000 bytes left in the file, a stated 16000 is obeyed and later chunks stay
            // out of the audio; 0 or 40000 means all 32000 are taken.
            if (chunkSize != 0 && chunkSize <= static_cast<quint64>(length))
                length = chunkSize;
            const qint64 frameBytes = 2 * qint64(channels);
            // The division drops an incomplete last frame.
            const qint64 frames = length / frameBytes;
            WavSamples out;
            out.sampleRate = rate;
            out.samples.resize(static_cast<size_t>(frames));
            // Blocks hold whole frames, so no frame is split between two reads: stereo has 4 bytes
            // a frame and 262144 frames a block.
            const qint64 blockFrames = std::max<qint64>(1, blockBytes / frameBytes);
            QByteArray block;
            for (qint64 done = 0; done < frames;) {
                block.resize(std::min(blockFrames, frames - done) * frameBytes);
                const qint64 got = file.read(block.data(), block.size());
                if (got < 0)
                    return std::unexpected(error(path, file.errorString()));
                const qint64 whole = got / frameBytes;
                const char* data = block.constData();
                for (qint64 i = 0; i < whole; ++i) {
                    float sum = 0;
                    for (int c = 0; c < channels; ++c)
                        sum += qFromLittleEndian<qint16>(data + 2 * (i * channels + c));
                    // Stereo values 16384 and −8192 sum to 8192, and 8192 / 65536 gives 0.125. The
                    // lowest value, −32768 in all channels, gives exactly −1.
                    out.samples[static_cast<size_t>(done + i)] = sum / (32768.0f * static_cast<float>(channels));
                }
                done += whole;
                // Cut short since it was opened: what was there.
                if (got < block.size()) {
                    out.samples.resize(static_cast<size_t>(done));
                    break;
                }
            }
            return out;
        }
        // Chunks are padded to an even length, and the padding is not in their size: a 25-byte
        // body at 44 puts the next chunk at 70.
        offset = body + chunkSize + (chunkSize & 1);
    }
    return std::unexpected(error(path, QStringLiteral("el archivo WAV no tiene datos")));
}

} // namespace kavu
