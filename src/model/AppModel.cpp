#include "AppModel.h"

#include "AccountCloudCredentials.h"
#include "LibraryShowRequest.h"
#include "Processing.h"
#include "QuitControl.h"
#include "Updater.h"
#include "backend/Account.h"
#include "backend/Telemetry.h"
#include "calendar/CalendarService.h"
#include "calendar/IcsCalendarSource.h"
#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/Settings.h"
#include "foundation/StartupTrace.h"
#include "insights/MeetingSearchDocuments.h"
#include "platform/AutostartLoginItem.h"
#include "platform/DBusNotifications.h"
#include "platform/LogindSleepWatcher.h"
#include "platform/MicrophoneAccess.h"
#include "platform/Pasteboard.h"
#include "platform/PulseAudioServer.h"
#include "audio/MicrophoneRecorder.h"
#include "audio/SystemAudioTap.h"
#include "records/MeetingStore.h"
#include "records/ProjectStore.h"
#include "records/SeriesChatStore.h"
#include "records/TaskItems.h"
#include "records/TaskStore.h"
#include "speakers/VoiceLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <type_traits>

namespace kavu {

// What the search index was last handed, and what changed since.
struct AppModel::SearchDocuments {
    bool all = true;      // every document to be made again
    bool minutes = false; // to-dos' states changed: minutes to compare
    QSet<QString> changed;
    QHash<QString, QString> handedIn; // minutes by meeting
};

namespace {
constexpr int kAudioCleanupSeconds = 21600;
constexpr double kDetectorInterval = 2.0;
} // namespace

AppModel::AppModel(QObject* parent) : AppModel(Environment{}, parent) {}

AppModel::AppModel(Environment environment, QObject* parent) : QObject(parent)
{
    m_settings = environment.settings ? environment.settings : &Settings::shared();
    m_clock = environment.clock ? environment.clock : &Clock::system();
    m_telemetry = environment.telemetry ? environment.telemetry : &Telemetry::shared();
    m_startTelemetry = environment.startTelemetry;
    if (!m_startTelemetry && !environment.telemetry)
        m_startTelemetry = [] { Telemetry::shared().start(); };
    m_dataFolder = environment.dataFolder.isEmpty() ? MeetingStore::rootURL() : environment.dataFolder;

    if (environment.audio) {
        m_audio = environment.audio;
    } else {
        m_ownedAudio = std::make_unique<PulseAudioServer>();
        m_audio = m_ownedAudio.get();
    }
    if (environment.notifications) {
        m_notifications = environment.notifications;
    } else {
        auto notifications = std::make_unique<DBusNotifications>(QDBusConnection::sessionBus(), *m_clock);
        // Timed requests outlive the process, as the brief schedule expects.
        notifications->keepPendingIn(QDir(m_dataFolder).filePath(QStringLiteral("notifications.json")));
        m_ownedNotifications = std::move(notifications);
        m_notifications = m_ownedNotifications.get();
    }
    if (environment.loginItem) {
        m_loginItem = environment.loginItem;
    } else {
        m_ownedLoginItem = std::make_unique<AutostartLoginItem>();
        m_loginItem = m_ownedLoginItem.get();
    }
    if (environment.microphone) {
        m_microphone = environment.microphone;
    } else {
        m_ownedMicrophone = std::make_unique<DesktopMicrophoneAccess>();
        m_microphone = m_ownedMicrophone.get();
    }
    if (environment.sleep) {
        m_sleep = environment.sleep;
    } else {
        m_ownedSleep = std::make_unique<LogindSleepWatcher>(QDBusConnection::systemBus());
        m_sleep = m_ownedSleep.get();
    }
    m_playTestSound = std::move(environment.playTestSound);
    m_makeLiveRecognizer = std::move(environment.makeLiveRecognizer);
    m_updater = environment.updater;
    m_quit = environment.quit;
    m_library = environment.library;
    m_makeBriefs = std::move(environment.makeBriefs);
    m_makeDigest = std::move(environment.makeDigest);

    const auto step = [&](const char* name) {
        if (environment.onStartupStep)
            environment.onStartupStep(name);
    };
    step("services");

    // 1. The owned objects, in order.
    m_store = std::make_unique<MeetingStore>(m_dataFolder, *m_clock);
    step("meeting store");
    m_searchDocuments = std::make_unique<SearchDocuments>();
    m_taskItems = std::make_shared<TaskItems>();
    m_detector = std::make_unique<MeetingDetector>(*m_audio, environment.callApps.value_or(MeetingDetector::knownApps()));
    m_tasks = std::make_unique<TaskStore>(*m_telemetry, m_dataFolder, *m_settings, *m_clock);
    m_seriesChats = std::make_unique<SeriesChatStore>(*m_telemetry, m_dataFolder, *m_clock);
    m_projects = std::make_unique<ProjectStore>(*m_telemetry, QDir(m_dataFolder).filePath(QStringLiteral("projects.json")),
                                                *m_clock);
    if (!environment.calendarSources) {
        // Without "calendarUserEmail" the user is the signed-in account, so
        // the user is not counted among the invitees.
        std::function<QString()> accountEmail = environment.accountEmail;
        if (!accountEmail)
            accountEmail = [] {
                const auto& session = Account::shared().session();
                return session && session->email ? *session->email : QString();
            };
        environment.calendarSources.emplace();
        environment.calendarSources->push_back(
            std::make_unique<IcsCalendarSource>(*m_settings, nullptr, std::move(accountEmail)));
    }
    m_calendar = std::make_unique<CalendarService>(*m_settings, std::move(*environment.calendarSources));
    const QString voicesFolder = environment.voicesFolder.isEmpty()
        ? QDir(m_dataFolder).filePath(QStringLiteral("voices"))
        : environment.voicesFolder;
    m_voices = std::make_unique<VoiceLibrary>(voicesFolder, true, *m_settings, *m_clock);
    makeProcessing(environment);
    step("other stores, detector, calendar, voices");

    wireLibraries(environment);

    // 2. and 3. The settings and the runtime state that is read, not set.
    readSettings();
    {
        const LoginItem::Status status = m_loginItem->status();
        m_launchesAtLogin = status == LoginItem::Status::enabled || status == LoginItem::Status::requiresApproval;
        m_loginItemNeedsApproval = status == LoginItem::Status::requiresApproval;
    }
    m_systemAudioHeard = m_settings->boolValue(QStringLiteral("systemAudioHeard"));
    step("settings");

    runMigrations();
    step("migrations");
    subscribe();
    step("subscriptions");
    startServices(std::move(environment.deferServices));
    step("services started");
}

void AppModel::refreshSearchIndex()
{
    if (!m_searchIndexStale)
        return;
    m_searchIndexStale = false;
    SearchDocuments& kept = *m_searchDocuments;
    QStringList order;
    std::vector<const Meeting*> remade;
    QHash<QString, QString> handedIn;
    handedIn.reserve(kept.handedIn.size());
    for (const Meeting& meeting : m_store->meetings()) {
        if (!meeting.summary && meeting.transcript.empty())
            continue;
        order.append(meeting.id);
        const auto before = kept.handedIn.constFind(meeting.id);
        bool remake = kept.all || before == kept.handedIn.cend() || kept.changed.contains(meeting.id);
        if (!remake && kept.minutes && meeting.summary)
            remake = MeetingSearch::minutes(meeting, *m_tasks, *m_clock) != *before;
        if (!remake) {
            handedIn.insert(meeting.id, *before);
            continue;
        }
        remade.push_back(&meeting);
    }
    std::vector<MeetingSearch::Document> changed = makeSearchDocuments(remade, *m_tasks, *m_clock);
    for (const MeetingSearch::Document& document : changed)
        handedIn.insert(document.meetingID, document.minutes);
    kept.all = false;
    kept.minutes = false;
    kept.changed.clear();
    kept.handedIn = std::move(handedIn);
    m_searchIndex.update(std::move(order), std::move(changed));
}

AppModel::~AppModel()
{
    // No server event may reach a model being taken apart.
    m_audioSubscription.reset();
}

void AppModel::wireLibraries(Environment& environment)
{
    // What the libraries leave to the application: the general pasteboard
    // and the cloud client's route to the account.
    if (environment.pasteboard)
        Pasteboard::setGeneral(environment.pasteboard);
    if (!environment.registerCredentials)
        return;
    m_credentials = environment.credentials ? environment.credentials
                                            : std::make_shared<AccountCloudCredentials>(Account::shared());
    CloudCredentials::setShared(m_credentials);
}

void AppModel::runMigrations()
{
    // 1. Cloud costs were seen: show them, once.
    if (!m_settings->contains(QStringLiteral("showCosts"))
        && std::ranges::any_of(m_store->meetings(), [](const Meeting& m) { return m.claudeUsage.has_value(); }))
        setShowCosts(true);
    // A new data folder stores the switch at its first start: migrations 2
    // and 3 are for folders of builds from before the onboarding and before
    // automatic recording, which never stored it. Without this, a new user
    // who closed the onboarding and recorded once would count as one of
    // them at the next start.
    const bool storedAutoRecord = m_settings->contains(QStringLiteral("autoRecord"));
    if (!m_hasCompletedOnboarding && !storedAutoRecord && m_store->meetings().empty())
        m_settings->setBool(QStringLiteral("autoRecord"), m_autoRecord);
    // 2. A store with meetings predates the onboarding.
    if (!m_hasCompletedOnboarding && !storedAutoRecord && !m_store->meetings().empty())
        setHasCompletedOnboarding(true);
    // 3. Users from before automatic recording keep it off.
    if (m_hasCompletedOnboarding && !m_settings->contains(QStringLiteral("autoRecord")))
        setAutoRecord(false);
}

void AppModel::subscribe()
{
    // The detector's call, equal values dropped, the current one at once.
    connect(m_detector.get(), &MeetingDetector::activeMeetingChanged, this, [this] {
        if (m_detector->activeMeeting() == m_lastCall)
            return;
        m_lastCall = m_detector->activeMeeting();
        meetingChanged(m_lastCall);
    });
    m_lastCall = m_detector->activeMeeting();
    meetingChanged(m_lastCall);

    // The stores' failures become the notice. A failed write keeps it shown
    // until the store writes again; other notices are left alone.
    const auto followStoreError = [this](auto* store) {
        auto shown = std::make_shared<std::optional<QString>>();
        const auto take = [this, store, shown] {
            if (store->saveError()) {
                *shown = store->saveError();
                setLastError(store->saveError());
            } else if (*shown) {
                if (m_lastError == *shown)
                    setLastError(std::nullopt);
                shown->reset();
            }
        };
        connect(store, &std::remove_pointer_t<decltype(store)>::saveErrorChanged, this, take);
        take();
    };
    followStoreError(m_store.get());
    followStoreError(m_tasks.get());

    // What the search documents are made of: the meetings, their to-dos'
    // states (part of the minutes) and the language of default speaker labels.
    // Only what changed is made again: a saved or removed meeting's
    // document, the minutes whose to-dos' states changed, everything after
    // a language change.
    connect(m_store.get(), &MeetingStore::meetingChanged, this, [this](const QString& id) {
        m_searchDocuments->changed.insert(id);
        m_searchIndexStale = true;
        m_taskItems->forget(id);
    });
    connect(m_store.get(), &MeetingStore::meetingsChanged, this, [this] { m_searchIndexStale = true; });
    connect(m_tasks.get(), &TaskStore::changed, this, [this] {
        m_searchDocuments->minutes = true;
        m_searchIndexStale = true;
    });
    connect(this, &AppModel::languageChanged, this, [this] {
        m_searchDocuments->all = true;
        m_searchIndexStale = true;
    });

    // Every owned object's change is the model's change.
    connect(m_store.get(), &MeetingStore::meetingsChanged, this, &AppModel::changed);
    connect(m_detector.get(), &MeetingDetector::activeMeetingChanged, this, &AppModel::changed);
    connect(m_tasks.get(), &TaskStore::changed, this, &AppModel::changed);
    connect(m_seriesChats.get(), &SeriesChatStore::changed, this, &AppModel::changed);
    connect(m_projects.get(), &ProjectStore::changed, this, &AppModel::changed);
    connect(m_calendar.get(), &CalendarService::changed, this, &AppModel::changed);
    connect(m_calendar.get(), &CalendarService::isEnabledChanged, this, &AppModel::changed);
    connect(m_calendar.get(), &CalendarService::eventsChanged, this, &AppModel::changed);
    connect(m_voices.get(), &VoiceLibrary::aboutToChange, this, &AppModel::changed);

    // A microphone plugged in or removed, the default input changed, the
    // sound server started late: events come on the server's thread.
    m_audioSubscription = m_audio->subscribe([this](AudioServerEvent event) {
        if (event == AudioServerEvent::sinksChanged)
            return;
        QMetaObject::invokeMethod(this, &AppModel::audioSourcesChanged, Qt::QueuedConnection);
    });
}

void AppModel::startServices(std::function<void(std::function<void()>)> defer)
{
    if (m_liveTranscription)
        installLiveAssets();
    // The sound server's client delivers its events on a thread of its own
    // already; there is no hardware run-loop property to set here.
    StartupTrace::step("  live transcription assets");
    m_detector->start(kDetectorInterval);
    StartupTrace::step("  detector");

    // The end of the process, sleep and wake; activation comes from the shell.
    connect(m_sleep, &SleepWatcher::aboutToSleep, this, &AppModel::handleSleep);
    connect(m_sleep, &SleepWatcher::woke, this, &AppModel::handleWake);
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &AppModel::finishRecordingForShutdown);

