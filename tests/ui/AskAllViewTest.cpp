// The chat over all meetings on a real application model over a temporary
// data folder, its cloud model a loopback server: the view model driven
// directly, then AskAllView.qml loaded offscreen, where any QML warning
// fails, with images of each state written for review.
#include "QmlHarness.h"
#include "model/ModelTestSupport.h"
#include "summaries/CloudReplies.h"
#include "summaries/FakeCloudCredentials.h"
#include "summaries/LoopbackCloud.h"
#include "summaries/FakeHttpServer.h"

#include "foundation/AppLanguage.h"
#include "insights/AskAllChat.h"
#include "records/SeriesChatStore.h"
#include "summaries/ClaudeClient.h"
#include "summaries/CloudUsage.h"
#include "ui/library/AskAllViewModel.h"
#include "ui/library/LibraryQml.h"
#include "ui/tasks/TasksQml.h"
#include "ui/library/LibraryViewModel.h"
#include "ui/library/MarkdownView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavu;
using namespace kavu::test;
using namespace Qt::StringLiterals;

namespace {

// The key this conversation has in the series chat store. say() appends under it by default,
// waitForAnswer() looks for it among the pending chats, and the clearing test derives the chat's
// file name from it.
const QString kAll = u"all-meetings:"_s;
const QString url = u"qrc:/kavu/library/AskAllView.qml"_s;

// The tests reach the chat by two routes. Those without QML call viewModel(), which builds its own
// AskAllViewModel over the model; those that call load() must go through paneChat(), because the
// pane has a view model of its own. Both share one model and so the same stored messages, but
// state such as the draft belongs to the chat object a test talks to.
class AskAllViewTest : public ModelFixture {
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        AppLanguage::setCurrent(AppLanguage::spanish);
        registerAskAllQml();
        credentials = std::make_shared<FakeCloudCredentials>();
        credentials->key = u"sk-test"_s;
        // The shared credentials and the cloud endpoint are settings of the whole process, so they
        // are in place before the model is built and TearDown() puts both back.
        CloudCredentials::setShared(credentials);
        useCloudEndpoint(server.url(u"/v1/messages"_s));
        model = makeModel();
    }
    void TearDown() override
    {
        // The pane and the view model were both given a plain pointer to the model, so they go
        // before it does.
        harness.reset();
        vm.reset();
        model.reset();
        CloudCredentials::setShared(nullptr);
        ClaudeClient::setOptions({});
        ModelFixture::TearDown();
    }

    // A stored meeting with minutes and a short transcript.
    QString addMeeting(const QString& id, int daysAgo, std::optional<QString> custom = {},
                       std::optional<QString> automatic = {})
    {
        Meeting m;
        m.id = id;
        m.title = u"Reunión "_s + id;
        m.customTitle = std::move(custom);
        m.autoTitle = std::move(automatic);
        m.appName = u"Zoom"_s;
        // Dates count back from the fixture's clock, so a larger daysAgo means an older meeting.
        m.startedAt = clock.now().addDays(-daysAgo);
        m.endedAt = m.startedAt.addSecs(1800);
        m.status = MeetingStatus::done;
        m.summary = u"## Resumen\nSe habló del presupuesto de %1."_s.arg(id);
        TranscriptSegment line;
        // 65 seconds is the moment that a mark such as [[m2@1:05]] cites: 1 × 60 + 5.
        line.start = 65;
        line.end = 70;
        line.text = u"El presupuesto sube un diez por ciento."_s;
        m.transcript.push_back(line);
        EXPECT_TRUE(QDir().mkpath(model->store().meetingsFolder() + u'/' + id));
        model->store().save(m);
        return id;
    }

    // Puts a message straight into the store, with no request to the server, so a test can stage a
    // conversation or an error. Leaving out `sources` is not the same as naming some: without them
    // an answer may link any existing meeting, with them only those listed.
    void say(ChatMessage::Role role, const QString& text, std::optional<std::vector<QString>> sources = {},
             bool isError = false, std::optional<ClaudeUsage> usage = {}, const QString& key = kAll)
    {
        ChatMessage m;
        m.role = role;
        m.text = text;
        m.sources = std::move(sources);
        m.isError = isError;
        m.usage = std::move(usage);
        m.date = clock.now();
        model->seriesChats().append(m, key);
    }

