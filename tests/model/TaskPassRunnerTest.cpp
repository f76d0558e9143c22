/*
 * Drives the linking and context passes from end to end against a scripted local HTTP server, with
 * the store, task states, settings, telemetry and clock taken from the base fixture. A test writes
 * meetings and calls load(), queues replies, runs a pass through runner() and blocks until the
 * coroutine ends, then looks at what was sent and what was stored. Queued replies are used up in
 * order, and request indexes run on through the whole test, so a second pass is read at a higher
 * index. Settings flags and the usage kept on a meeting show whether a pass finished and who it
 * was charged to.
 */
#include "model/TaskPassRunner.h"
#include "model/TaskPasses.h"

#include "StoreFixture.h"
#include "foundation/AppLanguage.h"
#include "summaries/CloudReplies.h"
#include "summaries/FakeCloudCredentials.h"
#include "summaries/LoopbackCloud.h"
#include "summaries/FakeHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <qcorotask.h>

#include <gtest/gtest.h>

using namespace kavu;
using namespace kavu::test;

namespace {

// Credentials, client options and app language are set through static functions and so outlive a
// test object; TearDown clears the first two before the base fixture is taken down.
class TaskPassRunnerTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        AppLanguage::setCurrent(AppLanguage::spanish);
        credentials = std::make_shared<FakeCloudCredentials>();
        // Having a key is what gives the passes a route to the cloud; the first test resets it to
        // take that route away.
        credentials->key = QStringLiteral("sk-test");
        CloudCredentials::setShared(credentials);
        // Requests land on the local server, which keeps their bodies for the helpers below.
        useCloudEndpoint(server.url(QStringLiteral("/v1/messages")));
    }
    void TearDown() override
    {
        CloudCredentials::setShared(nullptr);
        ClaudeClient::setOptions({});
        StoreFixture::TearDown();
    }

    // Builds the runner on first use, so a test can still write meetings, load them or drop the
    // key beforehand. Later calls return the same object, so two passes in one test share a
    // runner.
    TaskPassRunner& runner()
    {
        if (!m_runner)
            m_runner = std::make_unique<TaskPassRunner>(*store, *tasks, *settings, telemetry,
                                                        [] { return QStringLiteral("Ana"); }, TaskPassRunner::Cloud{}, clock);
        return *m_runner;
    }

    // Index 0 is the first request the server received. The index must be below
    // server.requests().size(); a body that is not a JSON object comes back as an empty one.
    QJsonObject request(qsizetype index) const { return QJsonDocument::fromJson(server.requests()[index].body).object(); }
    QString userText(qsizetype index) const
    {
        return request(index)[QStringLiteral("messages")].toArray()[0].toObject()[QStringLiteral("content")].toString();
    }
    // The system prompt may be sent as a plain string or as an array of text blocks; of an array,
    // the first block is read.
    QString systemText(qsizetype index) const
    {
        const QJsonValue system = request(index)[QStringLiteral("system")];
        return system.isString() ? system.toString()
                                 : system.toArray()[0].toObject()[QStringLiteral("text")].toString();
    }

    FakeHttpServer server;
    std::shared_ptr<FakeCloudCredentials> credentials;
    std::unique_ptr<TaskPassRunner> m_runner;
};

} // namespace

