#include "CrashMarker.h"

#include "foundation/Log.h"
#include "foundation/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace kavu {

namespace {

char g_markerPath[4096];
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

// Writes the decimal digits of `value` into `out`; returns the length.
size_t formatNumber(long long value, char* out)
{
    char digits[24];
    size_t count = 0;
    const bool negative = value < 0;
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    size_t length = 0;
    if (negative)
        out[length++] = '-';
    while (count > 0)
        out[length++] = digits[--count];
    return length;
}

void append(char* buffer, size_t& length, const char* text)
{
    const size_t size = std::strlen(text);
    std::memcpy(buffer + length, text, size);
    length += size;
}

void onFatalSignal(int signal)
{
    // Only async-signal-safe calls from here on.
    char buffer[128];
    size_t length = 0;
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    append(buffer, length, "{\"signal\":");
    length += formatNumber(signal, buffer + length);
    append(buffer, length, ",\"time\":");
    length += formatNumber(now.tv_sec, buffer + length);
    append(buffer, length, "}");
    // Without blocking: a FIFO left at the path would hold the dying process.
    const int fd = ::open(g_markerPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd >= 0) {
        ssize_t written = ::write(fd, buffer, length);
        (void)written;
        ::close(fd);
    }
    // SA_RESETHAND put the default action back: die as the signal intends.
    ::raise(signal);
}

} // namespace

bool CrashMarker::install(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty() || size_t(encoded.size()) >= sizeof(g_markerPath))
        return false;
    std::memcpy(g_markerPath, encoded.constData(), size_t(encoded.size()) + 1);

    // A stack of its own, so a stack overflow still gets its marker.
    static char alternate[64 * 1024];
    stack_t stack {};
    stack.ss_sp = alternate;
    stack.ss_size = sizeof(alternate);
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    bool ok = true;
    for (const int signal : kSignals)
        ok = ::sigaction(signal, &action, nullptr) == 0 && ok;
    return ok;
}

std::optional<CrashDiagnostic> CrashMarker::takePending(const QString& path)
{
    // The marker lies in the data folder, where anything may have put
    // something else under its name: a FIFO would hold the start, a link to a
    // device would never end.
    QByteArray bytes;
    if (const auto read = readRegularFile(path, 64 * 1024, bytes); !read) {
        if (read.error().absent)
            return std::nullopt;
        if (!QFileInfo(path).isFile()) {
            // Cleared, so the next crash can leave a marker there; a folder
            // is left, and said so at each start.
            if (QFile::remove(path))
                logLine(QStringLiteral("la marca de cierre inesperado %1 no es un archivo; se quita").arg(path));
            else
                logLine(QStringLiteral("la marca de cierre inesperado %1 no es un archivo y no se puede quitar").arg(path));
            return std::nullopt;
        }
        QFile::remove(path);
        // A marker too long to be ours, or one that cannot be read, still
        // says a crash happened: one of unknown signal.
        bytes.clear();
    } else {
        QFile::remove(path);
    }
    CrashDiagnostic crash;
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    if (object.value(QStringLiteral("signal")).isDouble())
        crash.signal = object.value(QStringLiteral("signal")).toInt();
    crash.json = object.isEmpty() ? QByteArray("{}") : bytes;
    return crash;
}

} // namespace kavu
