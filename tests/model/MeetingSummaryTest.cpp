/*
 * Runs MeetingSummary::summarize on one stored meeting with scripted engines, and checks what it
 * leaves in the store, the telemetry and the hooks. SetUp saves the meeting "m" with old minutes;
 * a test then sets fixture fields such as route, failAtCall or downloadFractions and calls run,
 * which builds the engines and drives the coroutine to its end. The engine lambdas read those
 * fields when they are called. The meetingsChanged signal fills saves and details, so a test can
 * check the order of the status texts as well as the last one.
 */
#include "model/MeetingSummary.h"
#include "model/SummaryRules.h"

#include "StoreFixture.h"
#include "foundation/AppLanguage.h"
#include "summaries/SummaryError.h"

#include <QCoreApplication>
#include <QPromise>

#include <qcorotimer.h>

#include <gtest/gtest.h>

using namespace kavu;
using namespace kavu::test;
using namespace std::chrono_literals;

namespace {

// Both the fake cloud and the fake local model answer with this text. It has two open tasks and a
// ticked one.
const QString kMinutes = QStringLiteral("## Resumen\nTexto.\n\n## Tareas\n- [ ] Enviar — Persona 1\n- [ ] Pagar — Yo\n- [x] Hecho — Yo");

class MeetingSummaryTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        // The tests compare status texts word for word in Spanish, so the language is fixed before
        // anything is written.
        AppLanguage::setCurrent(AppLanguage::spanish);
        Meeting m = makeMeeting(QStringLiteral("m"), clock.now().addSecs(-7200));
        m.status = MeetingStatus::summarizing;
        m.transcript = {{Speaker::me(), 0, 5, QStringLiteral("Pagaré la factura mañana.")},
                        {Speaker::person(1), 6, 9, QStringLiteral("Yo envío el informe.")}};
        // Old minutes that a failed run must leave in place;
        // AFailureKeepsTheOldMinutesAndAddsTheCallsMade compares against this exact text.
        m.summary = QStringLiteral("## Tareas\n- [ ] Viejo");
        write(m);
        touch(QStringLiteral("m"), QStringLiteral("mic.wav"));
        load();
        // Connected after load(), so the counters see only what happens once the meeting is in
        // place. A missing detail is noted as an empty string and equal neighbours collapse: "A",
        // "A", none becomes "A", "". The saves counter has no such filter and rises on each
        // signal.
        QObject::connect(store.get(), &MeetingStore::meetingsChanged, [this] {
            ++saves;
            if (const auto m = store->meeting(QStringLiteral("m")))
                if (details.isEmpty() || details.back() != m->statusDetail.value_or(QString()))
                    details << m->statusDetail.value_or(QString());
        });
    }

    // The lambdas hold the fixture pointer, so the engines must not outlive the test that made
    // them.
    Summarizer::Engines engines()
    {
        Summarizer::Engines e;
        e.hasCloudRoute = [this] { return route; };
        e.converse = [this](QString, QList<ClaudeClient::Turn>, int, std::optional<QString>, bool,
                            std::optional<QString>) -> QCoro::Task<ClaudeClient::Reply> {
            // The number is taken and the outcome decided before the suspension. A lambda
            // coroutine reaches its captures through the lambda object, which may be gone on
            // resuming, so only locals and the constant are used after it.
            const int call = ++cloudCalls;
            const bool fails = call >= failAtCall;
            co_await QCoro::sleepFor(1ms);
            // A refused reply is charged like any other.
            if (fails)
                throw SummaryError(QStringLiteral("El modelo rechazó la petición."), ClaudeUsage{50, 0, 0, 0, 1, 0.01});
            co_return ClaudeClient::Reply{kMinutes, ClaudeUsage{100, 10, 0, 0, 1, 0.01}};
        };
        e.localModelPath = [this] {
            const QString path = dir.filePath(QStringLiteral("model.gguf"));
            // The file is created empty at each query, which is enough to count as present because
            // loadLocalModel ignores the path. With modelMissing the path is returned with no file
            // made there, and the run has to download.
            if (!modelMissing) {
                QFile file(path);
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            }
            return path;
        };
        // Reports all fractions in one burst before returning a finished future, so the event loop
        // gets no turn between two of them.
        e.downloadLocalModel = [this](ModelDownloader::Progress progress) {
            for (double fraction : downloadFractions)
                progress(fraction);
            return QtFuture::makeReadyValueFuture(DownloadResult{});
        };
        e.loadLocalModel = [this](QString) -> QCoro::Task<Summarizer::LocalRespond> {
            co_return [this](QString, QString, int) -> QCoro::Task<QString> {
                // Copied into the coroutine frame before it suspends, for the same reason as in
                // converse.
                const QString reply = localReply;
                co_await QCoro::sleepFor(1ms);
                co_return reply;
            };
        };
        return e;
    }

    // Runs one summary of "m" to its end. The adjust callback can replace single engines, and it
    // is applied before MeetingSummary receives them.
    void run(MeetingSummary::Preferences preferences = {}, std::function<void(Summarizer::Engines&)> adjust = {})
    {
        MeetingSummary::Hooks hooks;
        // Capturing the parameter by reference works because waitFor does not return until the
        // summary has ended, so this frame is still there.
        hooks.preferences = [&] { return preferences; };
        hooks.seriesHistory = [this](const Meeting&) { return history; };
        hooks.projectPending = [](const Meeting&) { return QString(); };
        hooks.startTaskPasses = [this](const QString& id) { passes << id; };
        hooks.cleanUpAudio = [this] { ++cleanUps; };
        Summarizer::Engines chosen = engines();
        if (adjust)
            adjust(chosen);
        MeetingSummary summary(*store, *tasks, *projects, telemetry, hooks, chosen, clock);
        QCoro::waitFor(summary.summarize(QStringLiteral("m")));
        // Any progress still queued runs now.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    bool route = false;
    bool modelMissing = false;
    std::vector<double> downloadFractions;
    int saves = 0;
    int cloudCalls = 0;
    // Counted from 1, and later calls fail too: with 2, the first call answers and the second and
    // third are refused.
    int failAtCall = 1000;
    QString localReply = kMinutes;
    QString history;
    QStringList details;
    QStringList passes;
    int cleanUps = 0;
};

} // namespace

