// The reading process of the .ics calendars: a program of its own, ended with
// the source and with the application, and not started again for a file
// whose read was stopped until that file changes.
#include "calendar/IcsCalendarSource.h"
#include "foundation/Settings.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kavu;

namespace {

QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

QByteArray calendar(const QString& body)
{
    QString text = QStringLiteral("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//kavu//tests//EN\n") + body
                   + QStringLiteral("END:VCALENDAR\n");
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text.toUtf8();
}

QString event(const QString& uid, const QString& day, const QString& extra)
{
    return QStringLiteral("BEGIN:VEVENT\nUID:%1\nDTSTAMP:20250101T000000Z\nDTSTART:%2T100000Z\nDTEND:%2T110000Z\n"
                          "%3END:VEVENT\n")
        .arg(uid, day, extra);
}

QString plainMeeting()
{
    return event(QStringLiteral("plain"), QStringLiteral("20250310"), QStringLiteral("SUMMARY:Normal\n"));
}

// The last day of every Hebrew month, daily: libical never returns from one
// call, so the reading process is stopped when it has spent its time.
QString holdingRule(const QString& uid)
{
    return event(uid, QStringLiteral("20250101"),
                 QStringLiteral("SUMMARY:Hebreo\nRRULE:RSCALE=HEBREW;FREQ=DAILY;BYMONTHDAY=-1\n"));
}

const QDateTime from = utc("2025-03-10T09:00:00Z");
const QDateTime to = utc("2025-03-10T12:00:00Z");

bool waitFor(const std::function<bool()>& condition, int seconds = 60)
{
    const QDeadlineTimer deadline{std::chrono::seconds(seconds)};
    while (!condition() && !deadline.hasExpired())
        QThread::msleep(10);
    return condition();
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A stand-in for the reading program: a shell script.
QString script(const QString& path, const QString& body)
{
    write(path, (QStringLiteral("#!/bin/sh\n") + body + u'\n').toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// A /proc/<pid>/stat's fields after the command name: state, parent, ...
QStringList statFields(pid_t pid)
{
    const QByteArray stat = contents(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    return QString::fromLatin1(stat.mid(close + 2)).split(u' ');
}

// Gone, or dead and waiting to be reaped.
bool ended(pid_t pid)
{
    const QStringList fields = statFields(pid);
    return fields.isEmpty() || fields[0] == u"Z";
}

pid_t pidIn(const QString& path)
{
    return pid_t(contents(path).trimmed().toInt());
}

// Whether a file written now gets a later change time than `path` has.
bool fileClockPassed(const QString& path, const QString& probe)
{
    struct stat was {}, now {};
    if (!write(probe, "x") || ::stat(QFile::encodeName(path).constData(), &was) != 0
        || ::stat(QFile::encodeName(probe).constData(), &now) != 0)
        return false;
    return std::pair(now.st_ctim.tv_sec, now.st_ctim.tv_nsec) > std::pair(was.st_ctim.tv_sec, was.st_ctim.tv_nsec);
}

QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& line)
{
    static QMutex lock;
    QMutexLocker locker(&lock);
    g_log << line;
}

struct Folder {
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("settings.json"))};
    QString calendars = dir.filePath(QStringLiteral("calendars"));

    Folder()
    {
        QDir().mkpath(calendars);
        settings.setString(QString::fromLatin1(IcsCalendarSource::folderKey), calendars);
    }
    QString file(const char* name) const { return calendars + u'/' + QString::fromLatin1(name); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

} // namespace

// The read runs in a program started afresh, not in a copy of the
// application, which would hold every lock another thread held at the copy.
// A process seen after it spent processor time is past its start.
TEST(IcsCalendarReader, ReadsInAProgramOfItsOwn)
{
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    std::atomic<bool> done = false;
    std::thread reading([&] {
        IcsCalendarSource::eventsIn({IcsCalendarSource::IcsFile{QStringLiteral("hebreo.ics"),
                                                                calendar(holdingRule(QStringLiteral("h")) + plainMeeting())}},
                                    from, to, QStringLiteral("me@example.com"));
        done = true;
    });
    std::map<pid_t, QString> seen; // a working child's program
    const QDeadlineTimer deadline{std::chrono::seconds(120)};
    while (!done && !deadline.hasExpired()) {
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& entry : entries) {
            bool number = false;
            const pid_t pid = pid_t(entry.toInt(&number));
            const QStringList fields = number ? statFields(pid) : QStringList();
            // parent, then utime and stime in clock ticks
            if (fields.size() < 13 || fields[1].toInt() != ::getpid() || fields[11].toLongLong() + fields[12].toLongLong() < 10)
                continue;
            const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
            if (!exe.isEmpty())
                seen[pid] = exe;
        }
        QThread::msleep(5);
    }
    reading.join();
    ASSERT_FALSE(seen.empty()) << "no reading process was seen at work";
    for (const auto& [pid, exe] : seen) {
        EXPECT_NE(exe.toStdString(), self.toStdString()) << pid;
        EXPECT_EQ(QFileInfo(exe).fileName().toStdString(), "kavu-calendar-reader");
    }
}

// The application's quit takes the source apart: the reading process ends
// then, whether it waits or spins, and the query answers without events.
TEST(IcsCalendarReader, ASourceTakenApartEndsItsReadingProcess)
{
    const std::pair<const char*, const char*> readers[] = {
        {"waiting", "exec sleep 600"},
        {"spinning", "while :; do :; done"},
    };
    for (const auto& [name, body] : readers) {
        SCOPED_TRACE(name);
        Folder folder;
        ASSERT_TRUE(write(folder.file("work.ics"), calendar(plainMeeting())));
        const QString pidFile = folder.path("pid");
        auto source = std::make_unique<IcsCalendarSource>(folder.settings);
        source->setReaderProgram(script(folder.path("reader"),
                                        QStringLiteral("echo $$ > '%1'\n%2").arg(pidFile, QString::fromLatin1(body))));
        QFuture<std::vector<CalendarEvent>> events = source->events(from, to);
        ASSERT_TRUE(waitFor([&] { return pidIn(pidFile) > 0; })) << "the reader never started";
        const pid_t reader = pidIn(pidFile);
        source.reset();
        EXPECT_TRUE(ended(reader)) << "the reader outlived its source";
        EXPECT_TRUE(waitFor([&] { return events.isFinished(); })) << "the query never answered";
        if (events.isFinished()) {
            EXPECT_TRUE(events.result().empty());
        }
        if (!ended(reader))
            ::kill(reader, SIGKILL);
    }
}

// An application killed while its reading process waits takes that process
// with it.
TEST(IcsCalendarReader, TheReadingProcessDiesWithTheApplication)
{
    Folder folder;
    ASSERT_TRUE(write(folder.file("work.ics"), calendar(plainMeeting())));
    const QString pidFile = folder.path("pid");
    const QString reader = script(folder.path("reader"), QStringLiteral("echo $$ > '%1'\nexec sleep 600").arg(pidFile));
    QProcess holder;
    holder.setProgram(QStringLiteral(KAVU_READ_HOLDER));
    holder.setArguments({folder.path("holder-settings.json"), folder.calendars, reader});
    holder.setProcessChannelMode(QProcess::ForwardedChannels);
    holder.start();
    ASSERT_TRUE(holder.waitForStarted(60000));
    ASSERT_TRUE(waitFor([&] { return pidIn(pidFile) > 0; })) << "the reader never started";
    const pid_t child = pidIn(pidFile);
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(60000));
    EXPECT_TRUE(waitFor([&] { return ended(child); })) << "the reader outlived the application";
    if (!ended(child))
        ::kill(child, SIGKILL);
}

// A reading process that never had its processor time (stopped, or left
// without a turn) is ended by the wall clock, but the file is not blamed:
// nothing is logged as too slow, and the next query reads it.
TEST(IcsCalendarReader, AReadEndedByTheClockAloneBlamesNoEvent)
{
    Folder folder;
    ASSERT_TRUE(write(folder.file("work.ics"), calendar(plainMeeting())));
    IcsCalendarSource source(folder.settings);
    source.setReaderProgram(script(folder.path("reader"), QStringLiteral("exec sleep 600")));
    g_log.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    QFuture<std::vector<CalendarEvent>> first = source.events(from, to);
    const bool answered = waitFor([&] { return first.isFinished(); }, 300);
    qInstallMessageHandler(previous);
    ASSERT_TRUE(answered);
    EXPECT_TRUE(first.result().empty());
    EXPECT_TRUE(g_log.filter(QStringLiteral("a tiempo")).isEmpty()) << g_log.join(u'\n').toStdString();
    EXPECT_TRUE(g_log.filter(QStringLiteral("tarda demasiado")).isEmpty()) << g_log.join(u'\n').toStdString();
    EXPECT_FALSE(g_log.filter(QStringLiteral("work.ics")).isEmpty());

    source.setReaderProgram(IcsCalendarSource::readerProgram());
    const auto events = source.events(from, to).result();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].title, u"Normal");
}

