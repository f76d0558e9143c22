// A stopped meeting through the real parts: whisper.cpp on a generated
// random-weight model with the voice-activity model fetched from a loopback
// server, the diarizer, the merge, and the cloud summary and to-do passes
// against a loopback server in the Messages API's shape. Random weights
// write junk words, so only the structure is checked.
#include "model/Processing.h"

#include "StoreFixture.h"
#include "foundation/AppLanguage.h"
#include "modelgen/WhisperModelWriter.h"
#include "models/ModelServer.h"
#include "records/ActionItem.h"
#include "speakers/SpeechFixtures.h"
#include "summaries/CloudReplies.h"
#include "summaries/FakeCloudCredentials.h"
#include "summaries/LoopbackCloud.h"
#include "summaries/FakeHttpServer.h"
#include "support/TestAssets.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>
#include <whisper.h>

using namespace kavu;
using namespace kavu::test;

namespace {

const QString minutes = QStringLiteral("## Resumen\nSe habló del informe.\n\n## Decisiones\n- Ninguna\n\n"
                                       "## Tareas\n- [ ] Enviar el informe — Ana");

// Two tracks on one time axis: the user speaks first on the microphone, then
// two other voices one after the other on the system track.
struct Tracks {
    std::vector<float> mic;
    std::vector<float> system;
    double micEnd = 0;     // the user's speech ends here
    double systemStart = 0; // the others' speech starts here
    double length = 0;
};

std::optional<Tracks> makeTracks(const QString& folder)
{
    const auto mine = speech::say(folder, speech::voices()[0], QStringLiteral("I will send the report on Monday."));
    const auto first = speech::say(folder, speech::voices()[1], QStringLiteral("Good, the budget looks fine to me."));
    const auto second = speech::say(folder, speech::voices()[2], QStringLiteral("Then we meet again next week."));
    if (!mine || !first || !second)
        return std::nullopt;
    Tracks t;
    const size_t rate = 16000;
    const size_t micStart = rate / 2;
    const size_t otherStart = micStart + mine->size() + rate / 2;
    const size_t secondStart = otherStart + first->size() + rate * 6 / 10;
    const size_t total = secondStart + second->size() + rate / 2;
    t.mic.assign(total, 0.0f);
    t.system.assign(total, 0.0f);
    std::ranges::copy(*mine, t.mic.begin() + static_cast<std::ptrdiff_t>(micStart));
    std::ranges::copy(*first, t.system.begin() + static_cast<std::ptrdiff_t>(otherStart));
    std::ranges::copy(*second, t.system.begin() + static_cast<std::ptrdiff_t>(secondStart));
    t.micEnd = double(micStart + mine->size()) / rate;
    t.systemStart = double(otherStart) / rate;
    t.length = double(total) / rate;
    return t;
}

QString systemText(const RecordedRequest& request)
{
    const QJsonValue system = QJsonDocument::fromJson(request.body).object()[QStringLiteral("system")];
    return system.isString() ? system.toString() : system.toArray()[0].toObject()[QStringLiteral("text")].toString();
}

// Answers each request of a cloud summary and of the to-do passes by its
// instructions.
ScriptedResponse cloudAnswer(const RecordedRequest& request)
{
    const QString system = systemText(request);
    auto reply = [](const QString& text) { return ScriptedResponse(200, cloudReply(text, QStringLiteral("end_turn"), 50, 10)); };
    if (system.startsWith(QStringLiteral("Clasifica esta reunión")))
        return reply(QStringLiteral("general"));
    if (system.startsWith(QStringLiteral("Eres un asistente que toma notas")))
        return reply(QStringLiteral("- nota"));
    if (system.startsWith(QStringLiteral("Eres un asistente que escribe minutas"))
        || system.startsWith(QStringLiteral("Eres un revisor de minutas")))
        return reply(minutes);
    if (system.startsWith(QStringLiteral("Revisas que una minuta no deje fuera compromisos")))
        return reply(QStringLiteral("FALTANTES:\nninguno\nPOR_CONFIRMAR:\nninguno"));
    if (system.startsWith(QStringLiteral("For each numbered to-do")))
        return reply(QStringLiteral(R"(Here: {"items": [{"i": 0, "context": "Ana lo ofreció.", "at": 1}]})"));
    return reply(QStringLiteral(R"({"same": []})"));
}

class ProcessingEndToEndTest : public StoreFixture {
protected:
    static void SetUpTestSuite()
    {
        speechFolder = new QTemporaryDir;
        tracks = makeTracks(speechFolder->path());
    }
    static void TearDownTestSuite()
    {
        delete speechFolder;
        tracks.reset();
    }

