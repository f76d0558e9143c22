/*
 * Checks how MeetingTranscription turns a meeting's microphone and system tracks into a stored
 * transcript, taking parked live text where it is usable and a Whisper pass where it is not. Tests
 * first write meetings with recorded(), then call start(), which loads the store and wires the
 * object to fakes, and then run(), which drives one transcribe call to its end. The fakes read
 * their behaviour from fixture fields and count their calls there, so a test can tell which steps
 * were skipped. Results are read back from the store, the telemetry and the list of status texts.
 */
#include "model/MeetingTranscription.h"

#include "StoreFixture.h"
#include "foundation/AppLanguage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPromise>

#include <qcorofuture.h>
#include <qcorotimer.h>

#include <gtest/gtest.h>

using namespace kavu;
using namespace kavu::test;
using namespace std::chrono_literals;

namespace {

// One segment of one second: said("buenas", 2) covers 2 to 3.
std::vector<WhisperSegment> said(const char* text, double start = 0)
{
    return {WhisperSegment{start, start + 1, QString::fromUtf8(text), {}}};
}

// Answers per track file name; throws for the names in `failing`.
class FakeChannel final : public ChannelTranscriber {
public:
    explicit FakeChannel(WhisperModel model) : m_model(model) {}
    WhisperModel model() const override { return m_model; }
    QCoro::Task<std::vector<WhisperSegment>> transcribe(QString path, QString language, QString vocabulary) override
    {
        // Noted before the wait and before a possible failure, so a track that fails still shows
        // up in calls.
        calls << QFileInfo(path).fileName();
        vocabularies << vocabulary;
        co_await QCoro::sleepFor(1ms);
        // The two texts go to different places: the first ends in the meeting's status detail, the
        // second is the message of the telemetry error.
        if (failing.contains(QFileInfo(path).fileName()))
            throw TranscriptionFailure(QStringLiteral("falló ") + QFileInfo(path).fileName(),
                                       QStringLiteral("whisperFailed(") + QFileInfo(path).fileName() + u')');
        // Both tracks answer with a segment at the same time, 5 to 6, and differ only in the word.
        co_return said(QFileInfo(path).fileName() == QStringLiteral("mic.wav") ? "hola" : "buenas", 5);
    }
    QStringList calls;
    QStringList vocabularies;
    // Filled by the load fake when the channel is made; a later change to the fixture's own list
    // does not reach this copy.
    QStringList failing;

private:
    WhisperModel m_model;
};

// A future that is already finished, so live text is there without a wait. An empty result stands
// for a track whose live text cannot be used.
QFuture<MeetingTranscription::LiveResult> ready(MeetingTranscription::LiveResult result)
{
    return QtFuture::makeReadyValueFuture(std::move(result));
}

class MeetingTranscriptionTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        AppLanguage::setCurrent(AppLanguage::spanish);
    }

    // Writes a meeting that waits for transcription, with only the track files asked for. The
    // fakes look at file names and not at contents, so touched files are enough. The meeting is
    // returned so that a test can change it and write it again before start().
    Meeting recorded(const QString& id, bool mic = true, bool system = true)
    {
        Meeting m = makeMeeting(id, clock.now().addSecs(-3600));
        m.status = MeetingStatus::transcribing;
        write(m);
        if (mic)
            touch(id, QStringLiteral("mic.wav"));
        if (system)
            touch(id, QStringLiteral("system.wav"));
        return m;
    }

    // Call this after the meetings are written, because the store is loaded here, and before
    // run(), which needs the object built at the end.
    void start()
    {
        load();
        // Only details that are present are noted. Clearing the detail at the end of a run leaves
        // no entry, so the lists the tests expect end with the text of the last step. The texts of
        // all meetings share one list.
        QObject::connect(store.get(), &MeetingStore::meetingsChanged, [this] {
            for (const Meeting& m : store->meetings())
                if (m.statusDetail && (details.isEmpty() || details.back() != *m.statusDetail))
                    details << *m.statusDetail;
        });
        MeetingTranscription::Hooks hooks;
        // Live text can be taken once. The entry leaves the map with the first call, and a second
        // run of the same meeting finds none and has to use Whisper.
        hooks.takeLive = [this](const QString& id) -> std::optional<MeetingTranscription::ParkedLive> {
            const auto found = parked.find(id);
            if (found == parked.end())
                return std::nullopt;
            // Copied out first, because erasing the entry ends the life of what the iterator
            // points to.
            auto session = found->second;
            parked.erase(found);
            return session;
        };
        hooks.preferences = [this] { return preferences; };
        hooks.invitedOthers = [](const CalendarEvent& event) { return static_cast<int>(event.invitees.size()); };
        hooks.setDownloadProgress = [this](std::optional<double> value) {
            progress.push_back(value);
        };
        hooks.afterTranscript = [this](const Diarization&, const QString& id) { after << id; };
        MeetingTranscription::Parts parts;
        // Counted so that a test can prove the model was not even looked for.
        parts.isDownloaded = [this](WhisperModel) {
            ++modelChecks;
            return downloaded;
        };
        // The coroutines copy the fixture pointer before they suspend: the
        // lambda holding it may be gone when they resume.
        parts.download = [this](WhisperModel, std::function<void(double)> report) -> QCoro::Task<void> {
            auto* self = this;
            // Reported before the first suspension; the progress test expects this value at the
            // front.
            report(0.5);
            // The local copy of the shared pointer keeps the promise alive while the coroutine
            // waits on it.
            if (const auto held = self->heldDownload)
                co_await held->future();
            else
                co_await QCoro::sleepFor(5ms);
            // Raised before the error is thrown, so failed downloads count as ended too; the
            // quitting test waits for this.
            ++self->downloadsEnded;
            // A value still on its way when the download returns.
            report(0.9);
            if (self->downloadError)
                throw TranscriptionFailure(*self->downloadError, QStringLiteral("download"));
            // Reached only on success, so after a failure the next run finds the model still
            // missing.
            self->downloaded = true;
        };
        parts.load = [this](WhisperModel model) -> QCoro::Task<std::shared_ptr<ChannelTranscriber>> {
            auto* self = this;
            co_await QCoro::sleepFor(1ms);
            ++self->loads;
            auto made = std::make_shared<FakeChannel>(model);
            // The list is copied at load time. A transcriber that stays cached keeps its old list,
            // so a test that changes failing must call release() first.
            made->failing = self->failing;
            self->channel = made;
            co_return made;
        };
        // Throws on each call. The transcription is expected to go on without a diarizer and to
        // ask for one again in the next run.
        parts.makeDiarizer = [this]() -> std::shared_ptr<Diarizer> {
            ++diarizerMakes;
            throw TranscriptionFailure(QStringLiteral("sin modelos de voces"), QStringLiteral("no models"));
        };
        // Finds no voices and only notes the invited count it was given: empty for a meeting
        // without a calendar event, a number for one with an event.
        parts.diarize = [this](QString, Diarizer*, std::optional<int> invited) -> QCoro::Task<Diarization> {
            invitedSeen.push_back(invited);
            co_return Diarization::empty();
        };
        transcription = std::make_unique<MeetingTranscription>(*store, telemetry, hooks, parts);
    }

    bool run(const QString& id)
    {
        const bool result = QCoro::waitFor(transcription->transcribe(id));
        // One more turn of the event loop, for what the run posted just before it ended.
        QCoreApplication::processEvents();
        return result;
    }

    std::map<QString, MeetingTranscription::ParkedLive> parked;
    // The name and the word list become the vocabulary "Ana, Kavu." that the channel receives.
    MeetingTranscription::Preferences preferences{QStringLiteral("base"), QStringLiteral("es"), QStringLiteral("Ana"),
                                                  {QStringLiteral("Kavu")}};
    std::unique_ptr<MeetingTranscription> transcription;
    std::shared_ptr<FakeChannel> channel;
    QStringList failing;
    QStringList details;
    QStringList after;
    // An empty entry means the progress was taken off the screen.
    std::vector<std::optional<double>> progress;
    std::vector<std::optional<int>> invitedSeen;
    std::optional<QString> downloadError;
    // When set, downloads end only once the test finishes it.
    std::shared_ptr<QPromise<void>> heldDownload;
    int downloadsEnded = 0;
    bool downloaded = true;
    int modelChecks = 0;
    int loads = 0;
    int diarizerMakes = 0;
};

} // namespace