    if (!defer) {
        startLaterServices();
        return;
    }
    defer([model = QPointer<AppModel>(this)] {
        if (model)
            model->startLaterServices();
    });
}

void AppModel::startLaterServices()
{
    if (std::exchange(m_laterServicesStarted, true))
        return;
    if (m_updater)
        m_updater->start(*this);
    StartupTrace::step("  updater");
    if (BriefScheduler* briefScheduler = briefs())
        briefScheduler->start();
    StartupTrace::step("  briefs");
    if (DigestScheduler* digest = weeklyDigest())
        digest->start();
    StartupTrace::step("  weekly digest");
    if (m_startTelemetry)
        m_startTelemetry();
    StartupTrace::step("  telemetry");

    cleanUpAudio();
    m_audioCleanupTimer = new QTimer(this);
    m_audioCleanupTimer->setInterval(kAudioCleanupSeconds * 1000);
    connect(m_audioCleanupTimer, &QTimer::timeout, this, &AppModel::cleanUpAudio);
    m_audioCleanupTimer->start();
    // The two one-time to-do back-fills, 60 s and 90 s from now.
    m_processing->passes().scheduleBackfills();
    StartupTrace::step("  audio clean-up, back-fills");

    if (m_hasCompletedOnboarding)
        registerLoginItemIfNeeded();
    refreshNotificationStatus(); // detached: the launch does not wait for it
}