    // Built on first use, so a test can store its meetings and messages before the view model sees
    // the model.
    AskAllViewModel& viewModel()
    {
        if (!vm) {
            vm = std::make_unique<AskAllViewModel>();
            vm->setModel(model.get());
        }
        return *vm;
    }
    AskAllChat& chat() { return *viewModel().chat(); }

    // Waiting this way keeps the event loop turning, which the reply needs in order to arrive. It
    // gives false after 30 seconds, and true at once if nothing is pending, so it must be called
    // after the question is sent.
    bool waitForAnswer() { return QTest::qWaitFor([&] { return !model->seriesChats().pending().contains(kAll); }, 30000); }

    // An index past the end gives an empty map, so a missing message fails the comparisons instead
    // of reading outside the list.
    QVariantMap message(int index) { return viewModel().messages().value(index).toMap(); }
    static QVariantList chips(const QVariantMap& message) { return message.value(u"chips"_s).toList(); }

    // The text of the last turn in a recorded request. The content of a turn may be a plain string
    // or a list of blocks; for a list, the first block's text is taken. `request` must be a valid
    // index, so callers check the number of requests first.
    QString lastTurn(qsizetype request) const
    {
        const QJsonArray turns = QJsonDocument::fromJson(server.requests()[request].body).object()[u"messages"_s].toArray();
        const QJsonValue content = turns.last()[u"content"_s];
        return content.isString() ? content.toString() : content.toArray()[0].toObject()[u"text"_s].toString();
    }