TEST_F(MeetingTranscriptionTest, UsableLiveTextOnBothTracksNeedsNoModel)
{
    recorded(QStringLiteral("m"));
    // The first function gives the microphone's live text, the second the system track's.
    parked[QStringLiteral("m")] = {[] { return ready(said("hola")); }, [] { return ready(said("buenas", 2)); }};
    start();
    EXPECT_TRUE(run(QStringLiteral("m")));
    // With text for both tracks, the model is neither looked for nor loaded, and the status goes
    // straight from finishing the live text to telling the voices apart.
    EXPECT_EQ(modelChecks, 0);
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(details, (QStringList{QStringLiteral("Terminando la transcripción en vivo…"),
                                    QStringLiteral("Distinguiendo a los demás participantes…")}));
    const Meeting m = *store->meeting(QStringLiteral("m"));
    EXPECT_EQ(m.status, MeetingStatus::summarizing);
    EXPECT_EQ(m.statusDetail, std::nullopt);
    ASSERT_EQ(m.transcript.size(), 2u);
    EXPECT_EQ(after, QStringList{QStringLiteral("m")});
    // A second run has no live text left.
    EXPECT_TRUE(run(QStringLiteral("m")));
    // The first run used up the parked text, so this one had to load the model.
    EXPECT_EQ(loads, 1);
}

