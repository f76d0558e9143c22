/*
 * Checks what AskAllChat shows and allows, on real stores in a temporary folder. The conversation
 * is written straight into the chat store, and the tests read back bubbles, chips, flags and the
 * cost line. What lies beyond the stores, such as the route to the cloud, the sign-in state and
 * the asking itself, goes through Environment callbacks that read the fixture's flags or record
 * the call in `asked` and `opened`. No store change announces a flipped flag, so refresh() tells
 * the chat to look again.
 */
#include "insights/AskAllChat.h"

#include "SearchFixtures.h"
#include "records/MeetingStore.h"
#include "records/SeriesChatStore.h"
#include "support/RecordingTelemetry.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavu;

namespace {

// gtest builds a new fixture for each test, so each one starts with an empty folder, no messages,
// a reachable route and costs hidden.
class AskAllChatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        meetings = std::make_unique<MeetingStore>(dir.path(), clock);
        chats = std::make_unique<SeriesChatStore>(telemetry, dir.path(), clock);
        // The callbacks capture `this` and read the flags at the time of the call, so a test can
        // switch a condition after the chat is built.
        environment.cloudReachable = [this] { return reachable; };
        environment.signedIn = [this] { return signedIn; };
        environment.backendConfigured = [this] { return configured; };
        environment.showCosts = [this] { return showCosts; };
        environment.formattedCost = [](const ClaudeUsage& u) { return QStringLiteral("$%1").arg(u.costUSD, 0, 'f', 2); };
        environment.askAll = [this](const QString& q) { asked.append(q); };
        environment.openMeeting = [this](const QString& id, std::optional<double> at) { opened.push_back({id, at}); };
        // Comes last, as the chat is built on both stores and on the filled environment.
        chat = std::make_unique<AskAllChat>(*chats, *meetings, environment);
    }

    // Saves a finished meeting whose three possible titles differ, so a test can tell which one a
    // chip shows. A failed ASSERT in here leaves this helper alone; the calling test runs on.
    void addMeeting(const QString& id, const QDateTime& start, std::optional<QString> custom = {},
                    std::optional<QString> automatic = {})
    {
        Meeting m;
        m.id = id;
        m.title = QStringLiteral("Stored ") + id;
        m.customTitle = custom;
        m.autoTitle = automatic;
        m.startedAt = start;
        m.status = MeetingStatus::done;
        ASSERT_TRUE(QDir().mkpath(meetings->meetingsFolder() + u'/' + id)); // the store makes no folder on save
        meetings->save(m);
        ASSERT_FALSE(meetings->saveError());
    }

    // Puts a message into the conversation without going through send(), so nothing lands in
    // `asked`. Leaving `sources` out differs from passing an empty list: without a list an answer
    // may link any existing meeting, with one it may link just the meetings listed. The clock
    // stands still, so messages share one date and their order comes from the appends.
    void say(ChatMessage::Role role, const QString& text, std::optional<std::vector<QString>> sources = {},
             bool isError = false, std::optional<ClaudeUsage> usage = {})
    {
        ChatMessage m;
        m.role = role;
        m.text = text;
        m.sources = std::move(sources);
        m.isError = isError;
        m.usage = usage;
        m.date = clock.now();
        chats->append(m, AskAllChat::chatKey());
    }

    // Members are destroyed in reverse order: the chat goes before the stores it was built on, and
    // the stores go before the folder they write to.
    QTemporaryDir dir;
    FixedClock clock{test::local(2025, 6, 11, 12)};
    test::RecordingTelemetry telemetry;
    std::unique_ptr<MeetingStore> meetings;
    std::unique_ptr<SeriesChatStore> chats;
    AskAllChat::Environment environment;
    std::unique_ptr<AskAllChat> chat;
    bool reachable = true, signedIn = true, configured = true, showCosts = false;
    QStringList asked;
    std::vector<std::pair<QString, std::optional<double>>> opened;
};

