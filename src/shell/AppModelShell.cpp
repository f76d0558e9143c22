/*
 * Adapts the application model to the interface the shell's views read, and carries the model's
 * own requests back to the shell. Reads are forwarded to the model and its services, while nearly
 * all their change signals are merged into one changed(), after which views read again. The one
 * value cached here is the step of a meeting in work, refreshed when the store changes. Actions
 * that wait are started as coroutines and not awaited by the caller. The small classes at the end
 * pass quit, show and update requests to the delegate, the library window and the updater.
 */
#include "AppModelShell.h"

#include "AppDelegate.h"
#include "LibraryWindow.h"
#include "Updates.h"
#include "calendar/CalendarService.h"
#include "calendar/IcsCalendarSource.h"
#include "foundation/AppLanguage.h"
#include "foundation/Log.h"
#include "foundation/ShownText.h"
#include "foundation/Settings.h"
#include "model/AppModel.h"
#include "model/AppPermissions.h"
#include "models/WhisperModel.h"
#include "platform/AudioServer.h"
#include "platform/DesktopPermissions.h"
#include "records/MeetingStore.h"

#include <QCoroTask>

namespace kavu {

AppModelShell::AppModelShell(AppModel& model, QObject* parent)
    : ShellModel(parent)
    , m_model(model)
{
    // These signals share one signature, so a single loop can tie them all to changed(); a
    // listener learns that something changed, not what.
    for (auto signal : {&AppModel::changed, &AppModel::recordingIDChanged, &AppModel::recordingStartedAtChanged,
                        &AppModel::downloadProgressChanged, &AppModel::lastErrorChanged, &AppModel::autoRecordChanged,
                        &AppModel::isStartingRecordingChanged, &AppModel::systemAudioHeardChanged,
                        &AppModel::modelPreparationErrorChanged})
        connect(&m_model, signal, this, &ShellModel::changed);
    connect(&m_model.detector(), &MeetingDetector::activeMeetingChanged, this, &ShellModel::changed);
    // The first scan is made by hand because the signal only tells of later changes. In the
    // handler the scan comes before the emit, so a listener that reads processingStep() at once
    // gets the new value.
    findOtherWork();
    connect(&m_model.store(), &MeetingStore::meetingsChanged, this, [this] {
        findOtherWork();
        emit changed();
    });
    connect(&m_model.calendar(), &CalendarService::isEnabledChanged, this, &ShellModel::changed);
    connect(&m_model.calendar(), &CalendarService::changed, this, &ShellModel::changed);
    connect(&m_model, &AppModel::audioSourcesChanged, this, &ShellModel::audioSourcesChanged);
}

std::optional<QString> AppModelShell::recordingID() const { return m_model.recordingID(); }
std::optional<QDateTime> AppModelShell::recordingStartedAt() const { return m_model.recordingStartedAt(); }

std::optional<QString> AppModelShell::activeMeetingName() const
{
    if (const auto& meeting = m_model.detector().activeMeeting())
        return meeting->name;
    return std::nullopt;
}

std::optional<double> AppModelShell::downloadProgress() const { return m_model.downloadProgress(); }
std::optional<QString> AppModelShell::lastError() const { return m_model.lastError(); }
void AppModelShell::setLastError(std::optional<QString> text) { m_model.setLastError(std::move(text)); }
bool AppModelShell::autoRecord() const { return m_model.autoRecord(); }
void AppModelShell::setAutoRecord(bool on) { m_model.setAutoRecord(on); }
bool AppModelShell::isStartingRecording() const { return m_model.isStartingRecording(); }
bool AppModelShell::isProcessing() const { return m_model.isProcessing(); }

namespace {

// The same words as the page's progress line; none for a meeting not in work.
std::optional<QString> stepOf(const Meeting& meeting)
{
    // The meeting's own detail wins over the general text; a status other than these two gives
    // nullopt, which callers use to go on looking.
    if (meeting.status == MeetingStatus::transcribing)
        return meeting.statusDetail ? shownText(*meeting.statusDetail) : kavu::tr("Transcribiendo…");
    if (meeting.status == MeetingStatus::summarizing)
        return meeting.statusDetail ? shownText(*meeting.statusDetail) : kavu::tr("Generando resumen…");
    return std::nullopt;
}

} // namespace

std::optional<QString> AppModelShell::processingStep() const
{
    // The meeting under way, else the next one waiting in the queue, else
    // one in work before it reaches the queue.
    std::optional<QString> id = m_model.processingID();
    if (!id && !m_model.processingQueue().empty())
        id = m_model.processingQueue().front().id;
    // The id may name a meeting the store does not return, or one whose status is not in work yet.
    // Both cases fall through to m_otherWork instead of ending the search with nothing.
    if (const std::optional<Meeting> meeting = id ? m_model.store().meeting(*id) : std::nullopt)
        if (auto step = stepOf(*meeting))
            return step;
    return m_otherWork;
}

void AppModelShell::findOtherWork()
{
    // A start marks what a crash left in work as failed, so what is in work
    // now is this run's.
    m_otherWork.reset();
    // The assignment is the test: the loop stops at the first meeting with a step and keeps that
    // text. When none has one, the last assignment leaves m_otherWork empty.
    for (const Meeting& meeting : m_model.store().meetings())
        if ((m_otherWork = stepOf(meeting)))
            return;
}

std::optional<QString> AppModelShell::modelPreparationError() const
{
    // A later download (a reprocess fetches the model too) may have
    // brought the files the failed one could not.
    if (!m_model.modelPreparationError())
        return std::nullopt;
    const QString name = m_model.modelName();
    // Any name other than "base" or "small" is taken as largeTurbo, so an unknown name is checked
    // against that model's files.
    const WhisperModel chosen = name == QStringLiteral("base")    ? WhisperModel::base
                                : name == QStringLiteral("small") ? WhisperModel::small
                                                                  : WhisperModel::largeTurbo;
    if (chosen.isDownloaded())
        return std::nullopt;
    return m_model.modelPreparationError();
}
std::optional<QString> AppModelShell::summariesMissing() const { return m_model.missingCloudRoute(); }
std::optional<bool> AppModelShell::systemAudioHeard() const { return m_model.systemAudioHeard(); }
bool AppModelShell::hasMeetings() const { return !m_model.store().meetings().empty(); }
bool AppModelShell::calendarEnabled() const { return m_model.calendar().isEnabled(); }
bool AppModelShell::calendarAuthorized() const { return m_model.calendar().isAuthorized(); }

Access AppModelShell::calendarAccess() const
{
    // The namespace is spelled out because the plain name would find this member function, which
    // takes no argument.
    return kavu::calendarAccess(m_model);
}

Access AppModelShell::microphoneAccess() const
{
    return DesktopPermissions::microphoneStatus(m_model.audioServer());
}

void AppModelShell::startRecording(const QString& appName, bool automatic)
{
    // Failures reach the user through the model's notice; the id is not needed here.
    [](AppModel& model, QString appName, bool automatic) -> QCoro::Task<void> {
        // The lambda captures nothing on purpose: the closure is gone at the end of this
        // statement, while the coroutine may still be suspended. Its parameters live in the
        // coroutine's frame, so the name is taken by value; the model is only referenced and must
        // outlive the task.
        co_await model.startRecording(std::move(appName), automatic);
    }(m_model, appName, automatic);
}

void AppModelShell::stopRecording()
{
    m_model.stopRecording();
}

void AppModelShell::verifySystemAudio(std::function<void()> done)
{
    [](AppModel& model, std::function<void()> done) -> QCoro::Task<void> {
        co_await model.verifySystemAudio();
        // Runs only after the await has finished, and an empty callback is allowed. The coroutine
        // does not touch this shell object, so it does not depend on the shell's lifetime.
        if (done)
            done();
    }(m_model, std::move(done));
}

void AppModelShell::setCalendarEnabled(bool on, std::function<void()> done)
{
    [](AppModel& model, bool on, std::function<void()> done) -> QCoro::Task<void> {
        co_await model.setCalendarEnabled(on);
        if (done)
            done();
    }(m_model, on, std::move(done));
}

void ShellQuitControl::setAllowsQuit(bool allows)
{
    // The flag is static and shared: AppDelegate::shouldTerminate() reads it, so it has to be set
    // before the quit request it should let through.
    AppDelegate::allowsQuit = allows;
}

void ShellQuitControl::terminate()
{
    if (m_terminate)
        m_terminate();
}

void ShellLibraryShowRequests::show(const LibraryShowRequest& request)
{
    // The request is stored before it is posted, the same order as in the delegate's notification
    // path, but the window is not opened here.
    LibraryWindow::pendingShow = LibraryWindow::ShowRequest{request.seriesKey, request.meetingID, request.openTask};
    LibraryWindow::shared().postShowRequest();
}

void ShellUpdater::start(AppModel& model)
{
    // The updater gets a function rather than a value, so each call reads the busy state of that
    // moment. It holds the model by reference, which must therefore outlive its use.
    Updates::shared().start(&model, [&model] { return model.isBusyForUpdate(); });
}

} // namespace kavu
