/*
 * Turns a meeting's recorded tracks into one transcript with speakers. A run first takes any live
 * text, and only when a channel lacks it does it download and load a Whisper model and transcribe
 * that channel's file. The system track is then split by voice, both channels are merged and the
 * result is stored for the summary. The loaded model and the diarizer are cached between runs
 * until released. Each wait may outlast this object, so a run checks that it is still there before
 * touching members again.
 */
#include "model/MeetingTranscription.h"

#include "foundation/AppLanguage.h"
#include "foundation/Log.h"
#include "model/LanguageDetector.h"
#include "model/TranscriptionRules.h"
#include "records/MeetingStore.h"
#include "speakers/SpeakerDiarization.h"
#include "transcription/TranscriptMerger.h"
#include "transcription/WhisperTranscriber.h"

#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QThreadPool>

#include <qcorofuture.h>

#include <coroutine>
#include <utility>

namespace kavu {

// A download a run waits for. The run is resumed directly, never through a
// queued call, so the transcription can end it while it still exists.
struct MeetingTranscription::DownloadWait {
    // Empty until a run really suspends; a download that ends earlier only sets `done`, and
    // await_ready then lets the run continue without suspending.
    std::coroutine_handle<> waiter;
    std::exception_ptr error;
    bool done = false;

    bool await_ready() const { return done; }
    void await_suspend(std::coroutine_handle<> run) { waiter = run; }
    void await_resume() const
    {
        // Runs inside the waiting coroutine, so a download's failure surfaces there as if thrown
        // by the co_await itself.
        if (error)
            std::rethrow_exception(error);
    }
    void end(std::exception_ptr failure = {})
    {
        // The first end wins. When the destructor has ended the wait, the download's own end,
        // arriving later, changes nothing.
        if (done)
            return;
        done = true;
        error = std::move(failure);
        // The handle is cleared before resuming, because the resumed run executes inside this call
        // and must not be resumed a second time.
        if (auto run = std::exchange(waiter, nullptr))
            run.resume();
    }
};

namespace {

// The technical form that goes to telemetry; the user sees errorDescription instead.
QString describe(const TranscriptionError& error)
{
    switch (error.kind) {
    case TranscriptionError::Kind::modelLoadFailed:
        return QStringLiteral("modelLoadFailed(\"%1\")").arg(error.fileName);
    case TranscriptionError::Kind::whisperFailed:
        return QStringLiteral("whisperFailed(%1)").arg(error.code);
    case TranscriptionError::Kind::unreadableTrack:
        return QStringLiteral("unreadableTrack(\"%1\")").arg(error.detail);
    }
    return {};
}

// Joins the user's message and the technical description in the one exception type that transcribe
// catches.
TranscriptionFailure failureOf(const TranscriptionError& error)
{
    return TranscriptionFailure(error.errorDescription(), describe(error));
}

// Adapts the Whisper transcriber, which returns errors as values, to an interface that throws
// them.
class WhisperChannel final : public ChannelTranscriber, public LanguageDetector {
public:
    explicit WhisperChannel(std::unique_ptr<WhisperTranscriber> whisper) : m_whisper(std::move(whisper)) {}
    WhisperModel model() const override { return m_whisper->model(); }
    QCoro::Task<std::vector<WhisperSegment>> transcribe(QString path, QString language, QString vocabulary) override
    {
        auto result = co_await m_whisper->transcribe(path, language, vocabulary);
        if (!result)
            throw failureOf(result.error());
        co_return std::move(*result);
    }
    QCoro::Task<std::optional<QString>> detectLanguage(std::vector<float> samples) override
    {
        // The transcriber's one worker thread runs this after the request
        // under way, so its context is never used by two threads at once.
        co_return co_await m_whisper->detectLanguage(std::move(samples));
    }

private:
    std::unique_ptr<WhisperTranscriber> m_whisper;
};

// A finished live transcriber's text; a failure to finish counts as none.
QCoro::Task<MeetingTranscription::LiveResult> finished(QFuture<MeetingTranscription::LiveResult> future)
{
    // An empty result makes transcribe treat the channel as having no live text, so it falls back
    // to the recorded file.
    try {
        co_return co_await future;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Carries a download's end to its wait; a wait already ended keeps nothing.
QCoro::Task<void> deliver(QCoro::Task<void> download, std::shared_ptr<MeetingTranscription::DownloadWait> wait)
{
    // The failure is carried over to the wait instead of leaving this task, which no one awaits.
    std::exception_ptr failure;
    try {
        co_await download;
    } catch (...) {
        failure = std::current_exception();
    }
    wait->end(std::move(failure));
}

} // namespace

// m_utf8 is built from the member m_description, since the parameter has been moved from by then;
// m_description must therefore be declared before m_utf8.
TranscriptionFailure::TranscriptionFailure(QString message, QString description)
    : m_message(std::move(message)), m_description(std::move(description)), m_utf8(m_description.toUtf8())
{
}

MeetingTranscription::MeetingTranscription(MeetingStore& store, TelemetrySink& telemetry, Hooks hooks, Parts parts,
                                           QObject* parent)
    : QObject(parent), m_store(store), m_telemetry(telemetry), m_hooks(std::move(hooks)), m_parts(std::move(parts))
{
    // Each part left empty gets its real implementation, so a caller can replace one step and keep
    // the others. The defaults turn error values into TranscriptionFailure, the only type that
    // transcribe handles.
    if (!m_parts.isDownloaded)
        m_parts.isDownloaded = [](WhisperModel model) { return model.isDownloaded(); };
    if (!m_parts.download)
        m_parts.download = [](WhisperModel model, std::function<void(double)> progress) -> QCoro::Task<void> {
            const DownloadResult result = co_await model.ensureDownloaded(progress);
            if (!result)
                throw TranscriptionFailure(result.error().message,
                                           QStringLiteral("download(%1)").arg(result.error().message));
        };
    if (!m_parts.load)
        m_parts.load = [](WhisperModel model) { return MeetingTranscription::loadWhisper(model); };
    if (!m_parts.makeDiarizer)
        m_parts.makeDiarizer = [] {
            auto made = Diarizer::make(SpeakerDiarization::modelsURL());
            if (!made)
                throw TranscriptionFailure(made.error().message, made.error().message);
            return std::shared_ptr<Diarizer>(std::move(*made));
        };
    if (!m_parts.diarize)
        m_parts.diarize = [](QString path, Diarizer* diarizer, std::optional<int> invited) -> QCoro::Task<Diarization> {
            co_return co_await SpeakerDiarization::diarize(path, diarizer, invited);
        };
}

QCoro::Task<std::shared_ptr<ChannelTranscriber>> MeetingTranscription::loadWhisper(
    WhisperModel model, std::function<void(whisper_full_params&)> observer)
{
    // The model file is read off the main thread.
    auto promise = std::make_shared<QPromise<TranscriptionResult<std::unique_ptr<WhisperTranscriber>>>>();
    auto future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, model] {
        promise->emplaceResult(WhisperTranscriber::create(model));
        promise->finish();
    });
    // takeResult moves the result out, which is needed because it holds a unique_ptr.
    auto result = co_await qCoro(future).takeResult();
    if (!result)
        throw failureOf(result.error());
    if (observer)
        (*result)->setParamsObserver(std::move(observer));
    co_return std::make_shared<WhisperChannel>(std::move(*result));
}

MeetingTranscription::~MeetingTranscription()
{
    // Set before any run is resumed below. The runs' QPointers are still valid at this point,
    // since QObject clears them only in its own destructor, so this flag is what tells a resumed
    // run to stop.
    m_ending = true;
    // The list is emptied first, so nothing a resumed run does can disturb the loop.
    for (const auto& weak : std::exchange(m_downloadWaits, {}))
        if (const auto wait = weak.lock())
            wait->end();
}

// Waits for a download in a way the destructor can cut short. The list holds weak pointers: the
// run and the delivery own the wait, and entries whose owners are gone are swept out at each new
// download.
QCoro::Task<void> MeetingTranscription::awaitDownload(WhisperModel model, std::function<void(double)> progress)
{
    auto wait = std::make_shared<DownloadWait>();
    std::erase_if(m_downloadWaits, [](const std::weak_ptr<DownloadWait>& each) { return each.expired(); });
    m_downloadWaits.push_back(wait);
    // The download runs on by itself; only the wait belongs to this run.
    auto delivering = deliver(m_parts.download(model, std::move(progress)), wait);
    co_await *wait;
}

// Drops the cached models. A run under way holds its own reference to the transcriber, so that one
// lives until the run ends; the next run loads again.
void MeetingTranscription::release()
{
    m_transcriber.reset();
    m_diarizer.reset();
}

// Applies the change to a fresh copy from the store, so edits made while a run waited are kept. A
// meeting deleted meanwhile is left alone. The change is called before this returns, so callers
// may capture by reference.
void MeetingTranscription::write(const QString& id, const std::function<void(Meeting&)>& change)
{
    auto meeting = m_store.meeting(id);
    if (!meeting)
        return;
    change(*meeting);
    m_store.save(*meeting);
}

// With `transcribing` false only the text changes. The later steps rely on the status having been
// set by an earlier call in the same run.
void MeetingTranscription::detail(const QString& id, const QString& text, bool transcribing)
{
    write(id, [&](Meeting& m) {
        if (transcribing)
            m.status = MeetingStatus::transcribing;
        m.statusDetail = text;
    });
}

// Ends a run as failed: the user gets the message, telemetry gets the description. It yields false
// so that callers can return its result directly.
QCoro::Task<bool> MeetingTranscription::fail(QString id, QString message, QString description)
{
    if (m_hooks.setDownloadProgress)
        m_hooks.setDownloadProgress(std::nullopt);
    m_telemetry.error(QStringLiteral("transcription"), description);
    write(id, [&](Meeting& m) {
        m.status = MeetingStatus::failed;
        m.statusDetail = kavu::tr("Transcripción: ") + message;
    });
    co_return false;
}

// Yields true once the transcript step is complete, and false when the run failed or this object
// went away. Exceptions other than TranscriptionFailure are not caught here.
QCoro::Task<bool> MeetingTranscription::transcribe(QString id)
{
    // What this awaits may finish after the model is gone (a download at
    // quit); from then on the run touches nothing of it.
    const QPointer<MeetingTranscription> alive(this);
    // The folder the meeting was loaded from; a gone one has no tracks.
    const std::optional<QString> folder = m_store.folderPath(id);
    const QString micPath = folder ? *folder + QStringLiteral("/mic.wav") : QString();
    const QString systemPath = folder ? *folder + QStringLiteral("/system.wav") : QString();

    LiveResult liveMic;
    LiveResult liveSystem;
    if (const auto parked = m_hooks.takeLive ? m_hooks.takeLive(id) : std::nullopt) {
        detail(id, kavu::tr("Terminando la transcripción en vivo…"), true);
        // Both finish at once; the mic's result is read first.
        QFuture<LiveResult> micFuture = parked->mic ? parked->mic() : QtFuture::makeReadyValueFuture(LiveResult{});
        QFuture<LiveResult> systemFuture =
            parked->system ? parked->system() : QtFuture::makeReadyValueFuture(LiveResult{});
        liveMic = co_await finished(micFuture);
        liveSystem = co_await finished(systemFuture);
        // One check is enough for both waits, because no member is touched between them.
        if (!alive)
            co_return false;
        liveMic = TranscriptionRules::usableLiveText(liveMic, [&] { return TranscriptionRules::duration(micPath); });
        liveSystem =
            TranscriptionRules::usableLiveText(liveSystem, [&] { return TranscriptionRules::duration(systemPath); });
    }

    const Preferences preferences = m_hooks.preferences ? m_hooks.preferences() : Preferences{};
    QSet<QString> failedChannels;
    std::optional<TranscriptionFailure> lastError;
    // The transcriber this run may use.
    std::shared_ptr<ChannelTranscriber> transcriber;

    // When both channels have usable live text, no model is downloaded or loaded at all.
    if (!liveMic || !liveSystem) {
        const WhisperModel model = TranscriptionRules::whisperModel(preferences.modelName);
        try {
            if (!m_parts.isDownloaded(model)) {
                detail(id, kavu::tr("Preparando la transcripción (se descarga una sola vez)…"), true);
                // Each download gets its own number. If this one is 5, the increment after it
                // makes the counter 6, and progress still queued with 5 is dropped instead of
                // bringing the progress display back.
                const quint64 generation = ++m_downloadGeneration;
                QPointer<MeetingTranscription> self(this);
                auto progress = [self, generation](double value) {
                    QMetaObject::invokeMethod(
                        self.data(),
                        [self, generation, value] {
                            // Progress that arrives after the download returned is dropped.
                            if (self && self->m_downloadGeneration == generation && self->m_hooks.setDownloadProgress)
                                self->m_hooks.setDownloadProgress(value);
                        },
                        Qt::QueuedConnection);
                };
                co_await awaitDownload(model, progress);
                // The destructor ends the wait without an error, so coming back does not prove
                // that the model was downloaded. `alive` is tested first, as m_ending cannot be
                // read once the object is gone.
                if (!alive || m_ending)
                    co_return false;
                ++m_downloadGeneration;
                if (m_hooks.setDownloadProgress)
                    m_hooks.setDownloadProgress(std::nullopt);
            }
            if (!m_transcriber || !(m_transcriber->model() == model)) {
                // The old model is let go before the new one loads, so this cache never keeps two.
                // If loading then fails, the cache stays empty and the next run tries again.
                m_transcriber.reset();
                auto loaded = co_await m_parts.load(model);
                if (!alive)
                    co_return false;
                m_transcriber = std::move(loaded);
            }
            // The run's own reference, which keeps the transcriber alive if release is called
            // during a wait.
            transcriber = m_transcriber;
        } catch (const TranscriptionFailure& error) {
            lastError = error;
        }
        // Handled outside the catch block, because a coroutine cannot co_await inside a handler
        // and the failure path below does.
        if (lastError) {
            if (!alive)
                co_return false;
            ++m_downloadGeneration;
            if (m_hooks.setDownloadProgress)
                m_hooks.setDownloadProgress(std::nullopt);
            // Channels without live text count as failed and get nothing,
            // even when a transcriber of another model is still cached.
            if (!liveMic)
                failedChannels.insert(QStringLiteral("mic"));
            if (!liveSystem)
                failedChannels.insert(QStringLiteral("system"));
        }
        // With one live channel the run goes on. If the mic has live text and the download failed,
        // "system" is marked as failed and the transcript is made from the mic alone.
        if (lastError && !liveMic && !liveSystem)
            co_return co_await fail(id, lastError->message(), lastError->description());
    }

    const QString vocabulary = TranscriptionRules::vocabularyPrompt(preferences.userName, preferences.vocabularyTerms);
    const auto record = m_store.meeting(id);
    // Only picks the wording of the progress texts; a meeting no longer in the store counts as
    // recorded.
    const bool recorded = !record || !record->importedAt;

    // Captures by reference, so each call must be awaited at once within this coroutine, as both
    // calls below do.
    const auto runChannel = [&](const QString& path, const QString& name) -> QCoro::Task<std::vector<WhisperSegment>> {
        // A track that does not exist gives no segments but is not added to the failed channels,
        // so a meeting with a single track is not marked as incomplete.
        if (path.isEmpty() || !QFile::exists(path) || !transcriber || failedChannels.contains(name))
            co_return {};
        try {
            co_return co_await transcriber->transcribe(path, preferences.language, vocabulary);
        } catch (const TranscriptionFailure& error) {
            // The failure stays with this channel; the other one is still tried, and lastError
            // decides below whether anything was gained.
            failedChannels.insert(name);
            lastError = error;
        }
        co_return {};
    };

    std::vector<WhisperSegment> micSegments;
    if (liveMic) {
        micSegments = *liveMic;
    } else {
        detail(id, kavu::tr("Transcribiendo tu voz…"), true);
        micSegments = co_await runChannel(micPath, QStringLiteral("mic"));
        if (!alive)
            co_return false;
    }
    std::vector<WhisperSegment> systemSegments;
    if (liveSystem) {
        systemSegments = *liveSystem;
    } else {
        // The status is already transcribing here: either the mic step or the live step above has
        // set it.
        detail(id, recorded ? kavu::tr("Transcribiendo a los demás participantes…") : kavu::tr("Transcribiendo la grabación…"), false);
        systemSegments = co_await runChannel(systemPath, QStringLiteral("system"));
        if (!alive)
            co_return false;
    }

    // Fails only if an error left both channels empty. Two silent tracks without an error go on
    // and store whatever the merge makes of no segments.
    if (lastError && micSegments.empty() && systemSegments.empty())
        co_return co_await fail(id, lastError->message(), lastError->description());

    Diarization diarization = Diarization::empty();
    // Without system segments there are no voices to tell apart, so the empty diarization is
    // merged.
    if (!systemSegments.empty()) {
        detail(id, recorded ? kavu::tr("Distinguiendo a los demás participantes…") : kavu::tr("Distinguiendo las voces…"), false);
        if (!m_diarizer) {
            try {
                m_diarizer = m_parts.makeDiarizer();
            } catch (const TranscriptionFailure& error) {
                // A missing diarizer does not end the run: diarize is called with a null pointer,
                // and the next run tries to make one again.
                logWarning(error.message());
            }
        }
        std::optional<int> invited;
        // Read again because the calendar event may have changed during the transcription; without
        // an event or a hook no number is passed.
        if (const auto now = m_store.meeting(id); now && now->calendarEvent && m_hooks.invitedOthers)
            invited = m_hooks.invitedOthers(*now->calendarEvent);
        diarization = co_await m_parts.diarize(systemPath, m_diarizer.get(), invited);
        if (!alive)
            co_return false;
    }

    std::optional<QString> incomplete;
    // At most one channel can have failed here, since two failures leave both empty and end the
    // run above. With none, the empty value clears a mark left by an earlier run.
    if (failedChannels.size() == 1) {
        incomplete = *failedChannels.begin();
        m_telemetry.error(QStringLiteral("transcription"), QStringLiteral("Channel failed: ") + *incomplete);
    }
    const auto transcript = TranscriptMerger::merge(micSegments, systemSegments, diarization.turns);
    write(id, [&](Meeting& m) {
        m.transcript = transcript;
        // Hands the meeting on to the summary stage; transcript, status and mark are saved
        // together in one write.
        m.status = MeetingStatus::summarizing;
        m.statusDetail.reset();
        m.incompleteChannel = incomplete;
    });
    // Called after the transcript is stored, so the hook finds it when it reads the meeting.
    if (m_hooks.afterTranscript)
        m_hooks.afterTranscript(diarization, id);
    co_return true;
}

} // namespace kavu