    void SetUp() override
    {
        StoreFixture::SetUp();
        const auto vad = sileroVadModelPath();
        if (!vad)
            GTEST_SKIP() << "the real Silero voice-activity model is not in the test assets (scripts/setup fetches it)";
        ASSERT_TRUE(tracks) << "espeak-ng and sox could not make the speech";
        AppLanguage::setCurrent(AppLanguage::spanish);

        // The model file is in place; the voice-activity file comes from the
        // loopback server on the first run, as a download would bring it.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(WhisperModel(WhisperModel::base).fileURL()).path()));
        ASSERT_TRUE(modelgen::writeWhisperModel(WhisperModel(WhisperModel::base).fileURL().toStdString(),
                                                modelgen::WhisperModelSpec::tiny()));
        savedRepository = WhisperModel::repository();
        WhisperModel::setRepository({downloads.host(), QStringLiteral("owner")});
        QFile file(*vad);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        downloads.answer(WhisperModel::vadDownloadURL().path(), ModelAnswer(200, file.readAll(), {}, false, 4, 5));

        credentials = std::make_shared<FakeCloudCredentials>();
        credentials->key = QStringLiteral("sk-test");
        CloudCredentials::setShared(credentials);
        useCloudEndpoint(cloud.url(QStringLiteral("/v1/messages")));
        cloud.responder = cloudAnswer;
        configured = true;
    }
    void TearDown() override
    {
        processing.reset();
        if (configured) {
            WhisperModel::setRepository(savedRepository);
            CloudCredentials::setShared(nullptr);
            ClaudeClient::setOptions({});
        }
        StoreFixture::TearDown();
    }

    // A stopped recording waiting for its transcript, with both tracks.
    void recordedMeeting(const QString& id)
    {
        Meeting m = makeMeeting(id, clock.now().addSecs(-600));
        m.endedAt = m.startedAt.addMSecs(qint64(tracks->length * 1000));
        m.status = MeetingStatus::transcribing;
        write(m);
        ASSERT_TRUE(speech::writeWav(folder(id) + QStringLiteral("/mic.wav"), tracks->mic));
        ASSERT_TRUE(speech::writeWav(folder(id) + QStringLiteral("/system.wav"), tracks->system));
    }

    void start()
    {
        load();
        Processing::Hooks hooks;
        hooks.preferences = [] {
            Processing::Preferences p;
            p.modelName = QStringLiteral("base");
            p.language = QStringLiteral("en");
            p.userName = QStringLiteral("Ana");
            p.engine = SummaryEngine::claude;
            return p;
        };
        hooks.setDownloadProgress = [this](std::optional<double> value) { progress.push_back(value); };
        hooks.afterTranscript = [this](const Diarization& d, const QString&) { diarizations.push_back(d); };
        // The real whisper transcriber, with one decoder per fallback:
        // random weights fail every quality check, and five decoders each
        // make a run many times longer on a busy machine.
        Processing::Parts parts;
        parts.transcription.load = [](WhisperModel model) {
            return MeetingTranscription::loadWhisper(model, [](whisper_full_params& p) { p.greedy.best_of = 1; });
        };
        processing = std::make_unique<Processing>(*store, *tasks, *projects, *settings, telemetry, hooks, parts, clock);
    }

    // Runs the queue until it has drained, then until `done` holds.
    void process(const QString& id, bool summaryOnly, const std::function<bool()>& done = {})
    {
        QEventLoop loop;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&processing->queue(), &ProcessingQueue::drained, &loop, &QEventLoop::quit);
        guard.start(120000);
        processing->enqueue(id, summaryOnly);
        loop.exec();
        ASSERT_FALSE(processing->queue().isBusy()) << "the queue did not drain in time";
        for (int i = 0; done && !done() && i < 500; ++i) {
            QEventLoop pause;
            QTimer::singleShot(10, &pause, &QEventLoop::quit);
            pause.exec();
        }
    }

    static inline QTemporaryDir* speechFolder = nullptr;
    static inline std::optional<Tracks> tracks;
    bool configured = false;
    WhisperModel::Repository savedRepository;
    ModelServer downloads;
    FakeHttpServer cloud;
    std::shared_ptr<FakeCloudCredentials> credentials;
    std::unique_ptr<Processing> processing;
    std::vector<std::optional<double>> progress;
    std::vector<Diarization> diarizations;
};

} // namespace

