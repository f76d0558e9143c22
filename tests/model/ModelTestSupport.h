/*
 * Gives tests of the application model a closed world: a temporary home and data folder, a
 * settings file, and fakes for the services around it. ModelFixture owns the fakes, environment()
 * passes them on mostly as plain pointers, and makeModel() builds a model from them, so a model
 * must be destroyed before its fixture. The logging schedulers, the updater and the telemetry
 * start write to one shared SeamLog, which shows their order across objects. Model downloads stay
 * suspended in HeldDownloads until they are made to fail. RecordingFixture adds a microphone and a
 * monitor.
 */
#pragma once

#include "calendar/CalendarService.h"
#include "calendar/CalendarSource.h"
#include "records/ProjectStore.h"
#include "records/TaskStore.h"
#include "foundation/Clock.h"
#include "foundation/Settings.h"
#include "model/AppModel.h"
#include "model/InsightSchedulers.h"
#include "model/LibraryShowRequest.h"
#include "model/QuitControl.h"
#include "model/Updater.h"
#include "platform/FakeAudioServer.h"
#include "platform/FakeLoginItem.h"
#include "platform/FakeNotifications.h"
#include "platform/FakeSleepWatcher.h"
#include "records/MeetingStore.h"
#include "support/RecordingTelemetry.h"

#include <QDir>
#include <QTemporaryDir>
#include <QFuture>

#include <gtest/gtest.h>

#include <QPromise>
#include <QTimer>

#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

namespace kavu::test {

// A calendar whose access the test switches.
class SwitchableCalendar final : public CalendarSource {
public:
    QString id() const override { return QStringLiteral("test"); }
    bool isAuthorized() const override { return authorized; }
    QFuture<std::vector<CalendarEvent>> events(const QDateTime& from, const QDateTime& to) override
    {
        // The window is noted in both modes, before any answer.
        asked.emplace_back(from, to);
        if (!deferred)
            return QtFuture::makeReadyValueFuture(stored);
        // Answered on a later turn of the event loop, like a real read.
        auto promise = std::make_shared<QPromise<std::vector<CalendarEvent>>>();
        promise->start();
        // The events are copied when the question is asked, so a change to stored before the
        // answer arrives does not alter it. The lambda shares ownership of the promise, which has
        // to live until the timer fires.
        QTimer::singleShot(0, [promise, events = stored] {
            promise->addResult(events);
            promise->finish();
        });
        return promise->future();
    }
    // Asking does not change the access; it answers with the switch as it stands.
    QFuture<bool> requestAccess() override { return QtFuture::makeReadyValueFuture(bool(authorized)); }
    bool authorized = false;
    // What events() answers, and every window it was asked for.
    std::vector<CalendarEvent> stored;
    std::vector<std::pair<QDateTime, QDateTime>> asked;
    bool deferred = false;
};

// Every call through the model's seams, in order.
struct SeamLog {
    std::vector<QString> calls;
};

class LoggingBriefs final : public BriefScheduler {
public:
    explicit LoggingBriefs(SeamLog& log) : m_log(log) {}
    void start() override { m_log.calls.push_back(QStringLiteral("briefs.start")); }
    void refresh() override { m_log.calls.push_back(QStringLiteral("briefs.refresh")); }

private:
    SeamLog& m_log;
};

class LoggingDigest final : public DigestScheduler {
public:
    explicit LoggingDigest(SeamLog& log) : m_log(log) {}
    void start() override { m_log.calls.push_back(QStringLiteral("digest.start")); }
    void refresh() override { m_log.calls.push_back(QStringLiteral("digest.refresh")); }

private:
    SeamLog& m_log;
};

class LoggingUpdater final : public Updater {
public:
    explicit LoggingUpdater(SeamLog& log) : m_log(log) {}
    void start(AppModel&) override { m_log.calls.push_back(QStringLiteral("updater.start")); }

private:
    SeamLog& m_log;
};

// Stands in for two seams at once, quitting and showing the library. It keeps its own records, so
// its calls do not appear in the SeamLog.
class LoggingShell final : public QuitControl, public LibraryShowRequests {
public:
    void setAllowsQuit(bool allows) override { allowsQuit = allows; }
    void terminate() override { ++terminations; }
    void show(const LibraryShowRequest& request) override { shown.push_back(request); }

