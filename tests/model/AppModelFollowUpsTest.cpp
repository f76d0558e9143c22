/*
 * Follows the drafting of a follow-up message from a meeting's minutes, through a local HTTP
 * server that plays the cloud. A test queues the replies first, asks the model for a draft and
 * then looks at the recorded requests, the telemetry and the usage stored with the meeting. The
 * number of requests is the main evidence: it tells a kept draft from a newly written one. The
 * cases cover reuse and renewal of drafts, edited drafts, the local draft used when the cloud is
 * out of reach or fails, and cancellation.
 */
#include "ModelTestSupport.h"
#include "StoreFixture.h"
#include "summaries/CloudReplies.h"
#include "summaries/FakeCloudCredentials.h"
#include "summaries/LoopbackCloud.h"
#include "summaries/FakeHttpServer.h"

#include "summaries/ClaudeClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <qcorotask.h>

#include <gtest/gtest.h>

using namespace kavu;
using namespace kavu::test;

namespace {

// Three open to-dos. The second one holds a no-break space and a tab, so its line in the minutes
// differs from the same text with plain spaces.
const QString kMinutes = QStringLiteral(
    "## Resumen\nSe revisó el lanzamiento.\n\n## Tareas\n"
    "- [ ] Enviar el informe — Ana\n"
    "- [ ] Revisar el\u00a0presupuesto\t — Luis\n"
    "- [ ] Llamar al proveedor — Yo");

class AppModelFollowUpsTest : public ModelFixture {
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        credentials = std::make_shared<FakeCloudCredentials>();
        credentials->key = QStringLiteral("sk-user");
        // The endpoint and credentials are in place before the model is created, so no request can
        // go to the real service.
        useCloudEndpoint(server.url(QStringLiteral("/v1/messages")));
        AppModel::Environment env = environment();
        env.credentials = credentials;
        env.registerCredentials = true;
        model = std::make_unique<TestableAppModel>(std::move(env));

        Meeting m = makeMeeting(QStringLiteral("m1"), utc(2026, 3, 1, 10), kMinutes);
        // The meeting starts with usage of its own, 100 input tokens, 50 output tokens and 2
        // calls, so a test can tell adding to it from overwriting it.
        m.claudeUsage = ClaudeUsage{100, 50, 0, 0, 2, 0.5};
        ASSERT_TRUE(QDir().mkpath(model->store().meetingsFolder() + QStringLiteral("/m1")));
        model->store().save(m);
    }
    void TearDown() override
    {
        // The model goes first, while the credentials and client options it works with are still
        // set. Those two are shared beyond this fixture and are reset so that the next test does
        // not inherit them.
        model.reset();
        CloudCredentials::setShared(nullptr);
        ClaudeClient::setOptions({});
        ModelFixture::TearDown();
    }

    std::optional<FollowUp> draft(FollowUp::Format format = FollowUp::Format::email,
                                  const QString& id = QStringLiteral("m1"))
    {
        // Blocks until the task ends while the event loop runs, so a reply has to be queued
        // beforehand when a request is expected.
        return QCoro::waitFor(model->followUp(id, format));
    }
    // The follow-up text the writer was sent in request `n`.
    QString sentText(qsizetype n) const
    {
        // The caller has to make sure that request n exists, which is why the tests check the
        // number of requests before they read the text.
        const QJsonObject body = QJsonDocument::fromJson(server.requests().at(n).body).object();
        return body.value(QStringLiteral("messages")).toArray().at(0).toObject().value(QStringLiteral("content")).toString();
    }
    // The key the screens mark a to-do of the minutes with.
    QString keyOf(const QString& textStart) const
    {
        // The key is looked up in the stored minutes by the start of the to-do's text, so the
        // tests do not depend on how keys are formed.
        for (const ActionItem& item : ActionItem::extract({*model->store().meeting(QStringLiteral("m1"))}, QString()))
            if (item.text.startsWith(textStart))
                return item.key;
        // Reports the failure without leaving the function, since a fatal check cannot be used
        // where a value is returned.
        ADD_FAILURE() << "no to-do " << textStart.toStdString();
        return {};
    }
    size_t eventsNamed(const QString& name) const
    {
        return size_t(std::ranges::count(telemetry.events, name, &RecordingTelemetry::Event::name));
    }
    void reply(const QString& text) { server.enqueue(200, cloudReply(text)); }

    FakeHttpServer server;
    std::shared_ptr<FakeCloudCredentials> credentials;
    std::unique_ptr<TestableAppModel> model;
};