    // The pane in a window of its own.
    bool load()
    {
        harness = std::make_unique<QmlHarness>();
        if (!harness->loadFixed(url, {{u"model"_s, QVariant::fromValue<QObject*>(model.get())}}, QSize(760, 560)))
            return false;
        harness->settle();
        return true;
    }
    QQuickItem* find(const QString& name) const { return harness->find(name); }
    // The chat behind the loaded pane, found through the root item's viewModel property. Null if
    // that property holds something else; load() must have succeeded before.
    AskAllChat* paneChat() const
    {
        auto* pane = qobject_cast<AskAllViewModel*>(harness->root()->property("viewModel").value<QObject*>());
        return pane ? pane->chat() : nullptr;
    }
    bool shown(const QString& name) const
    {
        // A missing item counts as not shown, so EXPECT_FALSE(shown(...)) accepts both a hidden
        // item and one never created. Tests that need the item to be absent check find() instead.
        QQuickItem* item = find(name);
        return item && item->isVisible();
    }
    // Types text into the window's focused item, one key press a character.
    void type(const QString& text)
    {
        for (const QChar c : text) {
            // The character travels as the event's text and the key code stays unknown, so letters
            // such as ¿ or ñ need no key of their own. Return is sent with keyClick() instead,
            // because there the key itself matters.
            QTest::sendKeyEvent(QTest::Press, harness->window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, harness->window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    std::string warnings() const { return harness->warnings().join(u'\n').toStdString(); }

    FakeHttpServer server;
    std::shared_ptr<FakeCloudCredentials> credentials;
    std::unique_ptr<TestableAppModel> model;
    std::unique_ptr<AskAllViewModel> vm;
    std::unique_ptr<QmlHarness> harness;
};

} // namespace

TEST_F(AskAllViewTest, AQuestionTravelsThroughTheModelAndComesBackWithSources)
{
    // m1 has both a custom and an automatic title, m2 only an automatic one: the chips below show
    // which title wins in each case.
    addMeeting(u"m1"_s, 7, u"Comité"_s, u"Automático"_s);
    addMeeting(u"m2"_s, 2, std::nullopt, u"Revisión de cuentas"_s);
    // Three marks but two places: m2 at 1:05 is cited first and again at the end, m1 once in
    // between. Numbers follow first appearance, so m2 becomes 1, m1 becomes 2, and the repeated
    // mark reuses 1.
    ScriptedResponse slow{200, cloudReply(u"El presupuesto sube [[m2@1:05]], como se dijo antes [[m1]]. **Ojo** [[m2@1:05]]."_s)};
    slow.chunks = 2;
    slow.chunkIntervalMs = 150;
    server.enqueue(slow);
    QSignalSpy redraws(&viewModel(), &AskAllViewModel::messagesChanged);

    // The blanks and the line break around the question must be gone both from the bubble and from
    // the request, which are compared with the bare text below.
    chat().setDraft(u"  ¿Qué se dijo del presupuesto?\n"_s);
    ASSERT_TRUE(chat().canSend());
    chat().send(chat().draft());
    EXPECT_TRUE(chat().draft().isEmpty());

    // In flight: the question shows, every sending control is off, and a
    // second question goes nowhere.
    EXPECT_TRUE(chat().isWaiting());
    ASSERT_EQ(viewModel().messages().size(), 1);
    EXPECT_EQ(message(0)[u"kind"_s], u"question"_s);
    EXPECT_EQ(message(0)[u"text"_s], u"¿Qué se dijo del presupuesto?"_s);
    chat().setDraft(u"otra"_s);
    EXPECT_FALSE(chat().canSend());
    EXPECT_FALSE(chat().suggestionsEnabled());
    EXPECT_FALSE(chat().canClear());
    const int redrawsBeforeTyping = int(redraws.size());
    chat().setDraft(u"otra pregunta"_s);
    EXPECT_EQ(redraws.size(), redrawsBeforeTyping); // typing rebuilds no bubble
    // This call must change nothing. The proof comes after the answer: the server saw a single
    // request, and the draft still holds this second question.
    chat().send(chat().draft());

    ASSERT_TRUE(waitForAnswer());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(lastTurn(0), u"¿Qué se dijo del presupuesto?"_s);
    EXPECT_EQ(chat().draft(), u"otra pregunta"_s);
    EXPECT_TRUE(chat().canSend());

    ASSERT_EQ(viewModel().messages().size(), 2);
    const QVariantMap answer = message(1);
    EXPECT_EQ(answer[u"kind"_s], u"answer"_s);
    // The renderer gets the text with numbered references.
    MarkdownView* markdown = viewModel().answerView(answer[u"id"_s].toString());
    ASSERT_TRUE(markdown);
    EXPECT_EQ(answer[u"markdown"_s].value<QObject*>(), markdown);
    EXPECT_EQ(markdown->markdown(), u"El presupuesto sube [1], como se dijo antes [2]. **Ojo** [1]."_s);
    EXPECT_TRUE(markdown->meetingID().isEmpty());
    EXPECT_FALSE(markdown->momentsEnabled());
    const QVariantList sources = chips(answer);
    // Two chips for three marks, since the repeated citation of m2 shares its chip.
    ASSERT_EQ(sources.size(), 2);
    const QVariantMap first = sources[0].toMap();
    const QVariantMap second = sources[1].toMap();
    EXPECT_EQ(first[u"number"_s], 1);
    EXPECT_EQ(first[u"meetingID"_s], u"m2"_s);
    EXPECT_EQ(first[u"title"_s], u"Revisión de cuentas"_s);
    EXPECT_EQ(first[u"at"_s].toDouble(), 65.0);
    EXPECT_TRUE(first[u"detail"_s].toString().endsWith(u" · 01:05"_s)) << first[u"detail"_s].toString().toStdString();
    EXPECT_EQ(first[u"tooltip"_s], u"Abrir en este momento de la transcripción"_s);
    EXPECT_EQ(second[u"number"_s], 2);
    EXPECT_EQ(second[u"title"_s], u"Comité"_s); // the custom title over the automatic one
    // A citation without a time may come as an invalid or as a null variant; either means the
    // meeting opens at no particular moment.
    EXPECT_FALSE(second[u"at"_s].isValid() && !second[u"at"_s].isNull());
    EXPECT_EQ(second[u"tooltip"_s], u"Abrir esta reunión"_s);

    // The cost line needs the setting and an answer with usage.
    EXPECT_TRUE(chat().costLine().isEmpty());
    // The answer's usage is already stored by now, so turning the setting on is enough for the
    // line to appear; no further answer is needed.
    model->setShowCosts(true);
    const std::optional<ClaudeUsage> usage = model->seriesChats().usage(kAll);
    ASSERT_TRUE(usage);
    EXPECT_EQ(chat().costLine(), u"Chat: "_s + formattedCost(*usage));

    // A chip opens its meeting, at its moment when it has one.
    QSignalSpy opened(&viewModel(), &AskAllViewModel::openCited);
    chat().openChip(first[u"meetingID"_s].toString(), first[u"at"_s]);
    chat().openChip(second[u"meetingID"_s].toString(), second[u"at"_s]);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0][0], u"m2"_s);
    EXPECT_EQ(opened[0][1].value<QVariant>().toDouble(), 65.0);
    EXPECT_EQ(opened[1][0], u"m1"_s);
    EXPECT_TRUE(opened[1][1].value<QVariant>().isNull());
}

