/*
 * Settles a transcription's inputs without reporting errors: an unknown model name or an
 * unreadable file gets a fallback value. The functions share no state and don't call each other;
 * only duration touches the disk.
 */
#include "model/TranscriptionRules.h"

#include "audio/WAVRepair.h"
#include "foundation/RegularFile.h"

#include <QFile>
#include <QtEndian>

namespace kavu::TranscriptionRules {

WhisperModel whisperModel(const QString& modelName)
{
    if (modelName == QStringLiteral("base"))
        return WhisperModel(WhisperModel::base);
    if (modelName == QStringLiteral("small"))
        return WhisperModel(WhisperModel::small);
    return WhisperModel(WhisperModel::largeTurbo);
}

QString vocabularyPrompt(const QString& userName, const QStringList& terms)
{
    QStringList parts{userName};
    parts.append(terms);
    // Drops only strings with no characters; a term made of spaces stays.
    parts.removeAll(QString());
    const QString joined = parts.join(QStringLiteral(", "));
    if (joined.isEmpty())
        return {};
    // The cut counts characters and may fall inside a term; the full stop comes after it, so the
    // result has at most 501.
    return joined.left(500) + u'.';
}

double duration(const QString& wavPath)
{
    WAVRepair::repairIfNeeded(wavPath);
    QFile file;
    const auto opened = openRegularFile(wavPath, QIODevice::ReadOnly, file);
    if (!opened)
        return 0;
    // Bounds every claim of the header: what the file held when opened.
    const qint64 fileSize = *opened;
    const QByteArray header = file.read(12);
    if (header.size() < 12 || !header.startsWith("RIFF") || header.mid(8, 4) != "WAVE")
        return 0;
    quint32 sampleRate = 0;
    quint16 blockAlign = 0;
    // Walks the chunks, each with a 4-byte name and a 4-byte size, until "data". Unknown ones are
    // skipped, with a padding byte after an odd size.
    while (true) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            return 0;
        const quint32 size = qFromLittleEndian<quint32>(chunk.constData() + 4);
        const QByteArray id = chunk.left(4);
        if (id == "fmt ") {
            // The size is the file's word: one beyond the file's end is damage,
            // and only the fields used here are read, whatever it claims.
            if (size < 16 || size > fileSize - file.pos())
                return 0;
            const QByteArray format = file.read(16);
            if (format.size() < 16)
                return 0;
            sampleRate = qFromLittleEndian<quint32>(format.constData() + 4);
            blockAlign = qFromLittleEndian<quint16>(format.constData() + 12);
            if (!file.seek(file.pos() + (size - 16) + (size % 2)))
                return 0;
        } else if (id == "data") {
            // The rate and frame size come from "fmt ", so a "data" chunk that precedes it can't
            // be measured.
            if (sampleRate == 0 || blockAlign == 0)
                return 0;
            // A data size beyond the file's end counts only what is there.
            const qint64 available = fileSize - file.pos();
            const qint64 bytes = std::min<qint64>(size, std::max<qint64>(available, 0));
            // The integer division drops an incomplete last frame. With 2-byte frames at 16,000
            // Hz, 32,001 bytes are 16,000 frames, or 1 s.
            return static_cast<double>(bytes / blockAlign) / sampleRate;
        } else if (!file.skip(size + (size % 2))) {
            return 0;
        }
    }
}

std::optional<std::vector<WhisperSegment>> usableLiveText(std::optional<std::vector<WhisperSegment>> live,
                                                          const std::function<double()>& trackSeconds)
{
    if (!live)
        return std::nullopt;
    // An empty text is plausible for a short track; exactly 60 s still counts as short.
    if (live->empty() && trackSeconds() > 60)
        return std::nullopt;
    return live;
}

} // namespace kavu::TranscriptionRules