TEST_F(MeetingSummaryTest, LocalMinutesAreStoredAndReported)
{
    history = QStringLiteral("antes");
    // The cloud engine is chosen but route is false, so the local model does the work. That is why
    // cloudCalls stays 0 and the telemetry says "local" with an empty model name.
    run(MeetingSummary::Preferences{QStringLiteral("Ana"), {}, {}, {}, SummaryEngine::claude, 7, {}});
    const Meeting m = *store->meeting(QStringLiteral("m"));
    EXPECT_EQ(m.status, MeetingStatus::done);
    EXPECT_EQ(m.statusDetail, std::nullopt) << m.statusDetail.value_or(QString()).toStdString();
    ASSERT_TRUE(m.summary);
    EXPECT_TRUE(m.summary->contains(QStringLiteral("Pagar")));
    EXPECT_EQ(details.front(), QStringLiteral("Generando resumen…"));
    EXPECT_EQ(details.back(), QString());
    EXPECT_EQ(passes, QStringList{QStringLiteral("m")});
    EXPECT_EQ(cleanUps, 0);
    EXPECT_EQ(cloudCalls, 0);
    ASSERT_EQ(telemetry.events.size(), 1u);
    const auto& props = telemetry.events[0].properties;
    EXPECT_EQ(telemetry.events[0].name, QStringLiteral("summary_done"));
    EXPECT_EQ(props.at(QStringLiteral("engine")), QStringLiteral("local"));
    EXPECT_EQ(props.at(QStringLiteral("model")), QString());
    EXPECT_EQ(props.at(QStringLiteral("minutes")), QStringLiteral("30"));
    EXPECT_EQ(props.at(QStringLiteral("seconds")), QStringLiteral("0"));
    EXPECT_EQ(props.at(QStringLiteral("tasks")), QString::number(SummaryRules::openTaskCount(*m.summary)));
    // "true" follows from the history text set at the top of this test.
    EXPECT_EQ(props.at(QStringLiteral("series")), QStringLiteral("true"));
}

TEST_F(MeetingSummaryTest, ADownloadWritesTheMeetingOncePerPercentage)
{
    // A large model arrives in tens of thousands of network chunks.
    modelMissing = true;
    // 20001 chunks from 0 to 20000, each 0.005 % further than the one before, so about 200 in a
    // row fall on the same whole percentage.
    for (int chunk = 0; chunk <= 20000; ++chunk)
        downloadFractions.push_back(chunk / 20000.0);
    run(MeetingSummary::Preferences{{}, {}, {}, {}, SummaryEngine::local, 7, {}});
    QStringList shown;
    for (const QString& detail : details)
        if (detail.startsWith(QStringLiteral("Descargando modelo local")))
            shown << detail;
    // 0 to 100 makes 101 texts. Since details drops equal neighbours, this count cannot show
    // repeated writes of one percentage; the limit on saves below does that.
    ASSERT_EQ(shown.size(), 101);
    EXPECT_EQ(shown.front(), QStringLiteral("Descargando modelo local: 0 %"));
    EXPECT_EQ(shown.back(), QStringLiteral("Descargando modelo local: 100 %"));
    // The percentages, the few steps around them and the result: no save
    // for a chunk that changed nothing shown.
    EXPECT_LT(saves, 101 + 20);
    EXPECT_EQ(store->meeting(QStringLiteral("m"))->status, MeetingStatus::done);
}