BriefScheduler* AppModel::briefs()
{
    if (!m_briefs && m_makeBriefs)
        m_briefs = m_makeBriefs(*this);
    return m_briefs.get();
}

DigestScheduler* AppModel::weeklyDigest()
{
    if (!m_weeklyDigest && m_makeDigest)
        m_weeklyDigest = m_makeDigest(*this);
    return m_weeklyDigest.get();
}

void AppModel::setLastError(std::optional<QString> text)
{
    const std::optional<QString> old = std::exchange(m_lastError, std::move(text));
    if (old != m_lastError)
        emit lastErrorChanged();
    if (!m_lastError)
        return;
    if (!old || *old != *m_lastError)
        m_telemetry->error(QStringLiteral("app"), *m_lastError);
}

void AppModel::setLastErrorValue(const QString& text)
{
    setLastError(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}

bool AppModel::isBusyForUpdate() const
{
    return m_recordingID.has_value() || m_isStartingRecording || m_isProcessing || !m_processingQueue.empty();
}

void AppModel::showInLibrary(const LibraryShowRequest& request)
{
    if (m_library)
        m_library->show(request);
}

void AppModel::setSystemAudioHeard(std::optional<bool> heard)
{
    const bool changedValue = heard != m_systemAudioHeard;
    m_systemAudioHeard = heard;
    if (heard)
        m_settings->setBool(QStringLiteral("systemAudioHeard"), *heard);
    else
        m_settings->remove(QStringLiteral("systemAudioHeard"));
    if (changedValue)
        emit systemAudioHeardChanged();
}

QVariant AppModel::downloadProgressValue() const
{
    return m_downloadProgress ? QVariant(*m_downloadProgress) : QVariant();
}

QVariant AppModel::systemAudioVerifiedValue() const
{
    return m_systemAudioVerified ? QVariant(*m_systemAudioVerified) : QVariant();
}

QVariant AppModel::systemAudioHeardValue() const
{
    return m_systemAudioHeard ? QVariant(*m_systemAudioHeard) : QVariant();
}

} // namespace kavu