TEST_F(AppModelFollowUpsTest, TheDraftIsKeptUntilATodoChangesAndTheWriterSeesStatuses)
{
    // A to-do whose text holds a no-break space and a tab is dismissed: it
    // must not reach the writer.
    model->tasks().set(ActionStatus::dismissed, keyOf(QStringLiteral("Revisar")));
    reply(QStringLiteral("Subject: Seguimiento\nHola, os resumo lo acordado."));
    const std::optional<FollowUp> first = draft();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->subject, QStringLiteral("Seguimiento"));
    EXPECT_TRUE(first->isCloud);
    EXPECT_FALSE(first->cloudFailed);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(sentText(0).contains(QStringLiteral("- [ ] Enviar el informe — Ana")));
    EXPECT_FALSE(sentText(0).contains(QStringLiteral("presupuesto")));

    // The usage is charged to the meeting and the draft recorded.
    const ClaudeUsage usage = *model->store().meeting(QStringLiteral("m1"))->claudeUsage;
    // The reply adds 10 input tokens, 5 output tokens and one call to the 100, 50 and 2 stored in
    // SetUp().
    EXPECT_EQ(usage.inputTokens, 110);
    EXPECT_EQ(usage.outputTokens, 55);
    EXPECT_EQ(usage.calls, 3);
    ASSERT_EQ(eventsNamed(QStringLiteral("followup_created")), 1u);
    EXPECT_EQ(telemetry.events.back().properties,
              (std::map<QString, QString>{{QStringLiteral("format"), QStringLiteral("email")},
                                          {QStringLiteral("engine"), QStringLiteral("cloud")}}));

    // Same minutes, same statuses: the kept draft, whole every time, no call.
    EXPECT_EQ(draft(), first);
    // Asked twice on purpose: a kept draft that was handed over instead of copied would come back
    // empty the second time.
    EXPECT_EQ(draft(), first);
    EXPECT_EQ(server.requests().size(), 1);

    // A to-do marked done: drafted anew, with the to-do ticked.
    model->tasks().set(ActionStatus::done, keyOf(QStringLiteral("Enviar")));
    // The changed status makes the kept draft stale, so a second reply is queued for the request
    // that follows. The dismissed to-do must stay out of this text too.
    reply(QStringLiteral("Subject: Seguimiento 2\nHola de nuevo."));
    const std::optional<FollowUp> second = draft();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->subject, QStringLiteral("Seguimiento 2"));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(sentText(1).contains(QStringLiteral("- [x] Enviar el informe — Ana")));
    EXPECT_TRUE(sentText(1).contains(QStringLiteral("- [ ] Llamar al proveedor — Yo")));
    EXPECT_FALSE(sentText(1).contains(QStringLiteral("presupuesto")));

    // Another format is another draft.
    reply(QStringLiteral("Hola equipo."));
    const std::optional<FollowUp> message = draft(FollowUp::Format::message);
    ASSERT_TRUE(message);
    // A message has no subject, whereas the email's subject is taken from the Subject line of the
    // reply.
    EXPECT_EQ(message->subject, QString());
    EXPECT_EQ(server.requests().size(), 3);
}