TEST_F(MeetingSummaryTest, RetentionOfZeroDaysCleansUpRightAfter)
{
    // The 0 is the retention in days. The local-minutes test passes 7 in its place and expects no
    // clean-up.
    run(MeetingSummary::Preferences{{}, {}, {}, {}, SummaryEngine::local, 0, {}});
    EXPECT_EQ(cleanUps, 1);
}

TEST_F(MeetingSummaryTest, AFailureKeepsTheOldMinutesAndAddsTheCallsMade)
{
    // The type, then the minutes, refused.
    route = true;
    failAtCall = 2;
    // Retention is 0 here as well, yet cleanUps must stay 0: the audio is cleaned up only after a
    // summary that succeeded.
    run(MeetingSummary::Preferences{{}, {}, {}, {}, SummaryEngine::claude, 0, {}});
    const Meeting m = *store->meeting(QStringLiteral("m"));
    // A failed summary still ends as done, not failed; only the detail tells the user that the new
    // minutes are missing.
    EXPECT_EQ(m.status, MeetingStatus::done);
    EXPECT_EQ(m.summary, QStringLiteral("## Tareas\n- [ ] Viejo")) << cloudCalls;
    ASSERT_TRUE(m.statusDetail);
    EXPECT_EQ(*m.statusDetail, QStringLiteral("Sin resumen: El modelo rechazó la petición."));
    // The final status is the last text written, never a late progress text.
    EXPECT_EQ(details.back(), *m.statusDetail);
    ASSERT_TRUE(m.claudeUsage);
    // The accepted reply and the refused one carry one call each, 1 + 1 = 2, so the usage inside
    // the thrown SummaryError has to be added too.
    EXPECT_EQ(m.claudeUsage->calls, 2);
    EXPECT_TRUE(passes.isEmpty());
    EXPECT_EQ(cleanUps, 0);
    EXPECT_TRUE(telemetry.events.empty());
    ASSERT_EQ(telemetry.errors.size(), 1u);
    EXPECT_EQ(telemetry.errors[0].area, QStringLiteral("summary"));
    EXPECT_EQ(telemetry.errors[0].detail, QStringLiteral("engine claude, 30 min"));
}

// Without a key the cloud engine falls to the local model; when that model
// cannot be fetched either, the status names what is missing and where to
// add it, not only the network failure.
TEST_F(MeetingSummaryTest, AFailureForWantOfACloudRouteSaysWhatIsMissing)
{
    struct Case {
        const char* name;
        SummaryEngine engine;
        bool route;
        bool localOnDisk;
        QString expected;
    };
    const QString network = QStringLiteral("No hay conexión a internet o no se encuentra el servidor.");
    const QString missing = QStringLiteral("Sin resumen: falta una API key para resumir en la nube (Ajustes › Avanzado) y no "
                                           "se pudo descargar el modelo local. ") + network;
    // The key is mentioned only where the cloud was wanted or allowed. With the local engine
    // chosen a key would change nothing, so the network failure stands alone.
    const Case cases[] = {
        {"cloud chosen, no key", SummaryEngine::claude, false, false, missing},
        {"automatic, no key", SummaryEngine::automatic, false, false, missing},
        {"local chosen", SummaryEngine::local, false, false, QStringLiteral("Sin resumen: ") + network},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        route = c.route;
        // Both ways to a local model are closed: the path names a file that is not created, and
        // the download finishes at once with a transport error.
        run(MeetingSummary::Preferences{{}, {}, {}, {}, c.engine, 7, {}}, [&](Summarizer::Engines& e) {
            e.localModelPath = [this] { return dir.filePath(QStringLiteral("absent.gguf")); };
            e.downloadLocalModel = [network](ModelDownloader::Progress) {
                return QtFuture::makeReadyValueFuture(
                    DownloadResult(std::unexpected(ModelDownloadError{ModelDownloadError::Kind::transport, network})));
            };
        });
        const Meeting m = *store->meeting(QStringLiteral("m"));
        EXPECT_EQ(m.statusDetail.value_or(QString()), c.expected);
    }
}

TEST_F(MeetingSummaryTest, AMeetingGoneBeforeTheStartIsLeftAlone)
{
    // No hooks are set: an id the store does not hold must end the run with neither an event nor
    // an error.
    MeetingSummary summary(*store, *tasks, *projects, telemetry, {}, engines(), clock);
    QCoro::waitFor(summary.summarize(QStringLiteral("nadie")));
    EXPECT_TRUE(telemetry.events.empty());
    EXPECT_TRUE(telemetry.errors.empty());
}
