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
#include "foundation/BackgroundWork.h"
#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/NewestPart.h"
#include "foundation/RegularFile.h"
#include "foundation/Settings.h"
#include "foundation/StartupTrace.h"
#include "foundation/ThreadHeaps.h"
#include "foundation/AppLanguage.h"
#include "foundation/AtomicFile.h"
#include "model/SearchIndexFile.h"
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
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>

namespace kavu {

// What the search index was last handed, and what changed since.
struct AppModel::SearchDocuments {
    bool all = true;      // every document to be made again
    bool minutes = false; // to-dos' states changed: minutes to compare
    QSet<QString> changed;
    QSet<QString> handedIn; // meetings whose documents were handed in
    // For the index kept between runs: each meeting's file as it was when
    // its document was handed in, and the save of the to-dos' states the
    // documents were made with.
    QHash<QString, FileStamp> stamps;
    // Meetings whose file is being stamped on a worker, with the number of
    // the request: a change since drops it, so no stamp of a later file is
    // kept for a document made before it.
    QHash<QString, quint64> stamping;
    quint64 stampRequests = 0;
    quint64 tasksVersion = 0;
    // What the documents handed in were written under.
    SearchIndexKey key = SearchIndexKey::current();
    bool restoring = false;
    bool refreshWanted = false; // asked for while restoring
    bool unsaved = false;       // analyses changed since the last write
    bool writing = false;
    qsizetype savedSize = -1;
    QTimer saveTimer;
    // The index kept by the last run is read on a thread of its own, below
    // the interface as the index's other updates are: at the interface's
    // priority it took the processor from the first search typed after a
    // start, on two processors 40 ms of its answer.
    QThreadPool reading;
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
    m_trayHost = std::move(environment.trayHost);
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
    restoreSearchIndex();
    step("subscriptions");
    startServices(std::move(environment.deferServices));
    step("services started");
}

void AppModel::refreshSearchIndex()
{
    SearchDocuments& kept = *m_searchDocuments;
    if (kept.restoring) {
        kept.refreshWanted = true;
        return;
    }
    if (!m_searchIndexStale)
        return;
    m_searchIndexStale = false;
    // The documents and their minutes are made on the thread pool from
    // copies: the minutes of a thousand meetings took 60 ms here.
    AppLanguage::shown();
    // Another language, time zone or locale since: the documents read otherwise.
    if (SearchIndexKey key = SearchIndexKey::current(); key != kept.key) {
        kept.key = std::move(key);
        kept.all = true;
    }
    QStringList order;
    // Grown one push at a time, the copies of a large library were moved
    // again at each growth into fresh pages: 20 ms more at 3,000 meetings.
    std::vector<MeetingSearchIndexer::Candidate> candidates;
    candidates.reserve(m_store->meetings().size());
    QSet<QString> handedIn;
    handedIn.reserve(kept.handedIn.size());
    QHash<QString, FileStamp> stamps;
    stamps.reserve(kept.stamps.size());
    // Stamped on a worker: a stat per meeting took 20 ms of this thread at
    // 3,000 meetings when every document is made.
    std::vector<std::pair<QString, QString>> toStamp;
    const quint64 request = ++kept.stampRequests;
    for (const Meeting& meeting : m_store->meetings()) {
        if (!meeting.summary && meeting.transcript.empty())
            continue;
        order.append(meeting.id);
        const bool remake = kept.all || !kept.handedIn.contains(meeting.id) || kept.changed.contains(meeting.id);
        handedIn.insert(meeting.id);
        if (!remake) {
            if (const auto stamp = kept.stamps.constFind(meeting.id); stamp != kept.stamps.cend())
                stamps.insert(meeting.id, *stamp);
            // The to-dos' states changed: the worker compares its minutes.
            if (kept.minutes && meeting.summary)
                candidates.emplace_back(meeting, false);
            continue;
        }
        // A meeting whose last write failed or waits differs from its file:
        // its document is never taken from a later run's copy.
        kept.stamping.remove(meeting.id);
        // The file the meeting was loaded from, as it was then: a stamp
        // taken now could be of a file changed since.
        if (const auto loaded = m_store->loadedStamp(meeting.id); loaded && m_store->isWritten(meeting.id))
            stamps.insert(meeting.id, *loaded);
        else if (m_store->isWritten(meeting.id))
            if (const auto folder = m_store->folderPath(meeting.id)) {
                toStamp.emplace_back(meeting.id, *folder + QStringLiteral("/meeting.json"));
                kept.stamping.insert(meeting.id, request);
            }
        candidates.emplace_back(meeting, true);
    }
    kept.all = false;
    kept.minutes = false;
    kept.changed.clear();
    kept.handedIn = std::move(handedIn);
    kept.stamps = std::move(stamps);
    // The states the documents were made with; stamped when the index is
    // kept, once their file has them.
    kept.tasksVersion = m_tasks->statusesVersion();
    m_searchIndex.update(std::move(order), std::move(candidates), m_tasks->entries(), m_clock->now());
    if (toStamp.empty())
        return;
    auto* watcher = new QFutureWatcher<std::vector<std::pair<QString, FileStamp>>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, request] {
        SearchDocuments& kept = *m_searchDocuments;
        for (auto& [id, stamp] : watcher->result()) {
            const auto asked = kept.stamping.constFind(id);
            if (asked == kept.stamping.cend() || *asked != request)
                continue;
            kept.stamping.erase(asked);
            if (kept.handedIn.contains(id))
                kept.stamps.insert(id, stamp);
        }
        // Requests whose file could not be stamped end here too.
        kept.stamping.removeIf([request](const auto& entry) { return entry.value() == request; });
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(&backgroundPool(), [toStamp = std::move(toStamp)] {
        runBelowInterface();
        std::vector<std::pair<QString, FileStamp>> stamped;
        stamped.reserve(toStamp.size());
        for (const auto& [id, path] : toStamp)
            if (const auto stamp = FileStamp::of(path))
                stamped.emplace_back(id, *stamp);
        return stamped;
    }));
}