TEST_F(AppModelFollowUpsTest, AnEditedDraftIsReturnedWithoutACallEvenWithoutARoute)
{
    FollowUp edited{QStringLiteral("Mi asunto"), QStringLiteral("Mi texto"), true, false};
    model->rememberFollowUp(edited, QStringLiteral("m1"), FollowUp::Format::email);
    // With the key gone no request could be made, so the edited text can only come from the kept
    // draft.
    credentials->key.reset(); // no route any more
    EXPECT_EQ(draft(), edited);
    // The other format has nothing kept and no route: the device's own
    // draft, marked neither cloud nor failed, with the open to-dos.
    const std::optional<FollowUp> local = draft(FollowUp::Format::message);
    ASSERT_TRUE(local);
    EXPECT_FALSE(local->isCloud);
    EXPECT_FALSE(local->cloudFailed);
    EXPECT_TRUE(local->body.contains(QStringLiteral("Enviar el informe"))) << local->body.toStdString();
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(telemetry.events.empty());
    // Not kept: once a key is there, the cloud writes it.
    credentials->key = QStringLiteral("sk-user");
    // Had the local draft been kept, this reply would stay in the queue and the draft would not be
    // marked as cloud.
    reply(QStringLiteral("Hola equipo."));
    const std::optional<FollowUp> cloud = draft(FollowUp::Format::message);
    ASSERT_TRUE(cloud);
    EXPECT_TRUE(cloud->isCloud);
    EXPECT_EQ(server.requests().size(), 1);

    // A meeting without minutes, or one that is gone, has no follow-up.
    Meeting bare = makeMeeting(QStringLiteral("bare"), utc(2026, 3, 2, 10));
    ASSERT_TRUE(QDir().mkpath(model->store().meetingsFolder() + QStringLiteral("/bare")));
    model->store().save(bare);
    EXPECT_EQ(draft(FollowUp::Format::email, QStringLiteral("bare")), std::nullopt);
    EXPECT_EQ(draft(FollowUp::Format::email, QStringLiteral("missing")), std::nullopt);
    // Remembering a draft does not get round the need for minutes: the meeting still has no
    // follow-up.
    model->rememberFollowUp(edited, QStringLiteral("bare"), FollowUp::Format::email);
    EXPECT_EQ(draft(FollowUp::Format::email, QStringLiteral("bare")), std::nullopt);
    // The one request is the message written above; none of the refused drafts led to a call.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(AppModelFollowUpsTest, AFailedCallGivesALocalDraftThatIsNotKept)
{
    struct Case {
        const char* name;
        ScriptedResponse response;
    };
    // Just the first case fails at the HTTP level. The other three arrive with status 200 and have
    // to be recognised as failures from their content.
    const std::vector<Case> cases{
        {"an error", ScriptedResponse(400, cloudErrorBody(QStringLiteral("bad request")))},
        {"a refusal", ScriptedResponse(200, cloudReply(QString(), QStringLiteral("refusal")))},
        {"an empty reply", ScriptedResponse(200, cloudReply(QString()))},
        {"an unreadable body", ScriptedResponse(200, "not json")},
    };
    const ClaudeUsage before = *model->store().meeting(QStringLiteral("m1"))->claudeUsage;
    qsizetype requests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(c.response);
        const size_t errors = telemetry.errors.size();
        const std::optional<FollowUp> local = draft();
        ASSERT_TRUE(local);
        EXPECT_TRUE(local->cloudFailed);
        EXPECT_FALSE(local->isCloud);
        EXPECT_FALSE(local->body.isEmpty());
        // Each request tried the cloud again: nothing was kept.
        EXPECT_EQ(server.requests().size(), ++requests);
        ASSERT_EQ(telemetry.errors.size(), errors + 1);
        EXPECT_EQ(telemetry.errors.back().area, QStringLiteral("followup"));
        EXPECT_FALSE(telemetry.errors.back().message.isEmpty());
        EXPECT_EQ(telemetry.errors.back().detail, std::nullopt);
    }
    EXPECT_EQ(eventsNamed(QStringLiteral("followup_created")), 0u);
    // A failed call is not charged to the meeting, not even when the server answered with status
    // 200.
    EXPECT_EQ(*model->store().meeting(QStringLiteral("m1"))->claudeUsage, before);
}

TEST_F(AppModelFollowUpsTest, ACancelledRequestGivesNothingAndReportsNothing)
{
    // A reply that never comes, until the sheet closes.
    ScriptedResponse slow(200, cloudReply(QStringLiteral("tarde")));
    slow.stall = true;
    server.enqueue(slow);
    auto cancellation = std::make_shared<CloudCancellation>();
    // The outer optional tells whether the task has finished and the inner one whether it gave a
    // draft, so "still running" and "finished with nothing" stay distinct.
    std::optional<std::optional<FollowUp>> result;
    // The task is connected to a callback because waiting for it would block here, and the test
    // needs to cancel it midway.
    QCoro::connect(model->followUp(QStringLiteral("m1"), FollowUp::Format::email, cancellation), model.get(),
                   [&](std::optional<FollowUp> draft) { result = std::move(draft); });
    QElapsedTimer waited;
    waited.start();
    // Cancelling makes sense only once the request has reached the server; before that the test
    // would cover the case further down instead.
    while (server.requests().isEmpty() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(result);

    cancellation->cancel();
    // The timer is not restarted, so both loops together have ten seconds.
    while (!result && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_TRUE(telemetry.errors.empty());
    EXPECT_TRUE(telemetry.events.empty());
    EXPECT_EQ(server.requests().size(), 1); // not tried again

    // Cancelled before it starts: no call at all. Nothing was kept either.
    EXPECT_EQ(QCoro::waitFor(model->followUp(QStringLiteral("m1"), FollowUp::Format::email, cancellation)), std::nullopt);
    EXPECT_EQ(server.requests().size(), 1);
    reply(QStringLiteral("Subject: Ahora sí\nHola."));
    // The earlier attempts left no draft behind, so this call reaches the server and gets the
    // queued reply.
    EXPECT_EQ(draft()->subject, QStringLiteral("Ahora sí"));
}

} // namespace