TEST_F(AskAllChatTest, SendGuards)
{
    // Spaces and line breaks only: nothing is asked and the draft stays.
    chat->setDraft(QStringLiteral("  \n "));
    EXPECT_FALSE(chat->canSend());
    // Calls send() although canSend() is false: the guard has to hold inside send() too, not just
    // in the state of a button.
    chat->send(chat->draft());
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(chat->draft(), QStringLiteral("  \n "));

    // A question is asked trimmed, and the draft empties.
    chat->setDraft(QStringLiteral("  ¿Qué pasó?\n"));
    EXPECT_TRUE(chat->canSend());
    chat->send(chat->draft());
    EXPECT_EQ(asked, QStringList{QStringLiteral("¿Qué pasó?")});
    EXPECT_TRUE(chat->draft().isEmpty());

    // One in flight: everything that sends or clears is off.
    say(ChatMessage::Role::user, QStringLiteral("¿Qué pasó?"));
    // Marks this conversation as awaiting an answer, the state in which isWaiting() is true. A
    // message is stored first, so canClear() is false because of the wait and not because the chat
    // is empty.
    chats->setPending({AskAllChat::chatKey()});
    chat->setDraft(QStringLiteral("otra"));
    EXPECT_TRUE(chat->isWaiting());
    EXPECT_FALSE(chat->canSend());
    EXPECT_FALSE(chat->suggestionsEnabled());
    EXPECT_FALSE(chat->canClear());
    chat->send(QStringLiteral("otra"));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(chat->draft(), QStringLiteral("otra"));

    // No route to the cloud model.
    chats->setPending({});
    reachable = false;
    chat->refresh(); // the route is outside the stores
    EXPECT_FALSE(chat->canSend());
    EXPECT_FALSE(chat->suggestionsEnabled());
    // The suggestions are still listed while disabled, so one can be passed to send(), which must
    // refuse it; `asked` stays at the one earlier question.
    chat->send(chat->suggestions().front());
    EXPECT_EQ(asked.size(), 1);
    // Clearing needs no route, just a stored message and no pending answer.
    EXPECT_TRUE(chat->canClear());
}

TEST_F(AskAllChatTest, SignInRowConditions)
{
    struct Case {
        bool reachable, signedIn, configured, shown, keyHint;
    };
    // Without a route, the sign-in row shows if the user is signed out and a backend is
    // configured; otherwise the key row takes its place. With a route neither shows, whatever the
    // other two flags say.
    const Case cases[] = {
        {false, false, true, true, false},
        {true, false, true, false, false}, // a key of the user's own gives a route
        {false, true, true, false, true},  // signed in, yet no route: the key row says why
        {false, false, false, false, true}, // no backend: controls off, the key row says why
        {true, false, false, false, false},
    };
    for (const Case& c : cases) {
        reachable = c.reachable;
        signedIn = c.signedIn;
        configured = c.configured;
        chat->refresh();
        EXPECT_EQ(chat->showsSignIn(), c.shown) << c.reachable << c.signedIn << c.configured;
        EXPECT_EQ(chat->showsKeyHint(), c.keyHint) << c.reachable << c.signedIn << c.configured;
        // Exactly one of: a route, the sign-in row, the key row.
        EXPECT_EQ(int(c.reachable) + int(chat->showsSignIn()) + int(chat->showsKeyHint()), 1);
    }
    reachable = false;
    signedIn = false;
    configured = false;
    chat->refresh();
    EXPECT_FALSE(chat->suggestionsEnabled());
}

TEST_F(AskAllChatTest, EmptyChat)
{
    EXPECT_EQ(chat->messageCount(), 0);
    EXPECT_EQ(chat->suggestions().size(), 3);
    EXPECT_EQ(chat->suggestions().front(), QStringLiteral("¿Qué me pidieron esta semana?"));
    // There is nothing to clear yet, although the route is open and no answer is pending.
    EXPECT_FALSE(chat->canClear());
    EXPECT_TRUE(chat->costLine().isEmpty());
}