// Each case sets an account state and checks what follows from it. With no backend, the user's own
// key decides whether a question can go out. Once a backend is configured only its session counts:
// signed out with a key at hand, sending stays off and the sign-in row stays up.
TEST_F(AskAllViewTest, SendGuardsAndTheSignInRowFollowTheRouteAndTheAccount)
{
    addMeeting(u"m1"_s, 1);
    const std::optional<CloudAccountConfig> backend = CloudAccountConfig{QUrl(u"http://127.0.0.1:9"_s), u"pk"_s};
    const struct {
        const char* name;
        std::optional<CloudAccountConfig> backend;
        bool session;
        std::optional<QString> key;
        bool reachable;
        bool signInRow;
    } cases[] = {
        {"a key of the user's own", std::nullopt, false, u"sk-test"_s, true, false},
        {"no backend and no key: off, no row", std::nullopt, false, std::nullopt, false, false},
        {"a backend, signed out: the row", backend, false, std::nullopt, false, true},
        {"a backend, signed out, a key aside: still the row", backend, false, u"sk-test"_s, false, true},
        {"a backend, signed in", backend, true, std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        credentials->backend = c.backend;
        credentials->session = c.session;
        credentials->key = c.key;
        // The credentials were changed directly, so the chat is told to look at them again before
        // it is checked.
        viewModel().refresh();
        EXPECT_EQ(chat().showsSignIn(), c.signInRow);
        // Without a route and without the sign-in row, the key row says why.
        EXPECT_EQ(chat().showsKeyHint(), !c.reachable && !c.signInRow);
        chat().setDraft(u"¿Qué pasó?"_s);
        EXPECT_EQ(chat().canSend(), c.reachable);
        EXPECT_EQ(chat().suggestionsEnabled(), c.reachable);
        // Only the cases without a route try to send, so the loop should leave neither a stored
        // message nor a request, as the checks after it confirm. A refused draft must also stay in
        // the field for the user to send later.
        if (!c.reachable) {
            chat().send(chat().suggestions().front());
            chat().send(chat().draft());
            EXPECT_EQ(chat().draft(), u"¿Qué pasó?"_s);
        }
    }
    EXPECT_TRUE(model->seriesChats().messages(kAll).empty());

    // Spaces and line breaks only: nothing is asked, the field keeps them.
    credentials->backend.reset();
    // The last case above was reachable and a key alone is reachable too, so only the blank draft
    // can account for canSend() being false here.
    credentials->key = u"sk-test"_s;
    chat().setDraft(u" \n\t "_s);
    EXPECT_FALSE(chat().canSend());
    chat().send(chat().draft());
    EXPECT_EQ(chat().draft(), u" \n\t "_s);
    EXPECT_TRUE(model->seriesChats().messages(kAll).empty());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AskAllViewTest, DeletedMeetingsLoseTheirChipAndNumber)
{
    addMeeting(u"m1"_s, 3);
    addMeeting(u"m2"_s, 2);
    addMeeting(u"m3"_s, 1);
    say(ChatMessage::Role::user, u"¿Qué pasó?"_s);
    // Sources name what was searched; m3 was not, so it is never linked.
    say(ChatMessage::Role::assistant, u"Primero [[m2]], luego [[m1@2:00]] y [[m3]]."_s, std::vector<QString>{u"m1"_s, u"m2"_s});
    // An older answer without sources links any meeting that exists.
    say(ChatMessage::Role::assistant, u"Todo en [[m3]] y [[m2]]."_s);

    // Writes each chip as number:meeting, for example "1:m2", so that order, numbering and target
    // are compared in one step.
    const auto numbers = [&](int index) {
        QStringList out;
        for (const QVariant& chip : chips(message(index)))
            out << chip.toMap()[u"number"_s].toString() + u':' + chip.toMap()[u"meetingID"_s].toString();
        return out;
    };
    // Looks the view up again on each call, so it reads what is rendered now and not what was
    // there before the deletion. The index must be that of an answer, since a warning has no view
    // to read.
    const auto rendered = [&](int index) { return viewModel().answerView(message(index)[u"id"_s].toString())->markdown(); };
    EXPECT_EQ(numbers(1), (QStringList{u"1:m2"_s, u"2:m1"_s}));
    // m2 and m1 take 1 and 2 in the order the text cites them, not in the order of the sources.
    // The mark of m3 vanishes with the space before it, so "y [[m3]]." ends as "y.".
    EXPECT_EQ(rendered(1), u"Primero [1], luego [2] y."_s);
    EXPECT_EQ(numbers(2), (QStringList{u"1:m3"_s, u"2:m2"_s}));

    QSignalSpy redraws(&viewModel(), &AskAllViewModel::messagesChanged);
    model->deleteMeeting(u"m2"_s);
    ASSERT_FALSE(model->store().meeting(u"m2"_s));
    // At least one redraw is asked for, not an exact number: what matters is that the deletion
    // reaches the bubbles.
    EXPECT_GE(redraws.size(), 1);
    // m1 moves from 2 up to 1 because numbers are not fixed when the answer arrives: they count
    // only the citations that can still be linked, which leaves no gap.
    EXPECT_EQ(numbers(1), (QStringList{u"1:m1"_s}));
    EXPECT_EQ(rendered(1), u"Primero, luego [1] y."_s);
    EXPECT_EQ(numbers(2), (QStringList{u"1:m3"_s}));
    EXPECT_EQ(rendered(2), u"Todo en [1] y."_s);
}

TEST_F(AskAllViewTest, AFailedAnswerIsAWarningNeverMarkdown)
{
    addMeeting(u"m1"_s, 1);
    // The HTTP status is 200, but the reply stops with a refusal. A successful status alone must
    // not turn its text, or the mark in it, into an answer.
    server.enqueue(200, cloudReply(u"no [[m1]]"_s, u"refusal"_s, 40, 2));
    chat().send(u"¿Qué pasó?"_s);
    ASSERT_TRUE(waitForAnswer());
    ASSERT_EQ(viewModel().messages().size(), 2);
    const QVariantMap failure = message(1);
    EXPECT_EQ(failure[u"kind"_s], u"warning"_s);
    EXPECT_EQ(failure[u"text"_s], model->seriesChats().messages(kAll)[1].text);
    EXPECT_FALSE(failure.contains(u"markdown"_s));
    EXPECT_FALSE(viewModel().answerView(failure[u"id"_s].toString()));
    EXPECT_TRUE(chips(failure).isEmpty());
}

TEST_F(AskAllViewTest, EmptyChatPane)
{
    ASSERT_TRUE(load()) << warnings();
    EXPECT_TRUE(shown(u"suggestions"_s));
    // The suggestions are enabled because SetUp() provides a key. Clearing is off for want of
    // messages, and sending for want of a draft.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(find(u"suggestion%1"_s.arg(i))->isEnabled());
    EXPECT_FALSE(find(u"clearChatButton"_s)->isEnabled());
    EXPECT_FALSE(shown(u"costLine"_s));
    EXPECT_FALSE(shown(u"waiting"_s));
    EXPECT_FALSE(shown(u"signInRow"_s));
    EXPECT_FALSE(find(u"sendButton"_s)->isEnabled());
    // The field has the focus from the start; type() depends on this, as it sends its keys to
    // whichever item has it.
    EXPECT_TRUE(find(u"questionField"_s)->hasActiveFocus());
    harness->grab(u"askall-empty"_s);
    EXPECT_TRUE(harness->warnings().isEmpty()) << warnings();
}

TEST_F(AskAllViewTest, TypedQuestionWaitsThenShowsItsSources)
{
    addMeeting(u"m1"_s, 6, u"Comité de producto"_s);
    addMeeting(u"m2"_s, 2, std::nullopt, u"Revisión de cuentas del trimestre"_s);
    ScriptedResponse slow{200, cloudReply(u"## Presupuesto\n- Sube un 10 % [[m2@1:05]]\n- Se aprobó en el comité [[m1]]."_s)};
    slow.chunks = 2;
    // The reply has to be still on its way while the pane settles, takes more typing and is drawn
    // to an image. A pause too short would let the answer in first and the checks on the waiting
    // state would fail.
    slow.chunkIntervalMs = 600;
    server.enqueue(slow);
    ASSERT_TRUE(load()) << warnings();
    // openCited is a signal of the QML root, with no C++ member to point to, so the spy names it
    // by its signature.
    QSignalSpy opened(harness->root(), SIGNAL(openCited(QString, QVariant)));

    // Typed into the field; Return sends.
    type(u"¿Cuánto sube el presupuesto?"_s);
    harness->settle();
    EXPECT_TRUE(find(u"sendButton"_s)->isEnabled());
    QTest::keyClick(harness->window(), Qt::Key_Return);
    harness->settle();
    ASSERT_TRUE(paneChat()->isWaiting());
    EXPECT_TRUE(paneChat()->draft().isEmpty());
    EXPECT_TRUE(shown(u"waiting"_s));
    EXPECT_FALSE(shown(u"suggestions"_s));
    EXPECT_FALSE(find(u"clearChatButton"_s)->isEnabled());
    type(u"otra"_s);
    harness->settle();
    EXPECT_FALSE(find(u"sendButton"_s)->isEnabled());
    // The field still takes text while an answer is pending, but the shortcut must not send it.
    // After the answer there is one request in all, and "otra" is still the draft.
    QTest::keyClick(harness->window(), Qt::Key_Return, Qt::ControlModifier);
    harness->grab(u"askall-pending"_s);

    ASSERT_TRUE(waitForAnswer());
    harness->settle();
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(paneChat()->draft(), u"otra"_s);
    EXPECT_FALSE(shown(u"waiting"_s));
    EXPECT_TRUE(find(u"clearChatButton"_s)->isEnabled());
    QQuickItem* first = find(u"chip1"_s);
    QQuickItem* second = find(u"chip2"_s);
    ASSERT_TRUE(first && second);
    harness->grab(u"askall-answer"_s);

    harness->click(first);
    harness->click(second);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0][0], u"m2"_s);
    EXPECT_EQ(opened[0][1].value<QVariant>().toDouble(), 65.0);
    EXPECT_EQ(opened[1][0], u"m1"_s);
    EXPECT_TRUE(opened[1][1].value<QVariant>().isNull());
    EXPECT_TRUE(harness->warnings().isEmpty()) << warnings();
}