// A reader that fails on its own (it exits with an error, as when its memory
// or pipes fail) says nothing of the file: it is logged, blamed for nothing,
// and the next query reads it.
TEST(IcsCalendarReader, AReaderThatFailsOnItsOwnBlamesNothing)
{
    Folder folder;
    ASSERT_TRUE(write(folder.file("work.ics"), calendar(plainMeeting())));
    IcsCalendarSource source(folder.settings);
    source.setReaderProgram(script(folder.path("reader"), QStringLiteral("exit 1")));
    g_log.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    const auto first = source.events(from, to).result();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(first.empty());
    EXPECT_TRUE(g_log.filter(QStringLiteral("tarda demasiado")).isEmpty()) << g_log.join(u'\n').toStdString();
    EXPECT_FALSE(g_log.filter(QStringLiteral("work.ics")).isEmpty());

    source.setReaderProgram(IcsCalendarSource::readerProgram());
    const auto events = source.events(from, to).result();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].title, u"Normal");
}

// A file whose read was stopped costs its time once: until it changes, the
// next queries leave it out (or leave its slow events out) without starting
// a reading process for it, and it is logged once.
TEST(IcsCalendarReader, AStoppedFileIsNotReadAgainUntilItChanges)
{
    Folder folder;
    // Two events that each hold libical: the file is left out whole.
    ASSERT_TRUE(write(folder.file("stalls.ics"),
                      calendar(holdingRule(QStringLiteral("h1")) + holdingRule(QStringLiteral("h2")))));
    // One such event beside a meeting: the meeting is read.
    ASSERT_TRUE(write(folder.file("one-stall.ics"), calendar(holdingRule(QStringLiteral("h3")) + plainMeeting())));
    const QString runs = folder.path("runs");
    IcsCalendarSource source(folder.settings);
    source.setReaderProgram(script(folder.path("counting-reader"),
                                   QStringLiteral("echo run >> '%1'\nexec '%2'").arg(runs, IcsCalendarSource::readerProgram())));
    const auto runCount = [&] { return contents(runs).count('\n'); };

    g_log.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    auto events = source.events(from, to).result();
    const int firstRuns = int(runCount());
    events = source.events(from, to).result();
    const int secondRuns = int(runCount()) - firstRuns;
    qInstallMessageHandler(previous);

    // Two tries for each file the first time; the second time only the
    // meeting's file, without its slow event.
    EXPECT_EQ(firstRuns, 4);
    EXPECT_EQ(secondRuns, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].title, u"Normal");
    EXPECT_EQ(g_log.filter(QStringLiteral("stalls.ics tarda demasiado")).size(), 1) << g_log.join(u'\n').toStdString();
    EXPECT_EQ(g_log.filter(QStringLiteral("h3 de")).size(), 1) << g_log.join(u'\n').toStdString();
}