TEST_F(AskAllChatTest, AnswersGetNumberedChips)
{
    addMeeting(QStringLiteral("m1"), test::local(2025, 6, 2, 10), QStringLiteral("Comité"), QStringLiteral("Auto"));
    addMeeting(QStringLiteral("m2"), test::local(2025, 6, 4, 10), std::nullopt, QStringLiteral("Revisión"));
    say(ChatMessage::Role::user, QStringLiteral("¿Qué pasó?"));
    // Numbers follow the first appearance in the text, not the order of the sources: m2 at 01:05
    // becomes 1 and m1 becomes 2. The repeated link reuses 1 and adds no chip. `gone` is listed as
    // a source but is not in the store, so its marker disappears together with the space before
    // it.
    say(ChatMessage::Role::assistant,
        QStringLiteral("Plan [[m2@01:05]] y gasto [[m1]]. Borrada [[gone]]. Otra vez [[m2@01:05]]."),
        std::vector<QString>{"m1", "m2", "gone"});

    const auto bubbles = chat->bubbles();
    ASSERT_EQ(bubbles.size(), 2u);
    EXPECT_EQ(bubbles[0].kind, AskAllChat::Bubble::Kind::question);
    const auto& answer = bubbles[1];
    EXPECT_EQ(answer.kind, AskAllChat::Bubble::Kind::answer);
    EXPECT_EQ(answer.text, QStringLiteral("Plan [1] y gasto [2]. Borrada. Otra vez [1]."));
    ASSERT_EQ(answer.chips.size(), 2u);
    EXPECT_EQ(answer.chips[0].number, 1);
    EXPECT_EQ(answer.chips[0].meetingID, "m2");
    EXPECT_EQ(answer.chips[0].title, QStringLiteral("Revisión"));
    EXPECT_TRUE(answer.chips[0].detail.startsWith(QStringLiteral("· ")));
    EXPECT_TRUE(answer.chips[0].detail.endsWith(QStringLiteral(" · 01:05")));
    EXPECT_EQ(answer.chips[0].tooltip, QStringLiteral("Abrir en este momento de la transcripción"));
    EXPECT_EQ(answer.chips[1].number, 2);
    EXPECT_EQ(answer.chips[1].title, QStringLiteral("Comité")); // the custom title over the automatic one
    // The "· " that opens a detail has no space before it, so this count finds just the separator
    // in front of a moment, and m1 was linked without one.
    EXPECT_EQ(answer.chips[1].detail.count(QStringLiteral(" · ")), 0);
    EXPECT_EQ(answer.chips[1].tooltip, QStringLiteral("Abrir esta reunión"));

    // The chip opens its meeting at its moment.
    const QVariantList items = chat->messageItems();
    // Goes through the variant maps rather than the Bubble structs, so the conversion of `at` is
    // covered both ways: 01:05 arrives as 65 seconds, and a link without a moment arrives as an
    // empty optional.
    const QVariantMap chip = items[1].toMap()[QStringLiteral("chips")].toList()[0].toMap();
    chat->openChip(chip[QStringLiteral("meetingID")].toString(), chip[QStringLiteral("at")]);
    const QVariantMap plain = items[1].toMap()[QStringLiteral("chips")].toList()[1].toMap();
    chat->openChip(plain[QStringLiteral("meetingID")].toString(), plain[QStringLiteral("at")]);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], (std::pair<QString, std::optional<double>>{"m2", 65.0}));
    EXPECT_EQ(opened[1], (std::pair<QString, std::optional<double>>{"m1", std::nullopt}));
}

TEST_F(AskAllChatTest, DeletedMeetingsAndAnswersWithoutSources)
{
    addMeeting(QStringLiteral("m1"), test::local(2025, 6, 2, 10));
    addMeeting(QStringLiteral("m2"), test::local(2025, 6, 3, 10));
    // An older answer without sources may link any meeting that exists.
    say(ChatMessage::Role::assistant, QStringLiteral("Ver [[m2]] y [[m1]]."));
    // An answer whose sources leave out a meeting does not link it.
    say(ChatMessage::Role::assistant, QStringLiteral("Ver [[m2]] y [[m1]]."), std::vector<QString>{"m1"});
    // The meeting goes from the data folder once its file is written; the
    // stores are read again.
    meetings->flush();
    ASSERT_TRUE(QDir(meetings->meetingsFolder() + QStringLiteral("/m2")).removeRecursively());
    // The chat is built on the meeting store, so it has to go first and be rebuilt after it. The
    // chat store stays, and with it both answers.
    chat.reset();
    meetings.reset();
    meetings = std::make_unique<MeetingStore>(dir.path(), clock);
    chat = std::make_unique<AskAllChat>(*chats, *meetings, environment);
    ASSERT_FALSE(meetings->meeting(QStringLiteral("m2")));
    ASSERT_TRUE(meetings->meeting(QStringLiteral("m1")));

    const auto bubbles = chat->bubbles();
    ASSERT_EQ(bubbles.size(), 2u);
    // Numbers are given to the links that remain, so m1 gets 1 although it stands second in the
    // text. The "y" stays, as just the marker and its space are taken out.
    EXPECT_EQ(bubbles[0].text, QStringLiteral("Ver y [1]."));
    ASSERT_EQ(bubbles[0].chips.size(), 1u);
    EXPECT_EQ(bubbles[0].chips[0].meetingID, "m1");
    EXPECT_EQ(bubbles[0].chips[0].number, 1);
    EXPECT_EQ(bubbles[1].text, QStringLiteral("Ver y [1]."));
}

