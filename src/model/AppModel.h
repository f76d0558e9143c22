#pragma once

#include "InsightSchedulers.h"
#include "model/AudioImporter.h"
#include "model/MeetingBrief.h"
#include "model/MeetingTranscription.h"
#include "model/SeriesContext.h"
#include "model/TaskPasses.h"
#include "summaries/Summarizer.h"
#include "LibraryShowRequest.h"
#include "insights/MeetingSearch.h"
#include "insights/MeetingSearchIndexer.h"
#include "audio/MeetingDetector.h"
#include "calendar/CalendarSource.h"
#include "records/CalendarEvent.h"
#include "records/MeetingSeries.h"
#include "records/Speaker.h"
#include "transcription/WhisperSegment.h"
#include "summaries/ClaudeModel.h"
#include "summaries/SummaryEngine.h"
#include "summaries/FollowUp.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>
#include <QVariant>
#include <QVariantList>

#include <QCoroTask>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kavu {

class AudioServer;
class AudioSubscription;
class CalendarService;
class CalendarSource;
class Clock;
class LiveRecognizer;
class LiveTranscriber;
class CloudCredentials;
class LibraryShowRequests;
class LoginItem;
class MeetingStore;
class MicrophoneAccess;
class Processing;
class MicrophoneRecorder;
class Notifications;
class Pasteboard;
class ProjectStore;
class QuitControl;
class SeriesChatStore;
class Settings;
class SleepWatcher;
class SystemAudioTap;
class TaskStore;
class TaskItems;
class TelemetrySink;
class Updater;
class VoiceLibrary;

// The one object behind every screen: it owns the stores and services for the
// life of the process, publishes the settings and the recording and
// processing state, and carries out the user's actions. Main thread only.
// Its members are spread over one source file per concern.
class AppModel : public QObject {
    Q_OBJECT