// The file is known by its size, modification and change times and inode:
// any change of one of them reads it again, and a read alone does not.
TEST(IcsCalendarReader, AStoppedFileIsReadAgainWhenItsStampChanges)
{
    Folder folder;
    const QString file = folder.file("slow.ics");
    const QByteArray text = calendar(plainMeeting());
    ASSERT_TRUE(write(file, text));
    const QString runs = folder.path("runs");
    IcsCalendarSource source(folder.settings);
    // Every read is stopped for its processor time.
    source.setReaderProgram(script(folder.path("stopped-reader"), QStringLiteral("echo run >> '%1'\nkill -s XCPU $$").arg(runs)));
    qsizetype counted = 0;
    const auto newRuns = [&] {
        const qsizetype now = contents(runs).count('\n');
        const qsizetype added = now - counted;
        counted = now;
        return added;
    };
    const QByteArray path = QFile::encodeName(file);
    struct Change {
        const char* name;
        std::function<bool()> make;
        bool readsAgain;
    };
    const Change changes[] = {
        {"read", [&] { return !contents(file).isEmpty(); }, false},
        {"rights", [&] { return ::chmod(path.constData(), 0640) == 0; }, true},
        {"modification time",
         [&] {
             const timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 0}};
             return ::utimensat(AT_FDCWD, path.constData(), times, 0) == 0;
         },
         true},
        {"rewritten in place", [&] { return write(file, text); }, true},
        {"grown", [&] { return write(file, text + "\r\n"); }, true},
        {"replaced by a copy",
         [&] {
             const QString copy = folder.path("copy.ics");
             return QFile::copy(file, copy) && ::rename(QFile::encodeName(copy).constData(), path.constData()) == 0;
         },
         true},
    };
    EXPECT_TRUE(source.events(from, to).result().empty());
    EXPECT_EQ(newRuns(), 1);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // A change within the file system's clock tick would keep the times.
        ASSERT_TRUE(waitFor([&] { return fileClockPassed(file, folder.path("probe")); }));
        ASSERT_TRUE(change.make());
        EXPECT_TRUE(source.events(from, to).result().empty());
        EXPECT_EQ(newRuns(), change.readsAgain ? 1 : 0);
        // Stopped again, and remembered again.
        source.events(from, to).waitForFinished();
        EXPECT_EQ(newRuns(), 0);
    }
}