TEST_F(AskAllChatTest, ErrorsAreWarningsWithoutChips)
{
    // The meeting exists, so a normal answer could link it; the missing chip below is due to the
    // error flag alone.
    addMeeting(QStringLiteral("m1"), test::local(2025, 6, 2, 10));
    say(ChatMessage::Role::assistant, QStringLiteral("Falló **todo** [[m1]]"), std::nullopt, true);
    const auto bubbles = chat->bubbles();
    ASSERT_EQ(bubbles.size(), 1u);
    EXPECT_EQ(bubbles[0].kind, AskAllChat::Bubble::Kind::warning);
    // An error text is shown as stored: neither the asterisks nor the link marker is touched.
    EXPECT_EQ(bubbles[0].text, QStringLiteral("Falló **todo** [[m1]]"));
    EXPECT_TRUE(bubbles[0].chips.empty());
    EXPECT_EQ(chat->messageItems()[0].toMap()[QStringLiteral("kind")], QStringLiteral("warning"));
}

TEST_F(AskAllChatTest, CostLineNeedsUsageAndTheSetting)
{
    showCosts = true;
    say(ChatMessage::Role::user, QStringLiteral("¿Qué?"));
    // The setting is on, but a question carries no usage, so there is no cost to show yet.
    EXPECT_TRUE(chat->costLine().isEmpty());
    ClaudeUsage usage;
    usage.costUSD = 0.25;
    usage.calls = 1;
    say(ChatMessage::Role::assistant, QStringLiteral("Nada."), std::vector<QString>{}, false, usage);
    // The amount comes from the fixture's formattedCost, which prints two decimals: 0.25 gives
    // $0.25.
    EXPECT_EQ(chat->costLine(), QStringLiteral("Chat: $0.25"));
    showCosts = false;
    chat->refresh(); // the setting is outside the stores
    EXPECT_TRUE(chat->costLine().isEmpty());
}

TEST_F(AskAllChatTest, ClearingRemovesOnlyTheConversation)
{
    addMeeting(QStringLiteral("m1"), test::local(2025, 6, 2, 10));
    say(ChatMessage::Role::user, QStringLiteral("¿Qué?"));
    // A second conversation in the same store and folder, under its own key; it must outlive the
    // clearing in memory and on disk.
    ChatMessage other;
    other.text = QStringLiteral("serie");
    chats->append(other, QStringLiteral("comite"));
    const QDir series(chats->folder());
    const QString ownFile = SeriesChatStore::fileName(AskAllChat::chatKey());
    // Writes both files now. Without it the later check that the file is gone could pass simply
    // because it was never written.
    chats->flush();
    ASSERT_TRUE(series.exists(ownFile));

    int changed = 0;
    QObject::connect(chat.get(), &AskAllChat::changed, [&] { ++changed; });
    chat->setConfirmClear(true);
    // No flush follows: the file has to be gone when clearChat() returns. The call also takes back
    // the confirmation flag set just before.
    chat->clearChat();
    EXPECT_FALSE(chat->confirmClear());
    EXPECT_EQ(chat->messageCount(), 0);
    EXPECT_FALSE(series.exists(ownFile));
    EXPECT_TRUE(series.exists(SeriesChatStore::fileName(QStringLiteral("comite"))));
    EXPECT_EQ(chats->messages(QStringLiteral("comite")).size(), 1u);
    EXPECT_TRUE(meetings->meeting(QStringLiteral("m1")));
    EXPECT_GE(changed, 1); // the pane redraws
}

} // namespace