namespace {

// What the restore found: the index, and the meetings whose files are
// still the ones their documents were made of.
struct RestoredSearch {
    std::optional<MeetingSearchIndex> index;
    QHash<QString, FileStamp> unchanged;
    bool tasksUnchanged = false;
};

// Reads the index kept by the last run, giving the parts read so far to `soFar`.
void readSearchIndex(QPromise<RestoredSearch>& promise, const QString& path,
                     const std::vector<std::pair<QString, QString>>& files, const QString& tasksPath,
                     const SearchIndexKey& key, NewestPart<MeetingSearchIndex>& soFar)
{
    RestoredSearch restored;
    // Early answers come only from meetings unchanged since, in the
    // library's order: none gone or edited since shows up in them.
    // Once, at the first part or else after the read.
    bool compared = false;
    QStringList unchangedOrder;
    const auto compare = [&](const SearchIndexFile& head) {
        if (std::exchange(compared, true))
            return;
        for (auto& [id, stamp] : head.unchanged(files)) {
            unchangedOrder.append(id);
            restored.unchanged.insert(std::move(id), stamp);
        }
    };
    const auto part = [&](const SearchIndexFile& head, const MeetingSearchIndex& read) {
        compare(head);
        MeetingSearchIndex early = read;
        early.update(unchangedOrder, {});
        soFar.put(std::move(early), promise);
    };
    // A file larger than the meetings' files could make is no index of
    // theirs: refused before it is read. Each file counts as far as a
    // meeting's file is read.
    qint64 meetingBytes = 0;
    for (const auto& [id, file] : files)
        if (const auto stamp = FileStamp::of(file))
            meetingBytes += std::clamp<qint64>(stamp->size, 0, kMeetingFileLimit);
    auto read = SearchIndexFile::read(path, {key, SearchIndexFile::largestFor(meetingBytes)}, part);
    if (!read) {
        // One made under another language, time zone or locale is simply made again.
        if (read.error() == SearchIndexFile::Unread::unusable)
            logWarning(
                QStringLiteral("the search index of the last run could not be used; it is removed and made again"));
        else if (read.error() == SearchIndexFile::Unread::unreadable)
            logWarning(QStringLiteral("the search index of the last run could not be read; it is made again"));
        restored.unchanged.clear();
        promise.addResult(std::move(restored));
        return;
    }
    compare(*read);
    restored.tasksUnchanged = read->tasks && FileStamp::ofOrMissing(tasksPath) == read->tasks;
    restored.index = std::move(read->index);
    *read = {};
    // By now the meetings' load is done too: what both freed goes back.
    releaseFreedMemory();
    promise.addResult(std::move(restored));
}

} // namespace

