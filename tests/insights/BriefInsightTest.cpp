/*
 * Checks the insight that MeetingBriefs gets from the cloud model for a series of meetings: how a
 * reply is parsed, how the prompt reads, and how the whole request behaves. The parsing and prompt
 * tests call static functions with made-up to-dos and need no server. The BriefInsightTest fixture
 * sets up six meetings, a key and a local HTTP server; its tests queue replies before asking, then
 * look at the result, the requests received, the stored usage and the reported errors.
 */
#include "BriefsFixture.h"
#include "summaries/ClaudeClient.h"
#include "summaries/CloudReplies.h"
#include "summaries/FakeCloudCredentials.h"
#include "summaries/LoopbackCloud.h"
#include "summaries/FakeHttpServer.h"
#include "summaries/GoldenFiles.h"
#include "summaries/LanguageGuard.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kavu;
using namespace kavu::test;

namespace {

const QString kSeries = QStringLiteral("Comité semanal");

// Spreads the items over three meetings by n % 3: item 4 belongs to m1, dated 21 February. Items 0
// and 3 share a meeting, but their texts differ, and the key is made from both.
ActionItem openItem(int n, std::optional<QString> owner = QStringLiteral("Luis"))
{
    ActionItem item;
    item.meetingID = QStringLiteral("m%1").arg(n % 3);
    item.text = QStringLiteral("Tarea %1").arg(n);
    item.key = ActionItem::taskKey(item.meetingID, item.text);
    item.owner = std::move(owner);
    item.meetingDate = QDateTime(QDate(2026, 2, 20 + n % 3), QTime(23, 30), QTimeZone::UTC);
    return item;
}

std::vector<ActionItem> openItems(int count)
{
    std::vector<ActionItem> items;
    // Items 3, 7, 11 and so on have no owner, so a list of forty holds ten of them while a list of
    // three holds none.
    for (int i = 0; i < count; ++i)
        items.push_back(openItem(i, i % 4 == 3 ? std::nullopt : std::optional(QStringLiteral("Luis"))));
    return items;
}

} // namespace