TEST_F(AskAllViewTest, ErrorAndSignInPanes)
{
    addMeeting(u"m1"_s, 1);
    say(ChatMessage::Role::user, u"¿Qué pasó ayer?"_s);
    // The error text carries bold marks and a citation on purpose: neither may produce an answer
    // bubble or a chip.
    say(ChatMessage::Role::assistant, u"No se pudo conectar con el **servidor** [[m1]]."_s, std::nullopt, true);
    ASSERT_TRUE(load()) << warnings();
    EXPECT_TRUE(shown(u"warning"_s));
    EXPECT_FALSE(find(u"answer"_s));
    EXPECT_FALSE(find(u"chip1"_s));
    harness->grab(u"askall-error"_s);

    // A backend with nobody signed in: the row shows, sending is off.
    credentials->backend = CloudAccountConfig{QUrl(u"http://127.0.0.1:9"_s), u"pk"_s};
    paneChat()->refresh();
    harness->settle();
    EXPECT_TRUE(shown(u"signInRow"_s));
    type(u"¿Y hoy?"_s);
    harness->settle();
    EXPECT_FALSE(find(u"sendButton"_s)->isEnabled());
    harness->grab(u"askall-signin"_s);
    // The question typed while signed out is still in the field, so signing in and refreshing is
    // enough to enable the button.
    credentials->session = true;
    paneChat()->refresh();
    harness->settle();
    EXPECT_FALSE(shown(u"signInRow"_s));
    EXPECT_TRUE(find(u"sendButton"_s)->isEnabled());

    // Ctrl+Return sends, as the button does; a new line needs Shift.
    QTest::keyClick(harness->window(), Qt::Key_Return, Qt::ShiftModifier);
    harness->settle();
    // Shift+Return leaves a line break in the draft and sends nothing. The break is dropped on
    // sending: the stored question is "¿Y hoy?".
    EXPECT_EQ(paneChat()->draft(), u"¿Y hoy?\n"_s);
    QTest::keyClick(harness->window(), Qt::Key_Return, Qt::ControlModifier);
    harness->settle();
    EXPECT_TRUE(paneChat()->draft().isEmpty());
    ASSERT_TRUE(waitForAnswer());
    const auto stored = model->seriesChats().messages(kAll);
    // Two staged messages, the new question and its outcome make four. No reply was scripted for
    // this request, so only the count and the question's text are checked, not what the fourth
    // message says.
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[2].text, u"¿Y hoy?"_s);
    EXPECT_TRUE(harness->warnings().isEmpty()) << warnings();
}

