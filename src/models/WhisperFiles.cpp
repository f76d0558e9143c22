#include "models/WhisperFiles.h"

#include "foundation/Log.h"
#include "models/GgmlFile.h"

#include <QFile>
#include <QFileInfo>

#include <ggml-backend.h>
#include <ggml.h>
#include <whisper.h>

#include <mutex>

namespace kavu {

namespace {

void quietLog(ggml_log_level level, const char* text, void*)
{
    // The library reports every tensor at load; keep its warnings only.
    static ggml_log_level last = GGML_LOG_LEVEL_NONE;
    if (level != GGML_LOG_LEVEL_CONT)
        last = level;
    if (last >= GGML_LOG_LEVEL_WARN) {
        const QString line = QString::fromUtf8(text).trimmed();
        if (!line.isEmpty())
            logWarning(QStringLiteral("whisper: ") + line);
    }
}

} // namespace

void loadWhisperBackends()
{
    static std::once_flag once;
    std::call_once(once, [] {
        whisper_log_set(quietLog, nullptr);
        ggml_backend_load_all();
    });
}

bool isCompleteWhisperModel(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    quint32 magic = 0;
    qint32 hparams[11] = {};
    if (!readGgmlValue(file, magic) || magic != 0x67676d6c || !readGgmlValue(file, hparams))
        return false;
    qint32 nMel = 0;
    qint32 nFft = 0;
    if (!readGgmlValue(file, nMel) || !readGgmlValue(file, nFft) || nMel < 0 || nFft < 0)
        return false;
    if (!file.seek(file.pos() + qint64(nMel) * nFft * 4))
        return false;
    qint32 nVocab = 0;
    if (!readGgmlValue(file, nVocab) || nVocab < 0)
        return false;
    for (qint32 i = 0; i < nVocab; ++i) {
        quint32 length = 0;
        if (!readGgmlValue(file, length) || file.pos() + length > size || !file.seek(file.pos() + length))
            return false;
    }
    return ggmlTensorsAreWhole(file, 1);
}

bool isCompleteVadModel(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    auto read = [&file](auto& value) { return readGgmlValue(file, value); };
    quint32 magic = 0;
    qint32 typeLength = 0;
    if (!read(magic) || magic != 0x67676d6c || !read(typeLength) || typeLength < 1 || typeLength > 64
        || !file.seek(file.pos() + typeLength))
        return false;
    qint32 version[3] = {};
    qint32 window[2] = {}; // samples per window, context samples
    qint32 layers = 0;
    if (!read(version) || !read(window) || window[0] < 1 || window[1] < 0 || !read(layers) || layers < 1
        || layers > 64)
        return false;
    // Input channels, output channels and kernel size of each layer, then
    // the recurrent and final sizes.
    for (qint32 i = 0; i < 3 * layers + 4; ++i) {
        qint32 value = 0;
        if (!read(value) || value < 1)
            return false;
    }
    return ggmlTensorsAreWhole(file, 0); // the final bias is a scalar
}

QByteArray usableVadModelPath(const QString& path)
{
    if (!QFileInfo::exists(path))
        return {};
    if (isCompleteVadModel(path))
        return QFile::encodeName(path);
    // Once a process: live transcription asks every few seconds.
    static std::once_flag reported;
    std::call_once(reported, [&] {
        logWarning(QStringLiteral("el modelo de detección de voz está dañado; se transcribe sin él: ") + path);
    });
    return {};
}
} // namespace kavu