TEST_F(MeetingTranscriptionTest, LiveTextThatFailedToFinishGoesThroughWhisper)
{
    recorded(QStringLiteral("m"));
    parked[QStringLiteral("m")] = {[] { return ready(said("en vivo")); },
                                   [] {
                                       // A finished future that holds an exception instead of a
                                       // result. The exception has to be set before finish(),
                                       // since a finished promise takes nothing more.
                                       QPromise<MeetingTranscription::LiveResult> broken;
                                       broken.start();
                                       broken.setException(std::make_exception_ptr(std::runtime_error("roto")));
                                       broken.finish();
                                       return broken.future();
                                   }};
    start();
    EXPECT_TRUE(run(QStringLiteral("m")));
    EXPECT_EQ(loads, 1);
    ASSERT_TRUE(channel);
    // The microphone's live text was good and is kept, so Whisper gets only the system track.
    EXPECT_EQ(channel->calls, QStringList{QStringLiteral("system.wav")});
    EXPECT_EQ(channel->vocabularies, QStringList{QStringLiteral("Ana, Kavu.")});
    EXPECT_EQ(details, (QStringList{QStringLiteral("Terminando la transcripción en vivo…"),
                                    QStringLiteral("Transcribiendo a los demás participantes…"),
                                    QStringLiteral("Distinguiendo a los demás participantes…")}));
}

TEST_F(MeetingTranscriptionTest, DownloadProgressInOrderAndNoneAfterItReturned)
{
    recorded(QStringLiteral("m"));
    downloaded = false;
    start();
    EXPECT_TRUE(run(QStringLiteral("m")));
    // These turns give a late 0.9 the chance to arrive. Without them its absence would prove
    // little, as it might still be queued.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0.5);
    // The fake reports 0.9 just before it returns. Let through, it would land after the empty
    // value and leave a progress bar with no download behind it.
    EXPECT_EQ(progress.back(), std::nullopt);
    EXPECT_TRUE(std::ranges::find(progress, std::optional<double>(0.9)) == progress.end());
    EXPECT_EQ(details, (QStringList{QStringLiteral("Preparando la transcripción (se descarga una sola vez)…"),
                                    QStringLiteral("Transcribiendo tu voz…"),
                                    QStringLiteral("Transcribiendo a los demás participantes…"),
                                    QStringLiteral("Distinguiendo a los demás participantes…")}));
}