TEST_F(AskAllViewTest, ClearingAfterConfirmationRemovesOnlyTheChatFile)
{
    addMeeting(u"m1"_s, 1);
    say(ChatMessage::Role::user, u"¿Qué pasó?"_s);
    say(ChatMessage::Role::assistant, u"Nada [[m1]]."_s, std::vector<QString>{u"m1"_s});
    // A second conversation under another key, there to show that clearing leaves other chats and
    // their files alone.
    say(ChatMessage::Role::user, u"Otra conversación"_s, {}, false, {}, u"comite"_s);
    const QDir folder(model->seriesChats().folder());
    // The staged messages must be on disk before the file checks, or the later absence of the file
    // would prove nothing.
    model->seriesChats().flush();
    ASSERT_TRUE(folder.exists(SeriesChatStore::fileName(kAll)));
    ASSERT_TRUE(load()) << warnings();

    harness->click(find(u"clearChatButton"_s));
    ASSERT_TRUE(paneChat()->confirmClear());
    auto* dialog = harness->root()->findChild<QObject*>(u"confirmClear"_s);
    ASSERT_TRUE(dialog);
    // A Qt Quick popup counts as opened only when its enter transition has ended, while visible is
    // true from the start, so either will do.
    EXPECT_TRUE(dialog->property("opened").toBool() || dialog->property("visible").toBool());
    harness->grab(u"askall-confirm"_s);
    // Nothing goes before the destructive button.
    EXPECT_EQ(model->seriesChats().messages(kAll).size(), 2u);
    // The dialog lies on the window's overlay, outside the pane.
    QQuickItem* destroy = harness->find(u"confirmClearButton"_s, harness->window()->contentItem());
    ASSERT_TRUE(destroy);
    harness->click(destroy);

    EXPECT_TRUE(model->seriesChats().messages(kAll).empty());
    EXPECT_FALSE(folder.exists(SeriesChatStore::fileName(kAll)));
    EXPECT_TRUE(folder.exists(SeriesChatStore::fileName(u"comite"_s)));
    EXPECT_TRUE(model->store().meeting(u"m1"_s));
    EXPECT_FALSE(paneChat()->confirmClear());
    EXPECT_TRUE(shown(u"suggestions"_s));
    EXPECT_TRUE(harness->warnings().isEmpty()) << warnings();
}

