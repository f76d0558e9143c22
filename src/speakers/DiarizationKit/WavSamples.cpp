#include "WavSamples.h"

#include <QFile>
#include <QtEndian>

namespace kavu {

namespace {

DiarizationError error(const QString& path, const QString& why)
{
    return DiarizationError{QStringLiteral("%1: %2").arg(path, why)};
}

} // namespace

std::expected<WavSamples, DiarizationError> WavSamples::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(error(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::unexpected(error(path, QStringLiteral("no es un archivo WAV")));

    int channels = 0;
    int bits = 0;
    int format = 0;
    int rate = 0;
    qsizetype offset = 12;
    while (offset + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(offset, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + offset + 4);
        const qsizetype body = offset + 8;
        if (id == "fmt ") {
            if (size < 16 || body + 16 > bytes.size())
                return std::unexpected(error(path, QStringLiteral("cabecera WAV incompleta")));
            format = qFromLittleEndian<quint16>(bytes.constData() + body);
            channels = qFromLittleEndian<quint16>(bytes.constData() + body + 2);
            rate = static_cast<int>(qFromLittleEndian<quint32>(bytes.constData() + body + 4));
            bits = qFromLittleEndian<quint16>(bytes.constData() + body + 14);
        } else if (id == "data") {
            if (format != 1 || bits != 16 || channels < 1 || rate <= 0)
                return std::unexpected(error(path, QStringLiteral("formato de audio no admitido")));
            qsizetype length = bytes.size() - body;
            if (size != 0 && size <= static_cast<quint64>(length))
                length = size;
            const qsizetype frames = length / (2 * channels);
            WavSamples out;
            out.sampleRate = rate;
            out.samples.resize(static_cast<size_t>(frames));
            const char* data = bytes.constData() + body;
            for (qsizetype i = 0; i < frames; ++i) {
                float sum = 0;
                for (int c = 0; c < channels; ++c)
                    sum += qFromLittleEndian<qint16>(data + 2 * (i * channels + c));
                out.samples[static_cast<size_t>(i)] = sum / (32768.0f * static_cast<float>(channels));
            }
            return out;
        }
        offset = body + size + (size & 1);
    }
    return std::unexpected(error(path, QStringLiteral("el archivo WAV no tiene datos")));
}

} // namespace kavu
