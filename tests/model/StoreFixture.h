#pragma once

#include "foundation/Clock.h"
#include "foundation/Settings.h"
#include "records/Meeting.h"
#include "records/MeetingStore.h"
#include "records/ProjectStore.h"
#include "records/TaskStore.h"
#include "support/RecordingTelemetry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

namespace kavu::test {

inline QDateTime utc(int y, int mo, int d, int h = 10, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::UTC);
}

inline Meeting makeMeeting(const QString& id, const QDateTime& start, std::optional<QString> summary = std::nullopt)
{
    Meeting m;
    m.id = id;
    m.title = QStringLiteral("Reunión ") + id;
    m.appName = QStringLiteral("Zoom");
    m.startedAt = start;
    m.endedAt = start.addSecs(1800);
    m.status = MeetingStatus::done;
    m.summary = std::move(summary);
    return m;
}

// An event whose dates are whole, so the meeting that holds it is stored.
inline CalendarEvent event(const QString& title, const QDateTime& start = utc(2025, 5, 1))
{
    CalendarEvent e;
    e.source = QStringLiteral("test");
    e.eventID = QStringLiteral("e-") + title;
    e.title = title;
    e.start = start;
    e.end = start.addSecs(1800);
    return e;
}

// A data folder in a temporary directory with meetings written as files
// before the stores load them. Home and data home live there too, so the
// Trash is on the same file system as on a usual desktop.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.filePath(QStringLiteral("data/Kavu"));
        ASSERT_TRUE(QDir().mkpath(root));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("home"))));
        savedHome = qgetenv("HOME");
        savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", dir.filePath(QStringLiteral("home")).toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("settings.json")));
    }
    void TearDown() override
    {
        qputenv("HOME", savedHome);
        qputenv("XDG_DATA_HOME", savedDataHome);
    }

    QString folder(const QString& name) const { return root + QStringLiteral("/meetings/") + name; }

    void write(const Meeting& meeting, const QString& folderName = {})
    {
        const QString path = folder(folderName.isEmpty() ? meeting.id : folderName);
        ASSERT_TRUE(QDir().mkpath(path));
        QFile file(path + QStringLiteral("/meeting.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*meeting.encode());
    }

    void touch(const QString& folderName, const QString& file)
    {
        QFile f(folder(folderName) + u'/' + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
    }

    bool exists(const QString& folderName, const QString& file) const
    {
        return QFile::exists(folder(folderName) + u'/' + file);
    }

    // Loads every store from the files written so far.
    void load()
    {
        // A store still open writes what it holds before the files are read.
        store.reset();
        store = std::make_unique<MeetingStore>(root, clock);
        tasks = std::make_unique<TaskStore>(telemetry, root, *settings, clock);
        projects = std::make_unique<ProjectStore>(telemetry, root + QStringLiteral("/projects.json"), clock);
    }

    QTemporaryDir dir;
    QByteArray savedHome;
    QByteArray savedDataHome;
    QString root;
    FixedClock clock{utc(2025, 6, 1, 12)};
    RecordingTelemetry telemetry;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<MeetingStore> store;
    std::unique_ptr<TaskStore> tasks;
    std::unique_ptr<ProjectStore> projects;
};

} // namespace kavu::test