TEST(BriefInsightReply, ReadsOnlyWhatFits)
{
    // With three items the valid overdue numbers are 0 to 2. The 4 passed to parseInsight below is
    // the number of sessions a topic may reach at most.
    const std::vector<ActionItem> items = openItems(3);
    const QString long500(500, u'a');
    const QString long200(200, u'b');
    struct Case {
        QString reply;
        BriefInsight expected;
    };
    // A number out of range drops just itself: [0, 5, -1] keeps item 0. An entry of the wrong type
    // drops its whole list: [1, "2"] and [2, 1.5] keep nothing, and the "x" also takes the valid
    // topic after it. Topics need a name and 2 to 4 sessions; "Otro" has 3 but comes after two
    // kept topics and is left out. Context is trimmed and cut to 400 characters, topic names to
    // 120. Blank context counts as none, and a reply without readable JSON gives an empty insight.
    const std::vector<Case> cases = {
        {QStringLiteral("Claro:\n```json\n{\"context\": \"  Se acordó el precio.\\n\", \"overdue\": [0, 5, -1], "
                        "\"repeating\": [{\"topic\": \"Presupuesto\", \"sessions\": 1}, {\"topic\": \" Sala \", "
                        "\"sessions\": 2}, {\"topic\": \"Fechas\", \"sessions\": 4}, {\"topic\": \"Otro\", \"sessions\": 3}]}\n```"),
         BriefInsight{QStringLiteral("Se acordó el precio."), {items[0].id()},
                      {{QStringLiteral("Sala"), 2}, {QStringLiteral("Fechas"), 4}}}},
        {QStringLiteral("{\"context\": \"   \", \"overdue\": [1, \"2\"], \"repeating\": [\"x\", {\"topic\": \"y\", \"sessions\": 2}]}"),
         BriefInsight{}},
        {QStringLiteral("{\"context\": \"") + long500 + QStringLiteral("\", \"repeating\": [{\"topic\": \"") + long200
             + QStringLiteral("\", \"sessions\": 2}, {\"topic\": \"z\", \"sessions\": 5}, {\"topic\": \"\", \"sessions\": 2}]}"),
         BriefInsight{QString(400, u'a'), {}, {{QString(120, u'b'), 2}}}},
        {QStringLiteral("{\"overdue\": [2, 1.5], \"context\": null}"), BriefInsight{}},
        {QStringLiteral("{\"overdue\": [2, 1]}"), BriefInsight{std::nullopt, {items[2].id(), items[1].id()}, {}}},
        {QStringLiteral("no JSON here"), BriefInsight{}},
        {QStringLiteral("} backwards {"), BriefInsight{}},
        {QStringLiteral("[1, 2] {not json}"), BriefInsight{}},
        {QStringLiteral("{\"a\": 1} and [\"b\"] }"), BriefInsight{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeetingBriefs::parseInsight(c.reply, items, 4), c.expected) << c.reply.toStdString();
}

TEST(BriefInsightReply, NumbersPastTheThirtiethItemAreIgnored)
{
    const std::vector<ActionItem> all = openItems(40);
    // The reply's numbers index the list that was sent, not the full one: 29 is the last valid
    // number, while 30 and 39 fall outside although such items exist in `all`.
    const std::vector<ActionItem> sent(all.begin(), all.begin() + 30);
    const BriefInsight insight = MeetingBriefs::parseInsight(QStringLiteral("{\"overdue\": [29, 30, 39]}"), sent, 4);
    EXPECT_EQ(insight.overdue, QSet<QString>{all[29].id()});
}

TEST(BriefInsightPrompt, MatchesTheGoldenTexts)
{
    // The language and the moment are both fixed here, so the texts don't vary with the machine or
    // the day. A change of wording needs the golden files changed with it.
    LanguageGuard language(AppLanguage::spanish);
    const QDateTime now(QDate(2026, 3, 2), QTime(23, 59, 59), QTimeZone::UTC);
    expectGolden(QStringLiteral("brief-insight-system.txt"), MeetingBriefs::insightSystemText(now));
    expectGolden(QStringLiteral("brief-insight-user-40.txt"),
                 MeetingBriefs::insightUserText(openItems(40), QStringLiteral("## Reunión\nActa.")));
    expectGolden(QStringLiteral("brief-insight-user-none.txt"),
                 MeetingBriefs::insightUserText({}, QStringLiteral("## Reunión\nActa.")));
}

namespace {

// Adds the cloud side to the briefs fixture. The credentials are held by shared pointer, so a test
// can take the key away after start() and the code under test sees it.
class BriefInsightTest : public BriefsFixture {
protected:
    void SetUp() override
    {
        BriefsFixture::SetUp();
        credentials = std::make_shared<FakeCloudCredentials>();
        credentials->key = QStringLiteral("sk-test");
        CloudCredentials::setShared(credentials);
        useCloudEndpoint(server.url(QStringLiteral("/v1/messages")));
        // Six meetings of the series, a week apart, the newest a day ago.
        for (int i = 5; i >= 0; --i)
            meetings.push_back(seriesMeeting(kSeries, clock.now().addDays(-1 - 7 * i),
                                             QStringLiteral("- [ ] Tarea de la sesión %1 — Luis").arg(6 - i)));
        start();
    }
    void TearDown() override
    {
        BriefsFixture::TearDown();
        // The shared credentials and the client's options are not fixture members; left as they
        // are, they would carry over into the next test of the same process.
        CloudCredentials::setShared(nullptr);
        ClaudeClient::setOptions({});
    }

    // Asks the model again at each call, so the result follows later changes to the meetings, the
    // tasks and the clock. Both optionals are dereferenced unchecked: the series must have a key
    // and a brief.
    MeetingBrief brief() const { return *model->brief(*MeetingSeries::seriesKey(kSeries), clock.now()); }
    std::optional<BriefInsight> ask(std::shared_ptr<CloudCancellation> cancellation = nullptr)
    {
        // waitFor runs an event loop until the coroutine ends, so the tests can be written as
        // plain sequential code.
        return QCoro::waitFor(briefs().insight(brief(), std::move(cancellation)));
    }

    FakeHttpServer server;
    std::shared_ptr<FakeCloudCredentials> credentials;
    std::vector<Meeting> meetings; // oldest first
};

// Fits a brief with at least one open to-do. With four sessions "Sala" is right at the limit, and
// "Fechas" with 5 is one above it.
const QString kReply = QStringLiteral("{\"context\": \"Falta el presupuesto.\", \"overdue\": [0], "
                                      "\"repeating\": [{\"topic\": \"Sala\", \"sessions\": 4}, {\"topic\": \"Fechas\", \"sessions\": 5}]}");

} // namespace

TEST_F(BriefInsightTest, UsesTheNewestFourMeetingsAndChargesTheLast)
{
    server.enqueue(200, cloudReply(kReply, QStringLiteral("end_turn"), 1000, 200));
    const std::optional<BriefInsight> insight = ask();
    ASSERT_TRUE(insight.has_value());
    EXPECT_EQ(insight->context, QStringLiteral("Falta el presupuesto."));
    // Four sessions: a topic of five is dropped.
    EXPECT_EQ(insight->repeating, (std::vector<BriefInsight::Topic>{{QStringLiteral("Sala"), 4}}));
    EXPECT_EQ(insight->overdue, QSet<QString>{brief().open[0].id()});

    ASSERT_EQ(server.requests().size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(server.requests()[0].body).object();
    EXPECT_EQ(body.value(QStringLiteral("model")).toString(), QStringLiteral("claude-haiku-5-5"));
    EXPECT_EQ(body.value(QStringLiteral("max_tokens")).toInt(), 1500);
    // The minutes of the newest four meetings only; each meeting's minutes
    // differ in a word of their own.
    const QString user =
        body.value(QStringLiteral("messages")).toArray()[0].toObject().value(QStringLiteral("content")).toString();
    // Searches from the heading on, as the task texts could also stand in the to-do list before
    // it. The assertion below matters: without the heading, indexOf gives -1 and the slice would
    // not start at the minutes.
    const QString minutes = user.mid(user.indexOf(QStringLiteral("\n\nMINUTES:\n")));
    ASSERT_GE(user.indexOf(QStringLiteral("\n\nMINUTES:\n")), 0);
    // Four of six sessions are sent, so the first one expected is 6 - 4 + 1 = 3.
    for (int session = 1; session <= 6; ++session)
        EXPECT_EQ(minutes.contains(QStringLiteral("Tarea de la sesión %1").arg(session)), session >= 3) << session;

    // The cost of the request is booked on the newest meeting of the series, with the token counts
    // from the reply.
    const std::optional<Meeting> last = model->store().meeting(meetings.back().id);
    ASSERT_TRUE(last && last->claudeUsage);
    EXPECT_EQ(last->claudeUsage->inputTokens, 1000);
    EXPECT_EQ(last->claudeUsage->outputTokens, 200);
    EXPECT_EQ(last->claudeUsage->calls, 1);
    // Saved, not only changed in memory.
    model->store().flush();
    // A second store on the same folder reads what the flush wrote, so this fails if the usage
    // lives just in the first store's memory.
    MeetingStore reread(dataFolder, clock);
    ASSERT_TRUE(reread.meeting(meetings.back().id)->claudeUsage.has_value());
    EXPECT_EQ(reread.meeting(meetings.back().id)->claudeUsage->inputTokens, 1000);
    EXPECT_EQ(MeetingStore(dataFolder, clock).meeting(meetings.front().id)->claudeUsage, std::nullopt);
}

TEST_F(BriefInsightTest, CachedForTheUtcDayAndTheMinutes)
{
    // Ten minutes before midnight UTC: advancing 300 seconds gives 23:55 on the same day, and 600
    // more give 00:05 on the next, which changes the key.
    clock.set(QDateTime(QDate(2026, 3, 2), QTime(23, 50), QTimeZone::UTC));
    server.enqueue(200, cloudReply(kReply));
    server.enqueue(200, cloudReply(kReply));
    server.enqueue(200, cloudReply(kReply));
    const std::optional<BriefInsight> first = ask();
    ASSERT_TRUE(first.has_value());
    const QString key = MeetingBriefs::insightKey(brief(), clock.now());
    EXPECT_EQ(key.size(), 64);

    // Marking a to-do done leaves the key as it was: the kept insight, whole
    // every time it is asked.
    model->tasks().set(ActionStatus::done, brief().open[0].key);
    clock.advance(300);
    EXPECT_EQ(ask(), first);
    EXPECT_EQ(ask(), first);
    EXPECT_EQ(server.requests().size(), 1);

    // Past midnight UTC: asked again.
    clock.advance(600);
    EXPECT_NE(MeetingBriefs::insightKey(brief(), clock.now()), key);
    ASSERT_TRUE(ask().has_value());
    EXPECT_EQ(server.requests().size(), 2);

    // Changed minutes of a meeting of the insight: asked again.
    Meeting changed = *model->store().meeting(meetings.back().id);
    changed.summary = *changed.summary + QStringLiteral("\n- [ ] Otra cosa — Eva");
    model->store().save(changed);
    ASSERT_TRUE(ask().has_value());
    EXPECT_EQ(server.requests().size(), 3);
}

TEST_F(BriefInsightTest, ADeletedLastMeetingIsNotChargedButTheInsightStays)
{
    server.enqueue(200, cloudReply(kReply));
    // Taken before the deletion, as a brief asked for afterwards would no longer include this
    // meeting. The request thus ends with no meeting to book its cost on; it must neither fail nor
    // bring the meeting back.
    const MeetingBrief kept = brief();
    model->deleteMeeting(meetings.back().id);
    ASSERT_FALSE(model->store().meeting(meetings.back().id).has_value());
    const std::optional<BriefInsight> insight = QCoro::waitFor(briefs().insight(kept));
    ASSERT_TRUE(insight.has_value());
    EXPECT_FALSE(model->store().meeting(meetings.back().id).has_value());
    // Cached: a second call asks nothing.
    EXPECT_TRUE(QCoro::waitFor(briefs().insight(kept)).has_value());
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(BriefInsightTest, FailuresAreReportedAndNotCachedCancellationsAreSilent)
{
    server.enqueue(400, cloudErrorBody(QStringLiteral("bad request")));
    // An HTTP error gives an empty result and exactly one report; the caller sees no difference
    // from a cancellation, which reports nothing.
    EXPECT_EQ(ask(), std::nullopt);
    ASSERT_EQ(telemetry.errors.size(), 1u);
    EXPECT_EQ(telemetry.errors[0].area, QStringLiteral("brief_insight"));
    EXPECT_FALSE(telemetry.errors[0].message.isEmpty());
    EXPECT_EQ(telemetry.errors[0].detail, std::nullopt);

    auto cancellation = std::make_shared<CloudCancellation>();
    // Cancelled before the call starts, and no reply is queued for it. The error count below has
    // to stay at the one from the failed request.
    cancellation->cancel();
    EXPECT_EQ(ask(cancellation), std::nullopt);
    EXPECT_EQ(telemetry.errors.size(), 1u);

    // Nothing was cached: the next call asks again and succeeds.
    server.enqueue(200, cloudReply(kReply));
    EXPECT_TRUE(ask().has_value());
}

TEST_F(BriefInsightTest, NoInsightWithoutTheCloudModelOrARouteOrAnEarlierMeeting)
{
    // The cloud model has to be chosen by name: with the automatic engine there is no insight
    // either, although a key is present.
    for (SummaryEngine engine : {SummaryEngine::automatic, SummaryEngine::local, SummaryEngine::apple}) {
        model->setSummaryEngine(engine);
        EXPECT_EQ(ask(), std::nullopt);
    }
    model->setSummaryEngine(SummaryEngine::claude);
    credentials->key.reset();
    EXPECT_EQ(ask(), std::nullopt);
    // The key is put back so that just one condition is unmet at a time; here it is the empty list
    // of earlier meetings.
    credentials->key = QStringLiteral("sk-test");
    MeetingBrief empty = brief();
    empty.earlier.clear();
    EXPECT_EQ(QCoro::waitFor(briefs().insight(empty)), std::nullopt);
    // No reply was queued in this test. All these cases must stop before a request is sent, and
    // they are ordinary states, not errors to report.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(telemetry.errors.empty());
}