    bool allowsQuit = false;
    int terminations = 0;
    std::vector<LibraryShowRequest> shown;
};

// Model downloads that never leave the machine: each waits until the test,
// or the fixture's tear-down, lets it fail. Processing waits on one as on a
// real download.
struct HeldDownloads {
    // An awaiter that suspends each time and leaves its handle in waiting. Nothing resumes the
    // download until failAll() does.
    struct Gate {
        HeldDownloads& held;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> download) { held.waiting.push_back(download); }
        void await_resume() const {}
    };
    // Resumed directly: the downloads end before this returns.
    void failAll()
    {
        // The list is emptied before the first resume. A download that starts while the others end
        // joins the new list without disturbing this loop, and no handle is resumed twice; it then
        // waits for the next failAll().
        for (const auto download : std::exchange(waiting, {}))
            download.resume();
    }
    std::vector<std::coroutine_handle<>> waiting;
    // Counts downloads begun and does not fall when they end.
    int started = 0;
};

// A free function with a pointer parameter: the pointer is copied into the coroutine frame, so the
// download does not depend on the lambda that started it. Once resumed it can only fail.
inline QCoro::Task<void> heldDownload(HeldDownloads* held)
{
    ++held->started;
    co_await HeldDownloads::Gate{*held};
    throw TranscriptionFailure(QStringLiteral("Sin conexión"), QStringLiteral("download(held)"));
}

// Opens the model's protected state to tests.
class TestableAppModel final : public AppModel {
public:
    using AppModel::AppModel;
    using AppModel::m_isProcessing;
    using AppModel::m_isStartingRecording;
    using AppModel::m_liveLines;
    using AppModel::m_liveState;
    using AppModel::m_processingQueue;
    using AppModel::m_recordingID;
    using AppModel::setDownloadProgress;
    using AppModel::setPreparingModel;
    using AppModel::setRecording;
};