TEST_F(AskAllViewTest, ALongChatOpensAtItsLastMessage)
{
    addMeeting(u"m1"_s, 1);
    for (int i = 1; i <= 12; ++i) {
        say(ChatMessage::Role::user, u"Pregunta número %1"_s.arg(i));
        say(ChatMessage::Role::assistant, u"Respuesta número %1 con algo de texto [[m1]]."_s.arg(i), std::vector<QString>{u"m1"_s});
    }
    ASSERT_TRUE(load()) << warnings();
    QQuickItem* list = find(u"messageList"_s);
    ASSERT_TRUE(list);
    // The furthest scroll position: content 2000 high in a view of 500 ends at 1500. Content that
    // fits gives 0 and not a negative position.
    const auto end = [&] { return std::max(0.0, list->property("contentHeight").toDouble() - list->height()); };
    // Without more content than fits, the end would be 0 and the next check would pass on a list
    // that never scrolled.
    ASSERT_GT(end(), 0.0);
    EXPECT_NEAR(list->property("contentY").toDouble(), end(), 1.0);
    harness->grab(u"askall-long"_s);

    // A new message afterwards scrolls there, animated.
    auto* animation = list->findChild<QObject*>(u"scrollAnimation"_s);
    ASSERT_TRUE(animation);
    QSignalSpy animated(animation, SIGNAL(runningChanged(bool)));
    const double before = end();
    say(ChatMessage::Role::user, u"Pregunta número 13, algo más larga que las demás"_s);
    // Both conditions are needed. The list already stands at the old end, so the position alone
    // would be satisfied before the new message had been laid out; the end must first have moved
    // past `before`.
    EXPECT_TRUE(QTest::qWaitFor([&] { return end() > before && std::abs(list->property("contentY").toDouble() - end()) < 1.0; }, 30000));
    ASSERT_FALSE(animated.isEmpty());
    // The first change must be to running. A jump without animation would reach the same position
    // but leave the spy empty.
    EXPECT_TRUE(animated.first().first().toBool());
    EXPECT_TRUE(harness->warnings().isEmpty()) << warnings();
}