void AppModel::restoreSearchIndex()
{
    m_searchIndex.setSpillFolder(m_dataFolder);
    SearchDocuments& kept = *m_searchDocuments;
    kept.saveTimer.setSingleShot(true);
    kept.saveTimer.setInterval(10'000);
    connect(&kept.saveTimer, &QTimer::timeout, this, [this] {
        if (m_searchDocuments->unsaved)
            saveSearchIndex();
    });
    connect(&m_searchIndex, &MeetingSearchIndexer::updated, this, [this] {
        SearchDocuments& documents = *m_searchDocuments;
        const MeetingSearchIndex& index = m_searchIndex.index();
        if (documents.restoring)
            return;
        if (index.analysedLastTime() > 0 || index.size() != documents.savedSize)
            documents.unsaved = true;
        if (documents.unsaved)
            documents.saveTimer.start();
    });

    const QString path = QDir(m_dataFolder).filePath(SearchIndexFile::name());
    if (!QFileInfo::exists(path))
        return;
    kept.restoring = true;
    m_searchIndex.hold();
    std::vector<std::pair<QString, QString>> files;
    files.reserve(m_store->meetings().size());
    for (const Meeting& meeting : m_store->meetings())
        if (const auto folder = m_store->folderPath(meeting.id))
            files.emplace_back(meeting.id, QDir(*folder).filePath(QStringLiteral("meeting.json")));
    const QString tasksPath = m_tasks->url();
    const SearchIndexKey key = SearchIndexKey::current();
    // The part read so far, for early answers.
    const auto soFar = std::make_shared<NewestPart<MeetingSearchIndex>>();
    auto* watcher = new QFutureWatcher<RestoredSearch>(this);
    connect(watcher, &QFutureWatcherBase::progressValueChanged, this, [this, soFar, key] {
        std::optional<MeetingSearchIndex> part = soFar->take();
        if (part && key == SearchIndexKey::current())
            m_searchIndex.restoredInPart(std::move(*part));
    });
    connect(watcher, &QFutureWatcher<RestoredSearch>::finished, this, [this, watcher, key] {
        // The worker catches what it throws; a future without its result
        // (cancelled) is an index not read.
        RestoredSearch restored = watcher->future().resultCount() > 0 ? watcher->result() : RestoredSearch{};
        watcher->deleteLater();
        SearchDocuments& kept = *m_searchDocuments;
        kept.restoring = false;
        // A language, time zone or locale changed meanwhile makes every document again.
        if (restored.index && key == SearchIndexKey::current() && key == kept.key) {
            const QHash<QString, QString> minutes = restored.index->minutes();
            for (auto it = restored.unchanged.cbegin(); it != restored.unchanged.cend(); ++it) {
                const auto made = minutes.constFind(it.key());
                // Only where the meeting in memory was loaded from that very file.
                if (made == minutes.cend() || kept.changed.contains(it.key()) || !m_store->isWritten(it.key())
                    || m_store->loadedStamp(it.key()) != *it)
                    continue;
                kept.handedIn.insert(it.key());
                kept.stamps.insert(it.key(), *it);
            }
            kept.all = false;
            kept.minutes = kept.minutes || !restored.tasksUnchanged;
            kept.savedSize = restored.index->size();
        } else {
            restored.index.reset();
        }
        // What changed since is handed in before the held queries run.
        if (std::exchange(kept.refreshWanted, false))
            refreshSearchIndex();
        m_searchIndex.release(std::move(restored.index));
    });
    watcher->setFuture(QtConcurrent::run(&kept.reading, [path, files = std::move(files), tasksPath, key,
                                          soFar](QPromise<RestoredSearch>& promise) {
        runBelowInterface();
        // Only a cache: whatever goes wrong reading it (memory refused
        // included), it is made again, and nothing reaches the interface thread.
        try {
            readSearchIndex(promise, path, files, tasksPath, key, *soFar);
        } catch (const std::exception& error) {
            logWarning(QStringLiteral("the search index of the last run could not be read (%1); it is made again")
                           .arg(QString::fromLocal8Bit(error.what())));
            promise.addResult(RestoredSearch{});
        } catch (...) {
            logWarning(QStringLiteral("the search index of the last run could not be read; it is made again"));
            promise.addResult(RestoredSearch{});
        }
    }));
}

void AppModel::saveSearchIndex()
{
    SearchDocuments& kept = *m_searchDocuments;
    // The stamps must be those of the documents in the index: an update
    // under way would leave them ahead of it. Changes not handed in yet are
    // safe: their files no longer match the stamps kept.
    if (kept.writing || !m_searchIndex.isIdle() || !kept.stamping.isEmpty()) {
        kept.saveTimer.start();
        return;
    }
    kept.unsaved = false;
    kept.writing = true;
    kept.savedSize = m_searchIndex.index().size();
    SearchIndexFile file;
    file.key = kept.key;
    // States not written yet differ from the file: the next start compares.
    // No file yet is a state of its own: the next start then has nothing to
    // compare and would work out every meeting's minutes again.
    if (m_tasks->statusesWritten(kept.tasksVersion))
        file.tasks = FileStamp::ofOrMissing(m_tasks->url());
    file.meetings = kept.stamps;
    file.index = m_searchIndex.index();
    const QString path = QDir(m_dataFolder).filePath(SearchIndexFile::name());
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher] {
        watcher->deleteLater();
        SearchDocuments& kept = *m_searchDocuments;
        kept.writing = false;
        if (!watcher->result())
            kept.unsaved = true; // tried again after the next update
    });
    watcher->setFuture(QtConcurrent::run(&backgroundPool(), [file = std::move(file), path] {
        runBelowInterface();
        // Written a part at a time: whole, the bytes were as large as the index.
        const auto written = writeFileAtomically(path, [&](QIODevice& out) { return file.write(out); });
        if (!written)
            logWarning(QStringLiteral("the search index could not be kept for the next start: ") + written.error().message);
        releaseFreedMemory();
        return bool(written);
    }));
}

void AppModel::flushWrites()
{
    m_store->flush();
    m_tasks->flush();
    m_projects->flush();
    m_seriesChats->flush();
    m_voices->flush();
    m_settings->flush();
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

    // Settings that cannot be kept are said once, as a store says its files
    // it could not read; a store's failure below takes the place.
    if (m_settings->readOnlyReason())
        setLastError(kavu::tr("No se pudo leer el archivo de ajustes %1. Sigue como estaba; mientras no se pueda "
                              "leer, lo que cambies en los ajustes vale solo hasta que cierres Kavu.")
                         .arg(m_settings->path()));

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
        m_searchDocuments->stamping.remove(id);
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