TEST_F(ProcessingEndToEndTest, TwoTracksBecomeATranscriptMinutesAndToDos)
{
    recordedMeeting(QStringLiteral("m"));
    start();
    process(QStringLiteral("m"), false, [this] { return store->meeting(QStringLiteral("m"))->taskContexts.has_value(); });

    const Meeting done = *store->meeting(QStringLiteral("m"));
    EXPECT_EQ(done.status, MeetingStatus::done);
    EXPECT_EQ(done.statusDetail, std::nullopt);
    EXPECT_EQ(done.incompleteChannel, std::nullopt);

    // The voice-activity file was fetched once and the progress cleared.
    EXPECT_EQ(downloads.requests(WhisperModel::vadDownloadURL().path()), 1);
    EXPECT_TRUE(QFileInfo::exists(WhisperModel::vadFileURL()));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::nullopt);

    // Each track's text lies where its speech is, on its own side: the user
    // on the microphone, the others on the system track, as the diarizer's
    // people when it told any apart. Random weights may write nothing for
    // two short utterances, so only the microphone must give text.
    ASSERT_EQ(diarizations.size(), 1u);
    std::set<qint64> diarized;
    for (const SpeakerTurn& turn : diarizations[0].turns)
        diarized.insert(turn.speaker);
    int mine = 0;
    ASSERT_FALSE(done.transcript.empty());
    for (const TranscriptSegment& s : done.transcript) {
        SCOPED_TRACE(s.speaker.rawValue().toStdString() + " " + std::to_string(s.start) + "–" + std::to_string(s.end));
        EXPECT_FALSE(s.text.trimmed().isEmpty());
        EXPECT_LE(s.start, s.end);
        EXPECT_GE(s.start, 0.0);
        EXPECT_LE(s.end, tracks->length + 0.01);
        if (s.speaker == Speaker::me()) {
            ++mine;
            EXPECT_LT(s.start, tracks->micEnd);
        } else {
            EXPECT_GT(s.end, tracks->systemStart);
            if (diarized.empty())
                EXPECT_EQ(s.speaker, Speaker::others());
            else
                EXPECT_TRUE(s.speaker.isPerson() && diarized.contains(s.speaker.number()));
        }
    }
    EXPECT_GT(mine, 0);

    // The minutes, their to-do and its context came back from the cloud.
    ASSERT_TRUE(done.summary);
    EXPECT_TRUE(done.summary->contains(QStringLiteral("- [ ] Enviar el informe — Ana")));
    const std::vector<ActionItem> items = ActionItem::extract({done}, QStringLiteral("Ana"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, QStringLiteral("Enviar el informe"));
    ASSERT_TRUE(done.taskContexts);
    EXPECT_EQ(done.context(QStringLiteral("Enviar el informe — Ana")), (TaskContext{QStringLiteral("Ana lo ofreció."), 1.0}));
    ASSERT_TRUE(done.claudeUsage);
    EXPECT_GE(done.claudeUsage->calls, 2);
    EXPECT_TRUE(std::ranges::any_of(telemetry.events, [](const auto& e) { return e.name == QStringLiteral("summary_done"); }));
    EXPECT_TRUE(telemetry.errors.empty());

    // Audio is kept for the retention period.
    EXPECT_TRUE(exists(QStringLiteral("m"), QStringLiteral("mic.wav")));
    EXPECT_TRUE(exists(QStringLiteral("m"), QStringLiteral("system.wav")));
    // The queue gave back the transcriber and the diarizer.
    EXPECT_EQ(processing->transcription().transcriber(), nullptr);
    EXPECT_EQ(processing->transcription().diarizer(), nullptr);
}

TEST_F(ProcessingEndToEndTest, ACloudRefusalOrErrorLeavesTheTranscriptWithoutMinutes)
{
    recordedMeeting(QStringLiteral("m"));
    start();
    cloud.responder = [](const RecordedRequest&) { return ScriptedResponse(200, cloudReply(QString(), QStringLiteral("refusal"))); };
    process(QStringLiteral("m"), false);

    Meeting stored = *store->meeting(QStringLiteral("m"));
    EXPECT_EQ(stored.status, MeetingStatus::done);
    EXPECT_EQ(stored.summary, std::nullopt);
    EXPECT_FALSE(stored.transcript.empty());
    ASSERT_TRUE(stored.statusDetail);
    EXPECT_TRUE(stored.statusDetail->startsWith(QStringLiteral("Sin resumen: "))) << stored.statusDetail->toStdString();
    const QString refused = *stored.statusDetail;
    ASSERT_EQ(telemetry.errors.size(), 1u);
    EXPECT_EQ(telemetry.errors[0].area, QStringLiteral("summary"));

    // A summary asked again meets an error answer: another reason, the
    // transcript untouched.
    const auto transcript = stored.transcript;
    cloud.responder = [](const RecordedRequest&) {
        return ScriptedResponse(400, cloudErrorBody(QStringLiteral("bad request")));
    };
    process(QStringLiteral("m"), true);
    stored = *store->meeting(QStringLiteral("m"));
    EXPECT_EQ(stored.status, MeetingStatus::done);
    EXPECT_EQ(stored.summary, std::nullopt);
    EXPECT_EQ(stored.transcript, transcript);
    ASSERT_TRUE(stored.statusDetail);
    EXPECT_TRUE(stored.statusDetail->startsWith(QStringLiteral("Sin resumen: ")));
    EXPECT_NE(*stored.statusDetail, refused);
    EXPECT_EQ(telemetry.errors.size(), 2u);
}