TEST_F(AskAllViewTest, TheEnglishTableCoversThePane)
{
    AppLanguage::setCurrent(AppLanguage::english);
    AppLanguage::installTranslator();
    // The result is kept and asserted only after Spanish is back: a failed ASSERT leaves the test
    // at once, and the tests after it would run in English. For the same reason the texts are
    // copied out before the language changes again.
    const bool loaded = load();
    const QString title = loaded ? find(u"askAllTitle"_s)->property("text").toString() : QString();
    const QString placeholder = loaded ? find(u"questionField"_s)->property("placeholderText").toString() : QString();
    if (loaded)
        harness->grab(u"askall-empty-en"_s);
    AppLanguage::setCurrent(AppLanguage::spanish);
    AppLanguage::installTranslator();
    ASSERT_TRUE(loaded) << warnings();
    EXPECT_EQ(title, u"Ask all your meetings"_s);
    EXPECT_EQ(placeholder, u"Ask about your meetings…"_s);
    EXPECT_TRUE(harness->warnings().isEmpty()) << warnings();
}

// The library shows the pane for "preguntar", and a chip's meeting opens
// there at its moment.
TEST_F(AskAllViewTest, TheLibraryHostsThePane)
{
    // SetUp() registers only what the pane needs; the library view is loaded here with the library
    // and tasks types registered as well.
    registerLibraryQml();
    registerTasksQml();
    harness = std::make_unique<QmlHarness>();
    ASSERT_TRUE(harness->loadFixed(u"qrc:/kavu/library/LibraryView.qml"_s,
                                   {{u"appModel"_s, QVariant::fromValue<QObject*>(model.get())}}, QSize(1100, 640)))
        << warnings();
    auto* library = harness->root()->property("viewModel").value<LibraryViewModel*>();
    ASSERT_TRUE(library);
    library->setSelectionValue(u"preguntar"_s);
    harness->settle();
    EXPECT_EQ(library->detailKind(), u"askAll"_s);
    QQuickItem* pane = find(u"askAllView"_s);
    ASSERT_TRUE(pane);
    EXPECT_TRUE(pane->isVisible());
    EXPECT_FALSE(find(u"placeholder"_s));
    harness->grab(u"askall-library"_s);
    EXPECT_TRUE(harness->warnings().isEmpty()) << warnings();

    // What the meeting page draws is its own; only the route is checked.
    addMeeting(u"m1"_s, 1);
    harness->settle();
    // Emits the pane's signal directly, with no chip or answer involved, so what is tested is the
    // library's response: it selects the meeting, switches the detail from the chat to the meeting
    // and passes on the moment, 65 seconds.
    QMetaObject::invokeMethod(pane, "openCited", Q_ARG(QString, u"m1"_s), Q_ARG(QVariant, QVariant(65.0)));
    harness->settle();
    EXPECT_EQ(library->selectionValue(), u"m1"_s);
    EXPECT_EQ(library->detailKind(), u"meeting"_s);
    EXPECT_EQ(library->initialMomentValue().toDouble(), 65.0);
}