// A data folder, a settings file and fakes for every service.
class ModelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The desktop's Trash is $XDG_DATA_HOME/Trash, on the data folder's
        // file system, as on a usual desktop.
        savedHome = qgetenv("HOME");
        // The old values are read before any variable is changed, because TearDown puts them back
        // for the tests that follow in this process.
        savedDataHome = qgetenv("XDG_DATA_HOME");
        savedTemp = qgetenv("TMPDIR");
        // A temporary folder of its own: tests running side by side leave
        // their own check files in theirs.
        QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
        qputenv("TMPDIR", dir.filePath(QStringLiteral("tmp")).toUtf8());
        QDir().mkpath(dir.filePath(QStringLiteral("home")));
        qputenv("HOME", dir.filePath(QStringLiteral("home")).toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("share")).toUtf8());
        // Lies under the share folder just set as XDG_DATA_HOME, which keeps the data and the
        // Trash together.
        dataFolder = dir.filePath(QStringLiteral("share/Kavu"));
        QDir().mkpath(dataFolder);
        settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("settings.json")));
    }

    void TearDown() override
    {
        // Done first, while the fakes and the temporary folders still exist. A suspended download
        // that nobody resumes would keep its coroutine frame for good.
        heldDownloads.failAll();
        qputenv("HOME", savedHome);
        qputenv("XDG_DATA_HOME", savedDataHome);
        // Without an earlier value the variable is removed, so later tests do not inherit an empty
        // one.
        if (savedTemp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTemp);
    }

    // A store's meeting, saved before the model starts.
    Meeting storedMeeting(bool cloudUsage = false)
    {
        // A store of its own that lives only for this call. The model reads the meeting from the
        // folder when it starts, so call this before makeModel().
        MeetingStore store(dataFolder, clock);
        auto meeting = store.create(QStringLiteral("Zoom"));
        EXPECT_TRUE(meeting.has_value());
        meeting->status = MeetingStatus::done;
        if (cloudUsage)
            meeting->claudeUsage = ClaudeUsage{};
        store.save(*meeting);
        // Moves the clock on, so meetings stored one after another do not share a creation time.
        clock.advance(5);
        return *meeting;
    }

    AppModel::Environment environment()
    {
        AppModel::Environment env;
        env.settings = settings.get();
        env.clock = &clock;
        env.telemetry = &telemetry;
        env.startTelemetry = [this] { seams.calls.push_back(QStringLiteral("telemetry.start")); };
        env.dataFolder = dataFolder;
        env.audio = &audio;
        env.notifications = &notifications;
        env.loginItem = &loginItem;
        env.sleep = &sleepWatcher;
        auto source = std::make_unique<SwitchableCalendar>();
        // The plain pointer is taken before ownership moves to the environment. It is good only as
        // long as the calendar's owner lives, and another call to environment() points it at a new
        // calendar.
        calendarSource = source.get();
        std::vector<std::unique_ptr<CalendarSource>> sources;
        // Pushed in one by one because an initializer list would have to copy the unique pointers.
        sources.push_back(std::move(source));
        env.calendarSources = std::move(sources);
        env.updater = &updater;
        env.quit = &shell;
        env.library = &shell;
        env.makeBriefs = [this](AppModel&) { return std::make_unique<LoggingBriefs>(seams); };
        env.makeDigest = [this](AppModel&) { return std::make_unique<LoggingDigest>(seams); };
        env.registerCredentials = false;
        // Replaces the real download, so a test that needs a model waits on heldDownloads and does
        // not touch the network.
        env.transcriptionParts.download = [held = &heldDownloads](WhisperModel, std::function<void(double)>) {
            return heldDownload(held);
        };
        return env;
    }

    std::unique_ptr<TestableAppModel> makeModel()
    {
        return std::make_unique<TestableAppModel>(environment());
    }

    QTemporaryDir dir;
    QByteArray savedHome;
    QByteArray savedDataHome;
    QByteArray savedTemp;
    QString dataFolder;
    std::unique_ptr<Settings> settings;
    FixedClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::UTC)};
    RecordingTelemetry telemetry;
    FakeAudioServer audio;
    FakeNotifications notifications;
    FakeLoginItem loginItem;
    FakeSleepWatcher sleepWatcher;
    // Null until environment() or makeModel() has been called.
    SwitchableCalendar* calendarSource = nullptr;
    SeamLog seams;
    HeldDownloads heldDownloads;
    LoggingUpdater updater{seams};
    LoggingShell shell;
};

// A laptop microphone and a speaker's monitor on the fake sound server.
class RecordingFixture : public ModelFixture {
protected:
    void SetUp() override
    {
        // The base class sets up the folders and variables first; only the sound sources are added
        // here.
        ModelFixture::SetUp();
        audio.defaultSource = QStringLiteral("laptop");
        audio.defaultMonitor = QStringLiteral("speakers.monitor");
        // The names have to match the two defaults above. The last value marks the speaker's
        // monitor, as opposed to a microphone.
        audio.sources = {{QStringLiteral("laptop"), 16000, 1, false}, {QStringLiteral("speakers.monitor"), 16000, 1, true}};
    }

    // The newest running capture of a source.
    std::shared_ptr<FakeAudioServer::Capture> captureOf(const QString& sourceName)
    {
        // The server's own mutex guards the list of captures while it is searched.
        std::lock_guard lock(audio.mutex);
        // Goes from the back, so when a source was opened more than once the latest capture that
        // still runs is found. A stopped one is skipped, and the result is null if none runs.
        for (auto it = audio.captures.rbegin(); it != audio.captures.rend(); ++it)
            if ((*it)->source == sourceName && (*it)->running)
                return *it;
        return nullptr;
    }
};

// A call application recording from the laptop's microphone.
inline RecordingClient zoomCall()
{
    RecordingClient client;
    client.index = 7;
    client.binary = QStringLiteral("zoom");
    client.applicationName = QStringLiteral("Zoom");
    client.processId = 4242;
    // The same name as the default source in RecordingFixture, so the call and the recording share
    // one microphone.
    client.sourceName = QStringLiteral("laptop");
    return client;
}

} // namespace kavu::test