// Quitting during a download: the run waiting for it ends with the
// transcription, and the download's late failure touches nothing.
TEST_F(MeetingTranscriptionTest, ARunWaitingForItsDownloadEndsWithTheTranscription)
{
    recorded(QStringLiteral("m"));
    downloaded = false;
    downloadError = QStringLiteral("Sin conexión");
    heldDownload = std::make_shared<QPromise<void>>();
    heldDownload->start();
    start();
    // Runs up to the held download and suspends there, which the next check confirms.
    auto running = transcription->transcribe(QStringLiteral("m"));
    ASSERT_FALSE(running.isReady());
    // Destroying the object must complete the waiting task with false, and do so at once: the
    // check that follows gives the event loop no turn.
    transcription.reset();
    ASSERT_TRUE(running.isReady());
    EXPECT_FALSE(QCoro::waitFor(std::move(running)));

    // The download ends only now, with an error and with its transcription gone. The fake itself
    // uses only the fixture, which is still alive.
    heldDownload->finish();
    // The limit of 30 seconds keeps the test from hanging if the download never resumes.
    QDeadlineTimer deadline(30000);
    while (downloadsEnded == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(downloadsEnded, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(loads, 0);
    EXPECT_TRUE(telemetry.errors.empty());
    const Meeting m = *store->meeting(QStringLiteral("m"));
    // Status and detail stay as they were at the moment of quitting; the late error must not turn
    // the meeting into a failed one.
    EXPECT_EQ(m.status, MeetingStatus::transcribing);
    EXPECT_EQ(m.statusDetail, QStringLiteral("Preparando la transcripción (se descarga una sola vez)…"));
}

TEST_F(MeetingTranscriptionTest, DownloadFailureWithAndWithoutLiveText)
{
    recorded(QStringLiteral("none"));
    recorded(QStringLiteral("some"));
    // The microphone has no usable live text and the system track has some, so only the microphone
    // needs the model that cannot be fetched.
    parked[QStringLiteral("some")] = {[] { return ready(std::nullopt); }, [] { return ready(said("buenas")); }};
    downloaded = false;
    downloadError = QStringLiteral("Sin conexión");
    start();

    EXPECT_FALSE(run(QStringLiteral("none")));
    Meeting m = *store->meeting(QStringLiteral("none"));
    EXPECT_EQ(m.status, MeetingStatus::failed);
    EXPECT_EQ(m.statusDetail, QStringLiteral("Transcripción: Sin conexión"));
    EXPECT_EQ(progress.back(), std::nullopt);
    ASSERT_EQ(telemetry.errors.size(), 1u);
    EXPECT_EQ(telemetry.errors[0].message, QStringLiteral("download"));

    // One track with text is enough: the run succeeds, and the meeting records which channel is
    // missing.
    EXPECT_TRUE(run(QStringLiteral("some")));
    m = *store->meeting(QStringLiteral("some"));
    EXPECT_EQ(m.status, MeetingStatus::summarizing);
    EXPECT_EQ(m.incompleteChannel, QStringLiteral("mic"));
    ASSERT_EQ(m.transcript.size(), 1u);
    EXPECT_EQ(telemetry.errors.back().message, QStringLiteral("Channel failed: mic"));
}

TEST_F(MeetingTranscriptionTest, ChannelFailuresOnATable)
{
    struct Case {
        QStringList failing;
        bool succeeds;
        std::optional<QString> incomplete;
        QString detail;
    };
    // One failed track leaves a transcript marked incomplete. With both failed the meeting fails,
    // and the error shown is that of the system track, not the microphone's.
    const std::vector<Case> cases = {
        {{QStringLiteral("mic.wav")}, true, QStringLiteral("mic"), {}},
        {{QStringLiteral("system.wav")}, true, QStringLiteral("system"), {}},
        {{QStringLiteral("mic.wav"), QStringLiteral("system.wav")}, false, std::nullopt,
         QStringLiteral("Transcripción: falló system.wav")},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        recorded(QStringLiteral("m%1").arg(i));
    start();
    int n = 0;
    for (const Case& c : cases) {
        const QString id = QStringLiteral("m%1").arg(n++);
        // Drops the cached transcriber so that the next run loads a new one with this case's
        // failing list. Otherwise the list of the first case would stay in force.
        transcription->release();
        failing = c.failing;
        // Each case expects exactly one error, so those of the case before are dropped.
        telemetry.errors.clear();
        EXPECT_EQ(run(id), c.succeeds) << id.toStdString();
        const Meeting m = *store->meeting(id);
        EXPECT_EQ(m.incompleteChannel, c.incomplete) << id.toStdString();
        if (c.succeeds) {
            ASSERT_EQ(telemetry.errors.size(), 1u);
            EXPECT_EQ(telemetry.errors[0].message, QStringLiteral("Channel failed: ") + *c.incomplete);
        } else {
            EXPECT_EQ(m.statusDetail, c.detail);
            EXPECT_EQ(m.status, MeetingStatus::failed);
            ASSERT_EQ(telemetry.errors.size(), 1u);
            EXPECT_EQ(telemetry.errors[0].message, QStringLiteral("whisperFailed(system.wav)"));
        }
    }
}

TEST_F(MeetingTranscriptionTest, NoTracksAndAnImportedMeeting)
{
    recorded(QStringLiteral("empty"), false, false);
    Meeting imported = recorded(QStringLiteral("imported"), false, true);
    imported.importedAt = clock.now();
    // Written a second time, over the copy recorded() saved, so that the store loads it with the
    // import time.
    write(imported);
    start();
    EXPECT_TRUE(run(QStringLiteral("empty")));
    EXPECT_TRUE(store->meeting(QStringLiteral("empty"))->transcript.empty());
    EXPECT_EQ(store->meeting(QStringLiteral("empty"))->status, MeetingStatus::summarizing);
    // The model is loaded even with no track to transcribe, but the channel gets no call.
    EXPECT_EQ(loads, 1);
    ASSERT_TRUE(channel);
    EXPECT_TRUE(channel->calls.isEmpty());

    // Drops the texts of the empty meeting, so that the list below belongs to the imported one
    // alone.
    details.clear();
    EXPECT_TRUE(run(QStringLiteral("imported")));
    // An import has no "others": the system track is announced as the recording and its voices as
    // the voices. The microphone step is announced although there is no such file.
    EXPECT_EQ(details, (QStringList{QStringLiteral("Transcribiendo tu voz…"), QStringLiteral("Transcribiendo la grabación…"),
                                    QStringLiteral("Distinguiendo las voces…")}));
}

TEST_F(MeetingTranscriptionTest, ADeletedMeetingWritesNothingAndSucceeds)
{
    recorded(QStringLiteral("gone"));
    start();
    // Removed after the load, so the run meets an id the store knew a moment ago. That counts as
    // success and must not bring the meeting back.
    store->remove(QStringLiteral("gone"));
    ASSERT_FALSE(store->meeting(QStringLiteral("gone")));
    EXPECT_TRUE(run(QStringLiteral("gone")));
    EXPECT_FALSE(store->meeting(QStringLiteral("gone")));
    EXPECT_TRUE(channel->calls.isEmpty());
}

TEST_F(MeetingTranscriptionTest, CachedTranscriberFollowsTheModelAndTheDiarizerIsTriedAgain)
{
    recorded(QStringLiteral("a"));
    Meeting b = recorded(QStringLiteral("b"));
    b.calendarEvent = event(QStringLiteral("Semanal"));
    write(b);
    start();
    EXPECT_TRUE(run(QStringLiteral("a")));
    EXPECT_TRUE(run(QStringLiteral("a")));
    EXPECT_EQ(loads, 1);
    // The preferences are read through a hook, so the change counts from the next run. The cached
    // transcriber is for another model and has to be replaced, which makes the second load.
    preferences.modelName = QStringLiteral("small");
    EXPECT_TRUE(run(QStringLiteral("b")));
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(transcription->transcriber()->model(), WhisperModel(WhisperModel::small));
    // The diarizer failed each time and was tried again each time.
    EXPECT_EQ(diarizerMakes, 3);
    // Two runs of "a", which has no calendar event, then one of "b", whose event has no invitees:
    // no event gives an empty value, not 0.
    EXPECT_EQ(invitedSeen, (std::vector<std::optional<int>>{std::nullopt, std::nullopt, 0}));
    transcription->release();
    EXPECT_FALSE(transcription->transcriber());
}