    // Settings, in declaration order.
    Q_PROPERTY(bool autoRecord READ autoRecord WRITE setAutoRecord NOTIFY autoRecordChanged)
    Q_PROPERTY(QString modelName READ modelName WRITE setModelName NOTIFY modelNameChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(QString userRole READ userRole WRITE setUserRole NOTIFY userRoleChanged)
    Q_PROPERTY(bool liveTranscription READ liveTranscription WRITE setLiveTranscription NOTIFY liveTranscriptionChanged)
    Q_PROPERTY(QString claudeModel READ claudeModelRawValue WRITE setClaudeModelRawValue NOTIFY claudeModelChanged)
    Q_PROPERTY(QString userContext READ userContext WRITE setUserContext NOTIFY userContextChanged)
    Q_PROPERTY(QString summaryStyle READ summaryStyle WRITE setSummaryStyle NOTIFY summaryStyleChanged)
    Q_PROPERTY(QString vocabulary READ vocabulary WRITE setVocabulary NOTIFY vocabularyChanged)
    Q_PROPERTY(bool showCosts READ showCosts WRITE setShowCosts NOTIFY showCostsChanged)
    Q_PROPERTY(bool briefsEnabled READ briefsEnabled WRITE setBriefsEnabled NOTIFY briefsEnabledChanged)
    Q_PROPERTY(int briefMinutes READ briefMinutes WRITE setBriefMinutes NOTIFY briefMinutesChanged)
    Q_PROPERTY(int audioRetentionDays READ audioRetentionDays WRITE setAudioRetentionDays NOTIFY audioRetentionDaysChanged)
    Q_PROPERTY(bool weeklyDigestEnabled READ weeklyDigestEnabled WRITE setWeeklyDigestEnabled NOTIFY weeklyDigestEnabledChanged)
    Q_PROPERTY(bool hasCompletedOnboarding READ hasCompletedOnboarding WRITE setHasCompletedOnboarding NOTIFY hasCompletedOnboardingChanged)
    Q_PROPERTY(QString summaryEngine READ summaryEngineRawValue WRITE setSummaryEngineRawValue NOTIFY summaryEngineChanged)
    Q_PROPERTY(QStringList vocabularyTerms READ vocabularyTerms NOTIFY vocabularyChanged)

    // Published state; an absent optional reads as an invalid QVariant.
    Q_PROPERTY(QVariant notificationsAllowed READ notificationsAllowedValue NOTIFY notificationsAllowedChanged)
    Q_PROPERTY(bool wantsNotifications READ wantsNotifications NOTIFY changed)
    Q_PROPERTY(bool launchesAtLogin READ launchesAtLogin NOTIFY launchesAtLoginChanged)
    Q_PROPERTY(bool loginItemNeedsApproval READ loginItemNeedsApproval NOTIFY loginItemNeedsApprovalChanged)
    Q_PROPERTY(QString recordingID READ recordingIDValue NOTIFY recordingIDChanged)
    Q_PROPERTY(QDateTime recordingStartedAt READ recordingStartedAtValue NOTIFY recordingStartedAtChanged)
    Q_PROPERTY(QDateTime testRecordingEndsAt READ testRecordingEndsAtValue NOTIFY testRecordingEndsAtChanged)
    Q_PROPERTY(QVariant downloadProgress READ downloadProgressValue NOTIFY downloadProgressChanged)
    Q_PROPERTY(QString lastError READ lastErrorValue WRITE setLastErrorValue NOTIFY lastErrorChanged)
    Q_PROPERTY(bool isStartingRecording READ isStartingRecording NOTIFY isStartingRecordingChanged)
    Q_PROPERTY(bool isPreparingModel READ isPreparingModel NOTIFY isPreparingModelChanged)
    Q_PROPERTY(QString modelPreparationError READ modelPreparationErrorValue NOTIFY modelPreparationErrorChanged)
    Q_PROPERTY(QVariant systemAudioVerified READ systemAudioVerifiedValue NOTIFY systemAudioVerifiedChanged)
    Q_PROPERTY(QVariant systemAudioHeard READ systemAudioHeardValue NOTIFY systemAudioHeardChanged)
    Q_PROPERTY(QVariantList liveLines READ liveLinesValue NOTIFY liveLinesChanged)
    Q_PROPERTY(int liveState READ liveStateValue NOTIFY liveStateChanged)

public:
    // What the model is built on. Every field left empty takes the real
    // desktop service; tests hand in fakes and temporary folders.
    struct Environment {
        Settings* settings = nullptr;        // Settings::shared()
        const Clock* clock = nullptr;        // Clock::system()
        TelemetrySink* telemetry = nullptr;  // Telemetry::shared()
        std::function<void()> startTelemetry; // Telemetry::shared().start()
        QString dataFolder;                  // MeetingStore::rootURL()
        AudioServer* audio = nullptr;        // the sound server
        // The call applications the detector knows; default: its own table.
        std::optional<std::vector<KnownApp>> callApps;
        Notifications* notifications = nullptr; // the session bus's notification service
        LoginItem* loginItem = nullptr;      // the XDG autostart entry
        MicrophoneAccess* microphone = nullptr; // granted at once on a desktop
        SleepWatcher* sleep = nullptr;       // logind on the system bus
        // The calendar's sources; absent: the .ics folder.
        std::optional<std::vector<std::unique_ptr<CalendarSource>>> calendarSources;
        // The user's address for the .ics folder when "calendarUserEmail" is
        // empty; default: the signed-in account's e-mail.
        std::function<QString()> accountEmail;
        QString voicesFolder;                // VoiceLibrary::defaultDirectory() under dataFolder
        Updater* updater = nullptr;          // none: no updates
        QuitControl* quit = nullptr;         // none: the relaunch quits the event loop
        // Whether a tray host shows Kavu's item now; none: one does.
        std::function<bool()> trayHost;
        LibraryShowRequests* library = nullptr;
        BriefSchedulerMaker makeBriefs;      // none: no briefs
        DigestSchedulerMaker makeDigest;     // none: no digest
        Pasteboard* pasteboard = nullptr;    // installed as the general pasteboard when given
        // Registered as the cloud client's credentials when given; otherwise
        // the signed-in account and the keyring's own key.
        std::shared_ptr<CloudCredentials> credentials;
        bool registerCredentials = true;
        // Plays the system-audio check's sound file on the default output;
        // true when the player started.
        std::function<bool(const QString& wavPath)> playTestSound;
        // The recogniser behind each live transcriber; default: whisper on
        // the chosen model's file.
        std::function<std::shared_ptr<LiveRecognizer>(const QString& modelName)> makeLiveRecognizer;
        // Told the name of each start-up step as it ends; for the benchmark.
        std::function<void(const char* step)> onStartupStep;
        // Handed the start of the services the first screen does not need
        // (updater, briefs, weekly digest, telemetry, audio clean-up, login
        // item, notification status) to run once that screen is drawn; none:
        // they start with the model.
        std::function<void(std::function<void()> start)> deferServices;
        // Groups a brief's open to-dos; the insights layer's when given.
        MeetingBrief::Merger briefMerger;
        // The processing steps' outside parts; empty members are the real ones.
        MeetingTranscription::Parts transcriptionParts;
        Summarizer::Engines summaryEngines;
        std::function<bool()> hasCloudRoute;
        Summarizer::Converse converse;
    };

    // One finished line of live text.
    struct LiveLine {
        QUuid id;
        Speaker speaker = Speaker::me();
        double start = 0; // seconds from the start of the recorded track
        QString text;
    };
    enum class LiveState { off, waiting, live, unavailable };
    // The live transcribers of one recording.
    struct LiveSession {
        std::shared_ptr<LiveTranscriber> mic;
        std::shared_ptr<LiveTranscriber> system;
    };

    // One item of the processing queue.
    struct QueuedMeeting {
        QString id;
        bool summaryOnly = false;
        friend bool operator==(const QueuedMeeting&, const QueuedMeeting&) = default;
    };

    // On the real desktop services.
    explicit AppModel(QObject* parent = nullptr);
    explicit AppModel(Environment environment, QObject* parent = nullptr);
    ~AppModel() override;

    // Owned objects, made by the constructor and never replaced.
    MeetingStore& store() const { return *m_store; }
    MeetingDetector& detector() const { return *m_detector; }
    TaskStore& tasks() const { return *m_tasks; }
    SeriesChatStore& seriesChats() const { return *m_seriesChats; }
    ProjectStore& projects() const { return *m_projects; }
    // Waits for every store's files on their way to the disk: for an exit
    // that skips the stores' own ends.
    void flushWrites();
    CalendarService& calendar() const { return *m_calendar; }
    VoiceLibrary& voices() const { return *m_voices; }
    Settings& settings() const { return *m_settings; }
    const Clock& clock() const { return *m_clock; }
    TelemetrySink& telemetry() const { return *m_telemetry; }
    // The term index of the searchable meetings, shared by the library's
    // search and the questions over all meetings. `refreshSearchIndex`
    // hands it the documents of today's meetings when they changed since.
    MeetingSearchIndexer& searchIndex() { return m_searchIndex; }
    void refreshSearchIndex();
    // Writes the index for the next start once no update is under way; a
    // timer calls it a while after an update changed the index.
    void saveSearchIndex();
    // Each meeting's to-dos, derived once per change of that meeting.
    TaskItems& taskItems() const { return *m_taskItems; }
    // The same, for a derivation on another thread that may outlive the model.
    std::shared_ptr<TaskItems> sharedTaskItems() const { return m_taskItems; }
    AudioServer& audioServer() const { return *m_audio; }
    Notifications& notifications() const { return *m_notifications; }

    // The schedulers of the insights layer, made on first read; none when no
    // maker was given.
    BriefScheduler* briefs();
    DigestScheduler* weeklyDigest();

    // Settings (AppModelSettings.cpp). Every assignment writes the key, then
    // runs its effect, also when the value is unchanged.
    bool autoRecord() const { return m_autoRecord; }
    void setAutoRecord(bool value);
    QString modelName() const { return m_modelName; }
    void setModelName(const QString& value);
    QString language() const { return m_language; }
    void setLanguage(const QString& value);
    QString userName() const { return m_userName; }
    void setUserName(const QString& value);
    QString userRole() const { return m_userRole; }
    void setUserRole(const QString& value);
    bool liveTranscription() const { return m_liveTranscription; }
    void setLiveTranscription(bool value);
    ClaudeModel claudeModel() const { return m_claudeModel; }
    void setClaudeModel(ClaudeModel value);
    QString userContext() const { return m_userContext; }
    void setUserContext(const QString& value);
    QString summaryStyle() const { return m_summaryStyle; }
    void setSummaryStyle(const QString& value);
    QString vocabulary() const { return m_vocabulary; }
    void setVocabulary(const QString& value);
    bool showCosts() const { return m_showCosts; }
    void setShowCosts(bool value);
    bool briefsEnabled() const { return m_briefsEnabled; }
    void setBriefsEnabled(bool value);
    int briefMinutes() const { return m_briefMinutes; }
    void setBriefMinutes(int value);
    int audioRetentionDays() const { return m_audioRetentionDays; }
    void setAudioRetentionDays(int value);
    bool weeklyDigestEnabled() const { return m_weeklyDigestEnabled; }
    void setWeeklyDigestEnabled(bool value);
    bool hasCompletedOnboarding() const { return m_hasCompletedOnboarding; }
    void setHasCompletedOnboarding(bool value);
    SummaryEngine summaryEngine() const { return m_summaryEngine; }
    void setSummaryEngine(SummaryEngine value);

    // The vocabulary's terms: split at commas, semicolons and line breaks,
    // trimmed, case duplicates dropped, at most 60.
    QStringList vocabularyTerms() const;
    static QStringList vocabularyTerms(const QString& vocabulary);

    // The application-wide notice; each new distinct text is reported once
    // under "app".
    const std::optional<QString>& lastError() const { return m_lastError; }
    void setLastError(std::optional<QString> text);

    // A recording runs or starts, or meetings are being or waiting to be
    // processed: the updater must not install now.
    bool isBusyForUpdate() const;

    // Recording state (AppModelRecording.cpp).
    const std::optional<QString>& recordingID() const { return m_recordingID; }
    const std::optional<QDateTime>& recordingStartedAt() const { return m_recordingStartedAt; }
    const std::optional<QDateTime>& testRecordingEndsAt() const { return m_testRecordingEndsAt; }
    bool isStartingRecording() const { return m_isStartingRecording; }
    bool startedAutomatically() const { return m_startedAutomatically; }
    const std::optional<QString>& silenceWarning() const { return m_silenceWarning; }

    // Processing state. The processing loop drains the queue.
    bool isProcessing() const { return m_isProcessing; }
    const std::optional<QString>& processingID() const { return m_processingID; }
    const std::deque<QueuedMeeting>& processingQueue() const { return m_processingQueue; }
    // Adds a meeting to the end of the processing queue.
    void enqueue(const QString& id, bool summaryOnly);
    // Processing (AppModelProcessing.cpp): the queue's steps, the to-do
    // passes, the import, the series context and audio retention.
    Processing& processing() const { return *m_processing; }
    // True when the meeting's folder still holds mic.wav or system.wav.
    bool hasAudio(const QString& meetingID) const;
    std::vector<Meeting> meetingsLosingAudio(int days);
    QCoro::Task<AudioImporter::Outcome> importAudio(QString path);
    QString seriesHistory(const Meeting& meeting) const;
    QString projectPending(const Meeting& meeting) const;
    std::optional<MeetingBrief> brief(const QString& seriesKey, const QDateTime& before) const;
    // What that brief is made from, for a screen that builds it on a worker
    // with SeriesContext::brief.
    SeriesContext::BriefInput briefInput(const QString& seriesKey, const QDateTime& before) const;
    // The nearest event within the hour that has a brief; only the brief
    // scheduler's pass writes it (AppModelBriefs.cpp).
    const std::optional<UpcomingBrief>& upcomingBrief() const { return m_upcomingBrief; }
    void setUpcomingBrief(std::optional<UpcomingBrief> upcoming);
    QCoro::Task<bool> linkSimilarTasks(std::optional<QString> around);
    QCoro::Task<void> addTaskContext(QString meetingID);
    static QSet<QString> samePairs(const QString& reply, const std::vector<ActionItem>& items,
                                   const std::optional<QSet<QString>>& requireOneOf)
    {
        return TaskPasses::samePairs(reply, items, requireOneOf);
    }
    static std::map<QString, TaskContext> taskContexts(const QString& reply, const QStringList& texts)
    {
        return TaskPasses::taskContexts(reply, texts);
    }
    static QString titled(const QString& title, const std::optional<QString>& project);
    static QCoro::Task<std::shared_ptr<ChannelTranscriber>> loadWhisper(WhisperModel model);

    // Meeting actions (AppModelMeetingActions.cpp). Each reads the meeting
    // from the store and saves a changed copy, so every screen redraws; an id
    // the store does not hold changes nothing. A meeting being recorded or
    // processed is busy: it is neither processed nor summarised again.
    bool isBusy(const QString& meetingID) const;
    void reprocess(const QString& meetingID);
    void resummarize(const QString& meetingID);
    void setTemplate(MeetingTemplate kind, const QString& meetingID);
    // Moves the meeting to the Trash; its voice samples go only once it left
    // the store.
    void deleteMeeting(const QString& meetingID);
    // A typed to-do, on the meeting or (no id) on the user's own list; false
    // when nothing was added.
    bool addTask(const QString& text, const std::optional<QString>& meetingID);
    void deleteAddedTask(const ActionItem& item);
    void setNotes(const QString& text, const QString& meetingID);
    // Accepts a to-confirm line of the minutes as a to-do, or drops it. The
    // line as the minutes hold it, with its leading "- ".
    void resolveTentative(const QString& line, const QString& meetingID, bool accept);
    void saveFeedback(const SummaryFeedback& feedback, const QString& meetingID);
    void setTitle(const QString& title, const QString& meetingID);
    // The title field's change: a title that no longer names the paired
    // calendar event unpairs it.
    void rename(const QString& title, const QString& meetingID);
    static bool sameMeetingName(const QString& first, const QString& second);

    // Project actions (AppModelProjects.cpp). A project is tagged on one
    // meeting, on a whole series (all meetings of one custom title), or only
    // suggested by the summariser.
    void addProject(const QString& name, const QString& meetingID, bool wholeSeries);
    void removeProject(const QString& projectKey, const QString& meetingID);
    void setProject(const QString& name, const QString& seriesKey, bool on);
    // The refusal's text to show, or nothing when renamed.
    std::optional<QString> renameProject(const QString& projectKey, const QString& newName);
    void dismissSuggestedProject(const QString& meetingID);

    // Follow-ups (AppModelFollowUps.cpp). The cloud model's draft of the
    // meeting's follow-up, kept for the run under the meeting's minutes and
    // to-do statuses; a failed call gives a local draft marked cloudFailed,
    // a cancelled one (the sheet closed) nothing. Never throws.
    QCoro::Task<std::optional<FollowUp>> followUp(QString meetingID, FollowUp::Format format,
                                                  std::shared_ptr<CloudCancellation> cancellation = nullptr);
    // The user's edit of the draft replaces the kept one.
    void rememberFollowUp(const FollowUp& draft, const QString& meetingID, FollowUp::Format format);

    // What keeps the meetings' summaries from the cloud as things stand,
    // with where to fix it (SummaryRules::missingCloudRoute); none when they
    // can be written. Reads the keyring's cache and the disk: once per
    // change, not per frame.
    std::optional<QString> missingCloudRoute() const;

    // Set-up checks (AppModelSetupChecks.cpp). Downloads the chosen whisper
    // model in the background, publishing progress and any error.
    void prepareTranscriptionModel();
    // Records the computer's output while a sound plays: true when it heard
    // sound. About 2.5 s.
    QCoro::Task<bool> verifySystemAudio();
    // A short real recording, shown in the library and stopped after
    // `seconds` unless the user stopped it first.
    QCoro::Task<> startTestRecording(double seconds);

    // Set-up checks' state.
    const std::optional<double>& downloadProgress() const { return m_downloadProgress; }
    bool isPreparingModel() const { return m_isPreparingModel; }
    const std::optional<QString>& modelPreparationError() const { return m_modelPreparationError; }
    const std::optional<bool>& systemAudioVerified() const { return m_systemAudioVerified; }
    const std::optional<bool>& systemAudioHeard() const { return m_systemAudioHeard; }
    // Stores the flag under "systemAudioHeard" (absent removes the key).
    void setSystemAudioHeard(std::optional<bool> heard);

    // Speakers and voices (AppModelVoices.cpp). A missing meeting makes
    // each a no-op; the minutes follow a renamed or merged speaker and keep
    // their to-do statuses.
    void renameSpeaker(const Speaker& speaker, const QString& name, const QString& meetingID, bool byUser,
                       const std::optional<QUuid>& profileID = std::nullopt);
    void rejectVoiceMatch(const Speaker& speaker, const QString& meetingID);
    void reassignLine(int index, const Speaker& speaker, const QString& meetingID);
    // The next person after the meeting's highest one.
    static Speaker newPerson(const Meeting& meeting);
    void mergeSpeaker(const Speaker& speaker, const Speaker& target, const QString& meetingID);
    // The speaker's voice from the meeting's voices.json; none for me, others
    // or a missing or unreadable file.
    std::optional<SpeakerVoice> voicePrint(const Speaker& speaker, const QString& meetingID) const;
    bool hasVoiceData() const;
    // hasVoiceData as a check that reads only its own copies, to run on the
    // pool: it looks at every meeting's folder.
    std::function<bool()> voiceDataCheck() const;
    // Forgets every remembered voice at once; each meeting's voices.json and
    // voice matches go in short turns of the event loop after the call
    // returns, and `allVoicesDeleted` says when the last one went. Asked
    // again while under way, it starts over with every meeting.
    void deleteAllVoices();
    bool isDeletingAllVoices() const { return m_allVoicesPending.has_value(); }
    // Forgets a remembered voice. The meetings naming it are rewritten in
    // short turns of the event loop, then the profile goes and
    // `voiceDeleted` tells so; the call itself returns at once. Deleting a
    // voice already under way does nothing more.
    void deleteVoice(const QUuid& profileID);
    bool isDeletingVoice(const QUuid& profileID) const;
    // After transcription: keeps the meeting's voices and names the speakers
    // the library knows for sure; nothing while remembering voices is off.
    void recognizeVoices(const Diarization& diarization, const QString& meetingID);

    // Chats over meetings (AppModelChats.cpp). Each stores the question and
    // then the answer, or the failure as an error message, in the chat store;
    // a blank question or one asked while the chat waits is dropped.
    QCoro::Task<> ask(QString question, MeetingSeries series);
    QCoro::Task<> askAll(QString question);
    // The system text of the chat over all meetings; dates in the interface
    // language, `now` the day it tells.
    static QString askAllInstructions(const MeetingSearch::Result& result, const QString& user,
                                      const QDateTime& now = QDateTime::currentDateTime());

    // Calendar pairing (AppModelCalendarPairing.cpp). What pairing a
    // recording with the calendar found.
    struct EventChoice {
        enum class Kind { event, maybeContinuationOf, none, ask };
        Kind kind = Kind::none;
        std::optional<CalendarEvent> event; // kind event
        QString meetingID;                  // kind maybeContinuationOf
        static EventChoice of(CalendarEvent event) { return {Kind::event, std::move(event), {}}; }
        static EventChoice continuing(QString meetingID) { return {Kind::maybeContinuationOf, {}, std::move(meetingID)}; }
        static EventChoice nothing() { return {}; }
        static EventChoice asking() { return {Kind::ask, {}, {}}; }
        friend bool operator==(const EventChoice&, const EventChoice&) = default;
    };
    // `candidates` best first; `others` every other stored meeting, newest first.
    static EventChoice chooseEvent(const Meeting& meeting, const std::vector<CalendarEvent>& candidates,
                                   const std::vector<Meeting>& others);
    // Pairs the meeting with the event, or with none; settles its pairing.
    void setEvent(const std::optional<CalendarEvent>& event, const QString& meetingID);
    void acceptContinuation(const QString& meetingID);
    QCoro::Task<> setCalendarEnabled(bool on);
    // Asks for the calendar folder; a folder chosen turns the calendar on.
    QCoro::Task<> chooseCalendarFolder();

    // Notifications (AppModelNotifications.cpp).
    const std::optional<bool>& notificationsAllowed() const { return m_notificationsAllowed; }
    bool wantsNotifications() const;
    QCoro::Task<> refreshNotificationStatus();
    QCoro::Task<> allowNotifications();
    QCoro::Task<> sendTestReminder();

    // Login item (AppModelLoginItem.cpp).
    bool launchesAtLogin() const { return m_launchesAtLogin; }
    bool loginItemNeedsApproval() const { return m_loginItemNeedsApproval; }
    void registerLoginItemIfNeeded();
    void setLaunchesAtLogin(bool on);
    void refreshLaunchAtLoginStatus();
    // Whether a tray host shows Kavu's item now; trayHostChanged says when
    // that changes.
    bool hasTrayHost() const { return !m_trayHost || m_trayHost(); }

    // A calendar event's invitees without the user (AppModelInvitees.cpp).
    std::vector<CalendarEvent::Invitee> invitees(const CalendarEvent& event) const;

    // The call detector's published call (AppModelRecording.cpp): a call
    // may start an automatic recording, and its end stops one.
    void meetingChanged(const std::optional<MeetingApp>& app);
    // Starts a recording named after `appName`; the new meeting's id, or
    // nothing when none started (one runs or starts, or both captures failed).
    QCoro::Task<std::optional<QString>> startRecording(QString appName, bool automatic);
    // Stops the running recording and queues its meeting; nothing when idle.
    void stopRecording();
    // The silence watch of the running recording (AppModelSilence.cpp): the
    // timer calls it; tests call it with a chosen "now".
    void checkSilence(const QDateTime& now);
    // When the watch looks next; none once it ended.
    std::optional<QDateTime> nextSilenceCheck() const;
    void clearSilenceWarning();

    // Life of the process and the computer (AppModelLifecycle.cpp).
    // The application became active: the notification status is read again.
    void handleActivation();
    // The computer is about to sleep: the recording stops as the user's stop.
    void handleSleep();
    // The computer woke: the wake task runs 5 s later on the clock.
    void handleWake();
    void runWakeTask();
    // Runs every wake task due at `now`; the timer calls it.
    void checkWake(const QDateTime& now);
    // When the next wake task is due; none when none waits.
    std::optional<QDateTime> nextWakeTask() const;
    SleepWatcher& sleepWatcher() const { return *m_sleep; }
    // The process ends: a running recording is closed and left failed.
    void finishRecordingForShutdown();

    // The recorders of the running recording, for the checks that read them.
    MicrophoneRecorder* micRecorder() const { return m_micRecorder.get(); }
    SystemAudioTap* systemTap() const { return m_systemTap.get(); }

    // Live text (AppModelLive.cpp): the languages whose speech assets are
    // installed, and their installation.
    static QStringList liveAssetLanguages(const QString& language);
    void installLiveAssets();
    const std::vector<LiveLine>& liveLines() const { return m_liveLines; }
    LiveState liveState() const { return m_liveState; }
    const std::map<QString, LiveSession>& finishedLiveSessions() const { return m_finishedLiveSessions; }
    // Takes a stopped recording's live session for its transcription.
    std::optional<LiveSession> takeFinishedLiveSession(const QString& meetingID);
    // Adds one finished segment of `recording`, in order of start.
    void appendLive(const WhisperSegment& segment, const Speaker& speaker, const QString& recording);
    // Whether held samples carry enough sound to detect the language: at
    // least 24 half-second windows with an RMS above 0.01.
    static bool liveSamplesQualify(const std::vector<float>& samples);
    // One look of the language probe; the timer calls it every 5 s.
    void probeLiveLanguage();

    // The audio clean-up of the retention setting; the timer runs it every
    // 21600 s.
    void cleanUpAudio();
    const QTimer* audioCleanupTimer() const { return m_audioCleanupTimer; }

    // Asks the shell to show a meeting in the library; nothing without a shell.
    void showInLibrary(const LibraryShowRequest& request);
    // Allows the quit and asks the shell to end the process.
    QuitControl* quitControl() const { return m_quit; }

    // QML readers of the optional members.
    QString claudeModelRawValue() const;
    void setClaudeModelRawValue(const QString& raw);
    QString summaryEngineRawValue() const;
    void setSummaryEngineRawValue(const QString& raw);
    QVariant notificationsAllowedValue() const;
    QString recordingIDValue() const { return m_recordingID.value_or(QString()); }
    QDateTime recordingStartedAtValue() const { return m_recordingStartedAt.value_or(QDateTime()); }
    QDateTime testRecordingEndsAtValue() const { return m_testRecordingEndsAt.value_or(QDateTime()); }
    QVariant downloadProgressValue() const;
    QString lastErrorValue() const { return m_lastError.value_or(QString()); }
    // An empty text clears the notice.
    void setLastErrorValue(const QString& text);
    QString modelPreparationErrorValue() const { return m_modelPreparationError.value_or(QString()); }
    QVariant systemAudioVerifiedValue() const;
    QVariant systemAudioHeardValue() const;
    QVariantList liveLinesValue() const;
    int liveStateValue() const { return int(m_liveState); }

signals:
    // Any owned object changed: screens bound to the model redraw.
    void changed();
    // A deleteVoice is done: no meeting names the voice and its profile is gone.
    void voiceDeleted(const QUuid& profileID);
    // A deleteAllVoices is done: no meeting holds a voice file or match.
    void allVoicesDeleted();
    // The sound server's inputs or defaults changed, or its connection came
    // or went: whoever shows the microphone's status reads it again.
    void audioSourcesChanged();
    // The shell's tray host came or went.
    void trayHostChanged();

    void autoRecordChanged();
    void modelNameChanged();
    void languageChanged();
    void userNameChanged();
    void userRoleChanged();
    void liveTranscriptionChanged();
    void claudeModelChanged();
    void userContextChanged();
    void summaryStyleChanged();
    void vocabularyChanged();
    void showCostsChanged();
    void briefsEnabledChanged();
    void briefMinutesChanged();
    void audioRetentionDaysChanged();
    void weeklyDigestEnabledChanged();
    void hasCompletedOnboardingChanged();
    void summaryEngineChanged();

    void notificationsAllowedChanged();
    void launchesAtLoginChanged();
    void loginItemNeedsApprovalChanged();
    void recordingIDChanged();
    void recordingStartedAtChanged();
    void testRecordingEndsAtChanged();
    void downloadProgressChanged();
    void lastErrorChanged();
    void isStartingRecordingChanged();
    void isPreparingModelChanged();
    void modelPreparationErrorChanged();
    void systemAudioVerifiedChanged();
    void systemAudioHeardChanged();
    void liveLinesChanged();
    void liveStateChanged();
    void upcomingBriefChanged();

protected:
    static QString calendarRefusedText();
    void calendarGranted();
    // Set-up of the parts that are not settings, in start-up order.
    void readSettings();
    void runMigrations();
    void subscribe();
    void startServices(std::function<void(std::function<void()>)> defer);
    void startLaterServices();
    void wireLibraries(Environment& environment);
    void makeProcessing(Environment& environment);
    void setNotificationsAllowed(std::optional<bool> allowed);
    void setStartingRecording(bool starting);
    void setDownloadProgress(std::optional<double> progress);
    void setPreparingModel(bool preparing, std::optional<QString> error);
    void setTestRecordingEndsAt(std::optional<QDateTime> end);
    void setRecording(std::optional<QString> id, std::optional<QDateTime> startedAt);
    QCoro::Task<> notifyRecordingStarted(QString appName);
    void watchForSilence(const QString& recordingID);
    std::optional<LiveSession> makeLiveSession();
    void startLiveTranscription(const LiveSession& session);
    QCoro::Task<> beginLive(QString code, QString recordingID);
    QCoro::Task<> detectAndBeginLive(std::vector<float> samples, QString recordingID);
    void setLiveState(LiveState state);
    void endLiveSession(const std::optional<QString>& parkUnder);
    double soundMeasure() const;
    void armSilenceTimer();
    QCoro::Task<> notifySilence();

    // Project and follow-up helpers.
    void liftSeriesExclusions(const QString& projectKey, const QString& seriesKey);
    // The minutes as the follow-up writer reads them: done to-dos ticked,
    // dismissed ones left out; nothing without minutes.
    std::optional<QString> followUpSummary(const Meeting& meeting) const;
    // The drafts of this run, by meeting, format and follow-up text.
    std::map<QString, FollowUp> m_followUpCache;

    Settings* m_settings = nullptr;
    const Clock* m_clock = nullptr;
    TelemetrySink* m_telemetry = nullptr;
    std::function<void()> m_startTelemetry;
    QString m_dataFolder;

    std::unique_ptr<AudioServer> m_ownedAudio;
    std::unique_ptr<Notifications> m_ownedNotifications;
    std::unique_ptr<LoginItem> m_ownedLoginItem;
    std::unique_ptr<MicrophoneAccess> m_ownedMicrophone;
    std::unique_ptr<SleepWatcher> m_ownedSleep;
    std::shared_ptr<CloudCredentials> m_credentials;
    AudioServer* m_audio = nullptr;
    std::unique_ptr<AudioSubscription> m_audioSubscription;
    Notifications* m_notifications = nullptr;
    LoginItem* m_loginItem = nullptr;
    MicrophoneAccess* m_microphone = nullptr;
    SleepWatcher* m_sleep = nullptr;
    Updater* m_updater = nullptr;
    QuitControl* m_quit = nullptr;
    std::function<bool()> m_trayHost;
    LibraryShowRequests* m_library = nullptr;
    std::function<bool(const QString&)> m_playTestSound;
    BriefSchedulerMaker m_makeBriefs;
    DigestSchedulerMaker m_makeDigest;

    // Owned objects, in construction order.
    std::unique_ptr<MeetingStore> m_store;
    std::unique_ptr<MeetingDetector> m_detector;
    std::unique_ptr<TaskStore> m_tasks;
    std::unique_ptr<SeriesChatStore> m_seriesChats;
    std::unique_ptr<ProjectStore> m_projects;
    std::unique_ptr<CalendarService> m_calendar;
    std::unique_ptr<VoiceLibrary> m_voices;
    std::unique_ptr<BriefScheduler> m_briefs;
    std::unique_ptr<DigestScheduler> m_weeklyDigest;
    bool m_laterServicesStarted = false;
    std::unique_ptr<Processing> m_processing;

    // Speakers and voices, calendar pairing.
    struct VoiceDeletion {
        QUuid profileID;
        QStringList pending;  // meetings still to rewrite
        QSet<QString> rewritten;
    };
    std::deque<VoiceDeletion> m_voiceDeletions;
    QTimer* m_voiceDeletionTimer = nullptr;
    QStringList meetingsNaming(const QUuid& profileID) const;
    void continueVoiceDeletions();
    std::optional<QStringList> m_allVoicesPending; // meetings still to clear
    QTimer* m_allVoicesTimer = nullptr;
    void continueDeletingAllVoices();
    void learnVoice(const Speaker& speaker, const QString& meetingID, const std::optional<QUuid>& profileID);
    std::vector<SpeakerVoice> meetingVoices(const QString& meetingID) const;
    void nameSoleInvitee(const QString& meetingID);
    QCoro::Task<> pairEvent(QString meetingID);

    // Reads the index an earlier run wrote, on the thread pool; the search
    // waits for it instead of making every document again, answering early
    // meanwhile from the unchanged meetings read so far.
    void restoreSearchIndex();
    QString chatUser(const Meeting& reference) const;
    Summarizer::Converse m_converse;
    std::function<bool()> m_hasCloudRoute;
    MeetingSearchIndexer m_searchIndex;
    bool m_searchIndexStale = true;
    // Search documents by meeting, kept while the meeting and the to-dos'
    // states stay as they were.
    struct SearchDocuments;
    std::unique_ptr<SearchDocuments> m_searchDocuments;
    std::shared_ptr<TaskItems> m_taskItems;

    // Settings.
    bool m_autoRecord = true;
    QString m_modelName;
    QString m_language;
    QString m_userName;
    QString m_userRole;
    bool m_liveTranscription = true;
    ClaudeModel m_claudeModel = ClaudeModel::automatic;
    QString m_userContext;
    QString m_summaryStyle;
    QString m_vocabulary;
    bool m_showCosts = false;
    bool m_briefsEnabled = true;
    int m_briefMinutes = 10;
    int m_audioRetentionDays = 7;
    bool m_weeklyDigestEnabled = true;
    bool m_hasCompletedOnboarding = false;
    SummaryEngine m_summaryEngine = SummaryEngine::claude;

    // Runtime state.
    QTimer* m_audioCleanupTimer = nullptr;
    std::optional<bool> m_notificationsAllowed;
    std::optional<UpcomingBrief> m_upcomingBrief;
    bool m_launchesAtLogin = false;
    bool m_loginItemNeedsApproval = false;
    std::optional<QString> m_recordingID;
    std::optional<QDateTime> m_recordingStartedAt;
    std::optional<QDateTime> m_testRecordingEndsAt;
    std::optional<double> m_downloadProgress;
    std::optional<QString> m_lastError;
    bool m_startedAutomatically = false;
    bool m_isStartingRecording = false;
    std::unique_ptr<MicrophoneRecorder> m_micRecorder;
    std::unique_ptr<SystemAudioTap> m_systemTap;
    std::deque<QueuedMeeting> m_processingQueue;
    std::optional<QString> m_processingID;
    bool m_isVerifyingSystemAudio = false;
    bool m_isProcessing = false;
    bool m_isPreparingModel = false;
    std::optional<QString> m_modelPreparationError;
    std::optional<bool> m_systemAudioVerified;
    std::optional<bool> m_systemAudioHeard;
    std::optional<QString> m_silenceWarning;
    struct SilenceWatch {
        QString recordingID;
        QDateTime due;
        bool warned = false;
        double base = 0;
    };
    std::optional<SilenceWatch> m_silenceWatch;
    QTimer* m_silenceTimer = nullptr;
    QTimer* m_wakeTimer = nullptr;
    std::deque<QDateTime> m_wakeDue; // one per wake, earliest first
    std::optional<MeetingApp> m_lastCall;
    std::function<std::shared_ptr<LiveRecognizer>(const QString&)> m_makeLiveRecognizer;
    std::optional<LiveSession> m_liveSession;
    std::vector<LiveLine> m_liveLines;
    LiveState m_liveState = LiveState::off;
    std::map<QString, LiveSession> m_finishedLiveSessions;
    QTimer* m_liveProbeTimer = nullptr;
    QString m_liveProbeModel; // the whisper model read when the recording started // the detector's last value handed on
};

} // namespace kavu
