#pragma once

// Entries a data folder may hold that are no regular files: a link to a
// device that never ends, and a FIFO that no one writes to.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kavu::test {

enum class SpecialFile { deviceLink, fifo };

inline const char* nameOf(SpecialFile kind)
{
    return kind == SpecialFile::deviceLink ? "link to /dev/zero" : "FIFO";
}

inline bool makeSpecialFile(SpecialFile kind, const QString& path)
{
    if (kind == SpecialFile::deviceLink)
        return QFile::link(QStringLiteral("/dev/zero"), path);
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Whether the entry made at `path` is still there as it was made.
inline bool isStill(SpecialFile kind, const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    if (kind == SpecialFile::fifo)
        return S_ISFIFO(info.st_mode);
    return S_ISLNK(info.st_mode) && QFile::symLinkTarget(path) == QStringLiteral("/dev/zero");
}

// Watches a FIFO while a test reads the folder it is in: a reader still
// waiting at it for a writer after the deadline is let go, by opening and
// closing the writing end, so that the test fails instead of hanging.
class FifoWatch {
public:
    explicit FifoWatch(QString path, std::chrono::seconds deadline = std::chrono::seconds(60))
        : m_path(QFile::encodeName(path))
        , m_thread([this, deadline] { watch(deadline); })
    {
    }
    ~FifoWatch() { stop(); }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    // Ends the watch; true when a reader had to be let go.
    bool stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_letGo;
    }

private:
    void watch(std::chrono::seconds deadline)
    {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, deadline, [this] { return m_stopped; }))
            return;
        // Opening the writing end without blocking succeeds only while a
        // reader waits; closing it then gives that reader the end of the file.
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_stopped; })) {
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                m_letGo = true;
            }
        }
    }

    QByteArray m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false;
    bool m_letGo = false;
    std::thread m_thread;
};

} // namespace kavu::test