TEST_F(TaskPassRunnerTest, WithoutARouteNothingIsAskedAndNoFlagIsSet)
{
    credentials->key.reset();
    write(makeMeeting(QStringLiteral("a"), clock.now().addDays(-1), QStringLiteral("- [ ] Uno\n- [ ] Dos")));
    load();
    // False here, but true in the next test, which sends no request either: the result tells
    // whether the pass was settled, not whether a call was made.
    EXPECT_FALSE(QCoro::waitFor(runner().linkSimilarTasks(QStringLiteral("a"))));
    QCoro::waitFor(runner().backfillLinks());
    QCoro::waitFor(runner().backfillContexts());
    EXPECT_FALSE(settings->contains(TaskPassRunner::linksFlag()));
    EXPECT_FALSE(settings->contains(TaskPassRunner::contextFlag()));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(TaskPassRunnerTest, OneToDoNeedsNoCall)
{
    write(makeMeeting(QStringLiteral("a"), clock.now().addDays(-1), QStringLiteral("- [ ] Uno")));
    // Nineteen days before "a", outside the two weeks that linkItems keeps around its anchor.
    // "Uno" is then alone, and with one to-do there is no pair to ask about.
    write(makeMeeting(QStringLiteral("old"), clock.now().addDays(-20), QStringLiteral("- [ ] Lejos")));
    load();
    EXPECT_TRUE(QCoro::waitFor(runner().linkSimilarTasks(QStringLiteral("a"))));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(TaskPassRunnerTest, LinksPassMarksGroupsWithTheMeetingAndAddsItsUsage)
{
    write(makeMeeting(QStringLiteral("new"), clock.now().addDays(-1), QStringLiteral("- [ ] Enviar el informe — Luis")));
    write(makeMeeting(QStringLiteral("old"), clock.now().addDays(-5),
                      QStringLiteral("- [ ] Mandar informe — Luis\n- [ ] Pagar — Rosa\n- [ ] Abonar — Rosa")));
    load();
    // Items are numbered newest first: 0 is the new meeting's to-do, 1 to 3 are the old one's in
    // the order of its minutes. [2, 3] joins two old to-dos and is dropped, because a pair must
    // include one from the meeting asked about.
    server.enqueue(200, cloudReply(QStringLiteral("Claro:\n{\"same\": [[0, 1], [2, 3]]}\nEso es todo."),
                                   QStringLiteral("end_turn"), 100, 20));

    EXPECT_TRUE(QCoro::waitFor(runner().linkSimilarTasks(QStringLiteral("new"))));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(request(0)[QStringLiteral("model")].toString(), QStringLiteral("claude-haiku-5-5"));
    EXPECT_EQ(request(0)[QStringLiteral("max_tokens")].toInt(), 8000);
    // The clock stands at June 1, so one day back is May 31 and five days back is May 27. The
    // owner has been split from the text at the dash.
    EXPECT_TRUE(userText(0).startsWith(QStringLiteral("[0] NEW Enviar el informe — owner: Luis (Zoom, May 31)\n"
                                                      "[1] Mandar informe — owner: Luis (Zoom, May 27)")))
        << userText(0).toStdString();
    EXPECT_TRUE(systemText(0).contains(QStringLiteral("marked NEW")));
    const QString enviar = ActionItem::taskKey(QStringLiteral("new"), QStringLiteral("Enviar el informe"));
    const QString mandar = ActionItem::taskKey(QStringLiteral("old"), QStringLiteral("Mandar informe"));
    EXPECT_EQ(tasks->sameAs(), QSet<QString>{TaskPasses::pairKey(enviar, mandar)});
    // Usage goes to the meeting the pass was run for, even though a to-do of the other one was
    // linked too.
    EXPECT_EQ(store->meeting(QStringLiteral("new"))->claudeUsage->inputTokens, 100);
    EXPECT_EQ(store->meeting(QStringLiteral("old"))->claudeUsage, std::nullopt);
}

TEST_F(TaskPassRunnerTest, LinksBackFillSetsItsFlagOnlyAfterAFinishedPass)
{
    write(makeMeeting(QStringLiteral("a"), clock.now().addDays(-1), QStringLiteral("- [ ] Uno\n- [ ] Dos")));
    load();
    // One pass uses up all three failures through retries and reports a single error at the end.
    // The next pass is therefore request 3.
    for (int i = 0; i < 3; ++i)
        server.enqueue(500, cloudErrorBody(QStringLiteral("caído")));
    QCoro::waitFor(runner().backfillLinks());
    EXPECT_FALSE(settings->contains(TaskPassRunner::linksFlag()));
    ASSERT_EQ(telemetry.errors.size(), 1u);
    EXPECT_EQ(telemetry.errors[0].area, QStringLiteral("task_links"));
    EXPECT_EQ(store->meeting(QStringLiteral("a"))->claudeUsage, std::nullopt);

    // An empty list is a valid answer: no pairs are found, yet the pass has finished and the flag
    // is set.
    server.enqueue(200, cloudReply(QStringLiteral("{\"same\": []}")));
    QCoro::waitFor(runner().backfillLinks());
    EXPECT_EQ(settings->boolValue(TaskPassRunner::linksFlag()), true);
    EXPECT_FALSE(systemText(3).contains(QStringLiteral("marked NEW")));
    // Without a meeting no usage is recorded anywhere.
    EXPECT_EQ(store->meeting(QStringLiteral("a"))->claudeUsage, std::nullopt);
}

TEST_F(TaskPassRunnerTest, ContextPassStoresContextsUnlessTheMinutesChangedMeanwhile)
{
    Meeting m = makeMeeting(QStringLiteral("a"), clock.now().addDays(-1),
                            QStringLiteral("## Tareas\n- [ ] Enviar el informe — Luis\n## Por confirmar\n- Fecha — Rosa"));
    // The start of 12.7 s is cut to [12] in the prompt, not rounded to 13, so the "at" in a reply
    // refers to whole seconds.
    m.transcript = {{Speaker::person(1), 12.7, 14, QStringLiteral("Manda el informe el lunes")}};
    write(m);
    load();
    server.enqueue(200, cloudReply(QStringLiteral(R"({"items": [{"i": 0, "context": "Para el lunes.", "at": 12}, {"i": 1, "context": "Sin fecha", "at": null}]})")));
    QCoro::waitFor(runner().addTaskContext(QStringLiteral("a")));
    EXPECT_EQ(userText(0), QStringLiteral("TO-DOS:\n[0] Enviar el informe — Luis\n[1] Fecha — Rosa\n\n"
                                          "TRANSCRIPT (seconds in brackets):\n[12] Persona 1: Manda el informe el lunes\n"));
    auto stored = *store->meeting(QStringLiteral("a"));
    ASSERT_TRUE(stored.taskContexts);
    // TaskContext::key is given the line as the prompt listed it, owner included, whereas taskKey
    // in the links test gets the text alone.
    EXPECT_EQ(stored.taskContexts->at(TaskContext::key(QStringLiteral("Enviar el informe — Luis"))),
              (TaskContext{QStringLiteral("Para el lunes."), 12.0}));
    EXPECT_EQ(stored.claudeUsage->calls, 1);

    // The minutes are rewritten while the reply is on its way.
    stored.taskContexts.reset();
    // Saved without contexts, so whatever shows up later would come from the second pass. The
    // first call's usage stays, which is why the count ends at 2.
    store->save(stored);
    ScriptedResponse slow(200, cloudReply(QStringLiteral(R"({"items": [{"i": 0, "context": "Tarde"}]})")));
    slow.chunks = 2;
    slow.chunkIntervalMs = 300;
    server.enqueue(slow);
    // Fires while waitFor runs its event loop. The reply needs two chunks 300 ms apart, so at 100
    // ms the question is out but the answer is not complete.
    QTimer::singleShot(100, [this] {
        auto changed = *store->meeting(QStringLiteral("a"));
        changed.summary = QStringLiteral("## Tareas\n- [ ] Otra cosa");
        store->save(changed);
    });
    QCoro::waitFor(runner().addTaskContext(QStringLiteral("a")));
    stored = *store->meeting(QStringLiteral("a"));
    // The late context belonged to a to-do that is gone, so it is not stored; the call was still
    // made, so its usage is.
    EXPECT_EQ(stored.taskContexts, std::nullopt);
    EXPECT_EQ(stored.claudeUsage->calls, 2);
}

TEST_F(TaskPassRunnerTest, ContextBackFillCoversTheWeeksSummarisedMeetingsThenSetsItsFlag)
{
    Meeting recent = makeMeeting(QStringLiteral("recent"), clock.now().addDays(-2), QStringLiteral("- [ ] Uno"));
    recent.transcript = {{Speaker::me(), 0, 1, QStringLiteral("uno")}};
    write(recent);
    Meeting old = recent;
    // A copy that differs in id and date: eight days back is outside the week the back-fill
    // covers.
    old.id = QStringLiteral("old");
    old.startedAt = clock.now().addDays(-8);
    write(old);
    Meeting done = recent;
    done.id = QStringLiteral("done");
    // An empty map means the pass has already been through this meeting; nullopt means it is still
    // due.
    done.taskContexts = std::map<QString, TaskContext>{};
    write(done);
    load();
    server.enqueue(200, cloudReply(QStringLiteral("nada útil")));
    QCoro::waitFor(runner().backfillContexts());
    EXPECT_EQ(server.requests().size(), 1);
    // A reply that cannot be read still counts as a finished pass, unlike the HTTP errors in the
    // links back-fill.
    EXPECT_EQ(settings->boolValue(TaskPassRunner::contextFlag()), true);
    // An unusable reply stores nothing but its usage.
    EXPECT_EQ(store->meeting(QStringLiteral("recent"))->taskContexts, std::nullopt);
    EXPECT_EQ(store->meeting(QStringLiteral("recent"))->claudeUsage->calls, 1);
}
