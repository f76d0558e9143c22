#include "models/WhisperFiles.h"

#include "foundation/Log.h"
#include "models/GgmlFile.h"
#include "models/ModelTrial.h"

#include <QFile>
#include <QFileInfo>

#include <ggml-backend.h>
#include <ggml.h>
#include <whisper.h>

#include <cstring>
#include <iterator>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace kavu {

namespace {

// ggml computes on OpenMP threads, and libgomp's threads spin between steps
// unless told to sleep: during a call they take the cores the call
// application needs, and the work itself crawls (a local-model reply of 5
// minutes took 16). libgomp reads the policy once, as it loads with the
// program, and the C library's start-up resets the environment after
// anything the program could run before it. So the program starts itself
// again, at once, with the policy in its environment: the executable's
// pre-initialisation runs before any library's, and the process keeps its
// id. The application folder's launcher sets the policy, so its starts never
// take this turn. A policy the user set is kept; child processes inherit it.
// Only system calls here: no library is initialised yet.
void preferPassiveOpenMpWaiting(int, char**, char** environment)
{
    static constexpr char name[] = "OMP_WAIT_POLICY=";
    static char passive[] = "OMP_WAIT_POLICY=passive";
    static char* variables[1024];
    static char line[65536];
    size_t count = 0;
    for (char** e = environment; e && *e; ++e) {
        if (std::strncmp(*e, name, sizeof name - 1) == 0)
            return;
        if (count + 2 >= std::size(variables))
            return;
        variables[count++] = *e;
    }
    variables[count++] = passive;
    variables[count] = nullptr;
    // The command line as the kernel started it, through a loader or not.
    const int file = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return;
    size_t length = 0;
    for (ssize_t n; (n = ::read(file, line + length, sizeof line - length)) > 0;)
        length += size_t(n);
    ::close(file);
    if (length == 0 || length >= sizeof line || line[length - 1] != '\0')
        return;
    static char* arguments[4096];
    size_t argumentCount = 0;
    for (size_t at = 0; at < length; at += std::strlen(line + at) + 1) {
        if (argumentCount + 1 >= std::size(arguments))
            return;
        arguments[argumentCount++] = line + at;
    }
    arguments[argumentCount] = nullptr;
    ::execve("/proc/self/exe", arguments, variables);
    // Not started again: the runtime keeps its own default.
}

[[gnu::section(".preinit_array"), gnu::used]] void (*passiveOpenMp)(int, char**, char**) =
    &preferPassiveOpenMpWaiting;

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

namespace {

// The weight types whisper.cpp's loader maps; any other value aborts it.
bool isKnownWhisperFileType(qint32 ftype)
{
    if (ftype < 0)
        return false;
    const qint32 type = ftype % GGML_QNT_VERSION_FACTOR;
    return (type >= 0 && type <= 3) || (type >= 7 && type <= 14);
}

bool inRange(qint32 value, qint32 low, qint32 high)
{
    return value >= low && value <= high;
}

} // namespace

bool isCompleteWhisperModel(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    quint32 magic = 0;
    // Vocabulary, audio context, width, heads, layers, text context, width,
    // heads, layers, mel bands, weight type.
    qint32 h[11] = {};
    if (!readGgmlValue(file, magic) || magic != 0x67676d6c || !readGgmlValue(file, h))
        return false;
    // The loader divides by the heads and sizes buffers from the rest
    // without checking them: each is held to what a real model can be.
    if (!inRange(h[0], 1, 1 << 20) || !inRange(h[1], 1, 1 << 16) || !inRange(h[2], 1, 1 << 16)
        || !inRange(h[3], 1, 1024) || !inRange(h[4], 1, 1024) || !inRange(h[5], 1, 1 << 16)
        || !inRange(h[6], 1, 1 << 16) || !inRange(h[7], 1, 1024) || !inRange(h[8], 1, 1024)
        || !inRange(h[9], 1, 1024) || h[2] % h[3] != 0 || h[6] % h[7] != 0 || !isKnownWhisperFileType(h[10]))
        return false;
    // The mel filters: one row per band, and the bins of whisper's fixed
    // 400-sample transform, which the spectrogram indexes without checking.
    qint32 nMel = 0;
    qint32 nFft = 0;
    if (!readGgmlValue(file, nMel) || !readGgmlValue(file, nFft) || nMel != h[9] || nFft != WHISPER_N_FFT / 2 + 1)
        return false;
    if (!file.seek(file.pos() + qint64(nMel) * nFft * 4))
        return false;
    qint32 nVocab = 0;
    if (!readGgmlValue(file, nVocab) || nVocab < 0 || nVocab > h[0])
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
    // Detection walks the audio window by window: a huge window never ends.
    if (!read(version) || !read(window) || !inRange(window[0], 1, 16000) || !inRange(window[1], 0, window[0])
        || !read(layers) || layers < 1 || layers > 64)
        return false;
    // Input channels, output channels and kernel size of each layer, then
    // the recurrent and final sizes, each within what buffers can hold.
    for (qint32 i = 0; i < 3 * layers + 4; ++i) {
        qint32 value = 0;
        if (!read(value) || !inRange(value, 1, 4096))
            return false;
    }
    return ggmlTensorsAreWhole(file, 0); // the final bias is a scalar
}

bool isLoadableWhisperModel(const QString& path)
{
    return isCompleteWhisperModel(path) && passesTrialLoad(path, ModelTrialKind::whisper);
}

bool isLoadableVadModel(const QString& path)
{
    return isCompleteVadModel(path) && passesTrialLoad(path, ModelTrialKind::voiceActivity);
}

QByteArray usableVadModelPath(const QString& path)
{
    if (!QFileInfo::exists(path))
        return {};
    if (isLoadableVadModel(path))
        return QFile::encodeName(path);
    // Once a process: live transcription asks every few seconds.
    static std::once_flag reported;
    std::call_once(reported, [&] {
        logWarning(QStringLiteral("el modelo de detección de voz está dañado; se transcribe sin él: ") + path);
    });
    return {};
}
} // namespace kavu
