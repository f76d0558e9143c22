// The series and project page and its chat on a real application model
// over a temporary data folder, the cloud model's answers released by the
// test: the view models driven directly, then SeriesView.qml offscreen with
// images of both pages and of the chat's states.
#include "PanelPagesFixture.h"
#include "backend/FakeBackend.h"
#include "backend/FakeSecretBackend.h"
#include "summaries/FakeCloudCredentials.h"

#include "backend/Account.h"
#include "backend/KeychainStore.h"
#include "model/AccountCloudCredentials.h"
#include "platform/UrlOpener.h"

#include "records/ProjectStore.h"
#include "records/SeriesChatStore.h"
#include "records/TaskStore.h"
#include "summaries/CloudCredentials.h"
#include "ui/panels/SeriesChat.h"
#include "ui/panels/SeriesPageViewModel.h"
#include "ui/library/LibraryViewModel.h"
#include "ui/library/MeetingPageViewModel.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QQuickItem>
#include <QScopeGuard>
#include <QSignalSpy>

using namespace kavu;
using namespace kavu::test;
using namespace Qt::StringLiterals;

namespace {

// Thirty days in seconds, 30 × 86,400, the unit addAt takes for a meeting's age.
constexpr qint64 kMonth = 2'592'000;

// A summary whose last section holds the given to-do lines. Several lines joined by a newline make
// several to-dos, and the name after the dash is the owner; "Yo" stands for the user, as the
// counts line of the first test shows.
QString todo(const QString& line)
{
    return u"## Resumen\nSe habló.\n\n## Tareas\n"_s + line + u'\n';
}

// Holds one page view model and the fake credentials that decide whether its chat can ask. Tests
// that drive the view models go through page(); tests that draw go through loadPage() and reach
// the view model QML uses with shownPage().
class SeriesViewTest : public PanelPagesFixture {
protected:
    void SetUp() override
    {
        PanelPagesFixture::SetUp();
        credentials = std::make_shared<FakeCloudCredentials>();
        // With a key in place the chat has a route by default; tests about the access notice take
        // it away.
        credentials->key = u"sk-test"_s;
        CloudCredentials::setShared(credentials);
    }
    void TearDown() override
    {
        // The page was handed a raw pointer to the fixture's model, so it goes before the base
        // class tears down its own state.
        vm.reset();
        PanelPagesFixture::TearDown();
        // The shared credentials are process-wide: left in place, they would reach the next test.
        CloudCredentials::setShared(nullptr);
    }

    // A meeting that started exactly `seconds` before now.
    Meeting addAt(const QString& id, qint64 seconds, std::optional<QString> custom, std::optional<QString> summary)
    {
        // The start given here is a placeholder. The edit below dates the meeting from the test
        // clock and makes it 1800 s long, so its length reads 30:00 unless a test changes the end.
        Meeting m = addMeeting(id, 0, std::move(custom), std::move(summary));
        edit(id, [&](Meeting& meeting) {
            meeting.startedAt = clock.now().addSecs(-seconds);
            meeting.endedAt = meeting.startedAt.addSecs(1800);
        });
        // Read again after the edit, so the returned copy carries the new times.
        return *model->store().meeting(id);
    }

    // Replaces the page of any earlier call, so references and chat pointers taken from that one
    // dangle from here on. Returns once the first derivation is in; tests of the state before it
    // build the view model by hand.
    SeriesPageViewModel& page(const QString& selection)
    {
        vm = std::make_unique<SeriesPageViewModel>();
        vm->setModel(model.get());
        vm->setSelection(selection);
        // The second flag is what offers the brief: the project and series test turns it off and
        // the button goes.
        vm->setActions(true, true);
        EXPECT_TRUE(settled(*vm));
        return *vm;
    }

    // The page is derived on a worker after each change: waits for it.
    static bool settled(const SeriesPageViewModel& page)
    {
        // Returns at once when nothing is being derived, and false if the worker has not finished
        // in 30 s.
        return QTest::qWaitFor([&] { return !page.deriving(); }, 30000);
    }
    // The view model that the loaded QML root made for itself, not `vm`. Null if the property
    // holds nothing or another type.
    SeriesPageViewModel* shownPage() const
    {
        return qobject_cast<SeriesPageViewModel*>(harness->root()->property("viewModel").value<QObject*>());
    }
    bool loadPage(const QString& url, const QVariantMap& properties, QSize size)
    {
        // The order matters: the root exists only after load, and the null check keeps settled()
        // from dereferencing a page that is not there.
        if (!load(url, properties, size) || !shownPage() || !settled(*shownPage()))
            return false;
        // The derivation changes bindings, so the scene settles once more before a test looks at
        // items.
        harness->settle();
        return true;
    }

    // A project on the given meetings; returns its key.
    QString project(const QString& name, const QStringList& meetingIDs)
    {
        // The project comes into being with its first meeting, so an empty list creates none. A
        // test that wants an empty project adds a meeting and removes it again.
        for (const QString& id : meetingIDs)
            model->addProject(name, id, false);
        // Pages and chats are addressed by this normalized key, not by the name as typed.
        return ProjectStore::normalize(name);
    }

    // The same object that was installed as shared, kept so a test can change key, session or
    // backend while a page is alive.
    std::shared_ptr<FakeCloudCredentials> credentials;
    // Null until a test opens a page; a test that loads QML leaves it so.
    std::unique_ptr<SeriesPageViewModel> vm;
};

// The page shows a repeated to-do once, but archiving works on the stored copies, one per meeting,
// so the two counts differ on purpose.
TEST_F(SeriesViewTest, OpenCountMergesRepeatsWhileTheArchiveCountsEveryStaleCopy)
{
    // The ages are 35 days, 31 days and 1 day: two copies of the report to-do are past the month
    // and the third is not.
    addAt(u"a"_s, kMonth + 86400 * 5, u"Semanal"_s, todo(u"- [ ] Enviar el informe — Ana"_s));
    addAt(u"b"_s, kMonth + 86400, u"Semanal"_s, todo(u"- [ ] Enviar el informe — Ana"_s));
    addAt(u"c"_s, 86400, u"Semanal"_s, todo(u"- [ ] Enviar el informe — Ana\n- [ ] Revisar cifras — Yo"_s));
    SeriesPageViewModel& p = page(u"series:semanal"_s);
    ASSERT_TRUE(p.exists());
    // The raw list keeps all copies, 1 + 1 + 2 = 4, while the count merges the three reports into
    // one and adds the figures to-do, giving 2.
    EXPECT_EQ(p.open().size(), 4u);
    EXPECT_EQ(p.openCount(), 2);
    EXPECT_EQ(p.openTitle(), u"2 pendientes abiertos"_s);
    EXPECT_EQ(p.archiveCount(), 2);
    EXPECT_EQ(p.archiveLabel(), u"Archivar los de hace más de un mes (2)"_s);
    // One merged to-do belongs to the user and one to somebody else; the three copies of the
    // latter count once here too.
    EXPECT_EQ(p.countsLine(), u"Debes 1 pendiente · Te deben 1"_s);

    // Archiving: one write of both stale keys, one event.
    telemetry.events.clear();
    p.archive();
    ASSERT_TRUE(settled(p));
    EXPECT_EQ(model->tasks().status(ActionItem::taskKey(u"a"_s, u"Enviar el informe"_s)), ActionStatus::dismissed);
    EXPECT_EQ(model->tasks().status(ActionItem::taskKey(u"b"_s, u"Enviar el informe"_s)), ActionStatus::dismissed);
    // The key includes the meeting's id, so dismissing the old copies leaves the same text open in
    // the recent meeting.
    EXPECT_EQ(model->tasks().status(ActionItem::taskKey(u"c"_s, u"Enviar el informe"_s)), ActionStatus::open);
    ASSERT_EQ(telemetry.events.size(), 1u);
    EXPECT_EQ(telemetry.events[0].name, u"task_marked"_s);
    EXPECT_EQ(telemetry.events[0].properties.at(u"status"_s), u"dismissed"_s);
    // Nothing stale is left, yet two to-dos stay open because the recent meeting still holds one
    // copy of both.
    EXPECT_EQ(p.archiveCount(), 0);
    EXPECT_EQ(p.openCount(), 2);
}

// A to-do can be archived only when its meeting is older than thirty days; at exactly thirty days
// it still stays.
TEST_F(SeriesViewTest, StaleBoundaryIsStrict)
{
    struct Case {
        qint64 age;
        int archived;
    };
    for (const Case& c : {Case{kMonth, 0}, Case{kMonth + 1, 1}, Case{kMonth - 1, 0}}) {
        SCOPED_TRACE(c.age);
        // Id and title both carry the age, so each case has a series of its own and the meetings
        // of earlier cases do not add to its count.
        const QString id = u"m"_s + QString::number(c.age);
        addAt(id, c.age, u"Borde "_s + QString::number(c.age), todo(u"- [ ] Llamar"_s));
        // A second, ten-second-old meeting under the same title and without a summary: it fills
        // the series and adds nothing to archive.
        addAt(id + u"x"_s, 10, u"Borde "_s + QString::number(c.age), std::nullopt);
        EXPECT_EQ(page(u"series:borde "_s + QString::number(c.age)).archiveCount(), c.archived);
    }
}

// One pair of meetings seen first as a project and then as a series, to pin down what differs: the
// brief, the names on the cards and whether an empty to-do block stays.
TEST_F(SeriesViewTest, ProjectPageHasNoBriefAndShowsItsBlockOnlyWithOpenItems)
{
    // The older meeting has the only to-do and the newer has none, so marking that one empties the
    // block.
    addAt(u"p1"_s, 3 * 86400, u"Semanal"_s, todo(u"- [ ] Preparar demo — Yo"_s));
    addAt(u"p2"_s, 2 * 86400, u"Semanal"_s, u"## Resumen\nNada pendiente."_s);
    const QString key = project(u"Cliente Norte"_s, {u"p1"_s, u"p2"_s});
    SeriesPageViewModel& p = page(u"project:"_s + key);
    ASSERT_TRUE(p.isProject());
    EXPECT_FALSE(p.seriesBrief());
    EXPECT_FALSE(p.showsBriefButton());
    EXPECT_TRUE(p.showsOpenBlock());
    EXPECT_EQ(p.openTitle(), u"1 pendiente abierto"_s);
    // Cards name their meeting, newest first.
    const QVariantList cards = p.cards();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].toMap()[u"id"_s], u"p2"_s);
    EXPECT_EQ(cards[0].toMap()[u"name"_s], u"Semanal"_s);
    EXPECT_EQ(cards[1].toMap()[u"help"_s], u"Abrir esta reunión"_s);

    // A to-do marked changes no card, so the strip is not handed its list
    // again; a meeting renamed does.
    QSignalSpy cardsChanged(&p, &SeriesPageViewModel::cardsChanged);
    // Status is kept in the task store under the meeting's id and the to-do's text without its
    // owner, so the meeting itself is not edited.
    model->tasks().set(ActionStatus::done, ActionItem::taskKey(u"p1"_s, u"Preparar demo"_s));
    ASSERT_TRUE(settled(p));
    EXPECT_FALSE(p.showsOpenBlock());
    EXPECT_EQ(cardsChanged.size(), 0);
    edit(u"p2"_s, [](Meeting& m) { m.customTitle = u"Demo final"_s; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardsChanged.size() == 1; }, 30000));
    EXPECT_EQ(p.cards()[0].toMap()[u"name"_s], u"Demo final"_s);
    // The title goes back to the shared one, since the series page below finds its meetings by
    // title and needs both.
    edit(u"p2"_s, [](Meeting& m) { m.customTitle = u"Semanal"_s; });
    // Waits for this change to arrive before the page is replaced below; `p` is not valid after
    // that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardsChanged.size() == 2; }, 30000));

    // The same meetings as a series: a brief exists, no open item, the
    // block says so and offers the brief; cards carry no name.
    SeriesPageViewModel& s = page(u"series:semanal"_s);
    EXPECT_TRUE(s.seriesBrief());
    // A project hides the block at zero open items; a series keeps it, since the block also
    // carries the brief button.
    EXPECT_TRUE(s.showsOpenBlock());
    EXPECT_EQ(s.openCount(), 0);
    EXPECT_EQ(s.openTitle(), u"Sin pendientes abiertos"_s);
    EXPECT_TRUE(s.showsBriefButton());
    EXPECT_EQ(s.cards()[0].toMap()[u"name"_s], QString());
    s.setActions(true, false);
    EXPECT_FALSE(s.showsBriefButton());
}

// A page opens with a limited number of cards made on the spot, and the full list follows from the
// worker in one update.
TEST_F(SeriesViewTest, ALongStripOpensWithItsNewestCardsAndTakesTheRestFromItsDerivation)
{
    // Twelve more than the opening batch, so the two lists cannot have the same size.
    const int count = int(SeriesPageViewModel::openingCards) + 12;
    // Meeting l0 is one day old, l1 two days, and so on: a higher number is an older meeting and
    // the expected order is the order of the ids.
    for (int i = 0; i < count; ++i)
        addAt(u"l"_s + QString::number(i), qint64(i + 1) * 86400, u"Larga"_s, std::nullopt);
    // Built by hand because page() would wait for the derivation and miss the opening state.
    vm = std::make_unique<SeriesPageViewModel>();
    vm->setModel(model.get());
    vm->setSelection(u"series:larga"_s);
    // As it opens, before any derivation: the newest screenful, newest first.
    ASSERT_EQ(vm->cards().size(), SeriesPageViewModel::openingCards);
    EXPECT_EQ(vm->cards().front().toMap()[u"id"_s], u"l0"_s);
    EXPECT_EQ(vm->cards().back().toMap()[u"id"_s], u"l"_s + QString::number(SeriesPageViewModel::openingCards - 1));
    EXPECT_EQ(vm->meetingsFact(), u"%1 reuniones"_s.arg(count)) << "the facts count every meeting";
    // Connected after opening, so it counts only what the derivation sends: the remaining cards
    // must come in a single signal.
    QSignalSpy cardsChanged(vm.get(), &SeriesPageViewModel::cardsChanged);
    ASSERT_TRUE(settled(*vm));
    ASSERT_EQ(vm->cards().size(), count);
    EXPECT_EQ(cardsChanged.size(), 1);
    EXPECT_EQ(vm->cards().front().toMap()[u"id"_s], u"l0"_s);
    EXPECT_EQ(vm->cards().back().toMap()[u"id"_s], u"l"_s + QString::number(count - 1));
}

// Pins down how often the group of meetings is rebuilt: a change made before the first derivation
// must not cost it a rebuild, and a later change costs exactly one.
TEST_F(SeriesViewTest, AnOpeningPageMakesItsGroupOnceAndItsFirstDerivationTakesAChangeOfThatTurn)
{
    addAt(u"a"_s, 2 * 86400, u"Semanal"_s, std::nullopt);
    addAt(u"b"_s, 86400, u"Semanal"_s, std::nullopt);
    // Not through page(), which would let the first derivation finish before the third meeting is
    // added.
    vm = std::make_unique<SeriesPageViewModel>();
    vm->setModel(model.get());
    vm->setSelection(u"series:semanal"_s);
    EXPECT_EQ(vm->meetingsFact(), u"2 reuniones"_s);
    // Saved before the first derivation starts: the page shows it at once
    // and the derivation works from it.
    addAt(u"c"_s, 3600, u"Semanal"_s, std::nullopt);
    EXPECT_EQ(vm->meetingsFact(), u"3 reuniones"_s);
    // Taken after the facts were read with the third meeting in, so it already includes the work
    // done for that change.
    const int opening = vm->groupBuilds();
    ASSERT_TRUE(settled(*vm));
    EXPECT_EQ(vm->groupBuilds(), opening) << "the first derivation made the group again";
    EXPECT_EQ(vm->meetingsFact(), u"3 reuniones"_s);
    ASSERT_EQ(vm->cards().size(), 3);
    EXPECT_EQ(vm->cards().front().toMap()[u"id"_s], u"c"_s);

    // Once open, a change is made into the group by its derivation.
    addAt(u"d"_s, 60, u"Semanal"_s, std::nullopt);
    ASSERT_TRUE(settled(*vm));
    // addAt writes twice, an add and then an edit, yet one rebuild takes both.
    EXPECT_EQ(vm->groupBuilds(), opening + 1);
    EXPECT_EQ(vm->meetingsFact(), u"4 reuniones"_s);
}

// The file keeps whole seconds: a meeting recorded in this run, whose start
// and end still carry fractions, reads as it will after the next start. Its
// page writes hours and minutes, its row and its card the time stamp.
TEST_F(SeriesViewTest, AMeetingsLengthIsTakenAsStoredOnItsPageRowAndCard)
{
    // An older second meeting under the same title; the one under test stays the newest and so has
    // the first card.
    addAt(u"old"_s, 3 * 86400, u"Diaria"_s, std::nullopt);
    addAt(u"now"_s, 7200, u"Diaria"_s, std::nullopt);
    // Both offsets count from the same whole second. `page` is the text on the meeting's page,
    // `stamp` the one on its row and card.
    struct Case {
        const char* label;
        qint64 startMs; // after a whole second
        qint64 endMs;   // after the start's whole second
        QString page;
        QString stamp;
    };
    // Fractions are dropped from each end before subtracting, not rounded. In the third case 0.2 s
    // and 30.6 s become 0 and 30, giving 00:30, where rounding would give 31 s. In the last, 0.9 s
    // and 61.1 s become 0 and 61, giving 01:01 although only 60.2 s passed.
    const std::vector<Case> cases{
        {"an hour less 0.4 s in memory, an hour on disk", 600, 3'600'200, u"1 h"_s, u"1:00:00"_s},
        {"29.6 s in memory, 30 s on disk", 600, 30'200, u"1 min"_s, u"00:30"_s},
        {"30.4 s in memory, 30 s on disk", 200, 30'600, u"1 min"_s, u"00:30"_s},
        {"a minute and a fraction", 900, 61'100, u"1 min"_s, u"01:01"_s},
    };
    const QDateTime second = clock.now().addSecs(-7200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The same meeting is edited again for each case, and the three view models below are made
        // afresh so that they read the new times.
        edit(u"now"_s, [&](Meeting& m) {
            m.startedAt = second.addMSecs(c.startMs);
            m.endedAt = second.addMSecs(c.endMs);
        });

        MeetingPageViewModel meetingPage(*model, u"now"_s, MeetingPageViewModel::modelActions(*model), clock);
        meetingPage.appear();
        EXPECT_EQ(meetingPage.durationText(), c.page);

        LibraryViewModel library;
        library.setModel(model.get());
        library.refresh();
        QString row;
        // Picks the row by meeting id. If the library does not list it, `row` stays empty and the
        // check below fails.
        for (const QVariant& entry : library.rows())
            if (entry.toMap().value(u"value"_s) == u"now"_s)
                row = entry.toMap().value(u"detail"_s).toString();
        EXPECT_TRUE(row.endsWith(u" · "_s + c.stamp)) << row.toStdString();

        const QVariantList cards = page(u"series:diaria"_s).cards();
        ASSERT_EQ(cards.size(), 2);
        const QString card = cards[0].toMap()[u"time"_s].toString();
        EXPECT_TRUE(card.endsWith(u" · "_s + c.stamp)) << card.toStdString();
    }
}

// Walks one page through its facts: an interrupted meeting, the same meeting while recording, the
// chat's cost, and last a project with no meetings.
TEST_F(SeriesViewTest, FactsLineAndAGrowingCard)
{
    addAt(u"f1"_s, 40 * 86400, u"Diaria"_s, todo(u"- [ ] Algo"_s));
    addAt(u"f2"_s, 600, u"Diaria"_s, std::nullopt);
    // Status says recording and there is no end, but the model names no meeting as being recorded.
    // The page goes by the model, so this one counts as interrupted.
    edit(u"f2"_s, [](Meeting& m) { m.endedAt.reset(); m.status = MeetingStatus::recording; });
    SeriesPageViewModel& p = page(u"series:diaria"_s);
    EXPECT_EQ(p.meetingsFact(), u"2 reuniones"_s);
    EXPECT_TRUE(p.sinceFact().startsWith(u"Desde "_s));
    // The year comes from the fixture's clock, from which addAt dates its meetings; moving that
    // clock to another year changes this text.
    EXPECT_TRUE(p.sinceFact().contains(u"2026"_s));
    EXPECT_EQ(p.costFact(), QString());

    // A meeting left without an end (Kavu stopped while recording) is not running.
    EXPECT_FALSE(p.hasRunningMeeting());
    EXPECT_EQ(p.runningID(), QString());
    EXPECT_EQ(p.cards()[0].toMap()[u"help"_s], u"Sin resumen todavía"_s);

    // The one being recorded: each second redraws only its time.
    model->m_recordingID = u"f2"_s;
    EXPECT_TRUE(p.hasRunningMeeting());
    EXPECT_EQ(p.runningID(), u"f2"_s);
    // The meeting began 600 s ago, hence 10:00; the 65 s added below make 665 s, which is 11:05.
    EXPECT_TRUE(p.runningTime().endsWith(u" · 10:00"_s)) << p.runningTime().toStdString();
    QSignalSpy everything(&p, &SeriesPageViewModel::changed);
    QSignalSpy elapsed(&p, &SeriesPageViewModel::elapsedChanged);
    clock.advance(65);
    // The tick must raise only the elapsed signal. If it raised the general one, everything bound
    // to the page would be evaluated again each second.
    p.tick();
    EXPECT_EQ(elapsed.size(), 1);
    EXPECT_EQ(everything.size(), 0);
    EXPECT_TRUE(p.runningTime().endsWith(u" · 11:05"_s)) << p.runningTime().toStdString();
    // The second card is the finished meeting, whose 1800 s must not grow with the clock.
    EXPECT_TRUE(p.cards()[1].toMap()[u"time"_s].toString().endsWith(u" · 30:00"_s))
        << p.cards()[1].toMap()[u"time"_s].toString().toStdString();
    model->m_recordingID.reset();

    // The chat's cost only with costs shown and a message with usage.
    ChatMessage paid;
    paid.role = ChatMessage::Role::assistant;
    paid.text = u"Respuesta"_s;
    paid.usage = ClaudeUsage{1000, 500, 0, 0, 1, 0.25};
    // A series' chat is stored under the bare normalized title, while a project's key starts with
    // "project:".
    model->seriesChats().append(paid, u"diaria"_s);
    // The message with usage is there but costs are still hidden, so the line stays empty until
    // the setting changes.
    EXPECT_EQ(p.costFact(), QString());
    model->setShowCosts(true);
    EXPECT_TRUE(p.costFact().startsWith(u"Chat: "_s));

    // A project without meetings: none counted, no first date.
    const QString key = project(u"Vacío"_s, {u"f1"_s});
    // Taking out the last meeting leaves the project itself in place, which is what the page below
    // relies on to exist.
    model->removeProject(key, u"f1"_s);
    SeriesPageViewModel& empty = page(u"project:"_s + key);
    ASSERT_TRUE(empty.exists());
    EXPECT_EQ(empty.meetingsFact(), u"0 reuniones"_s);
    EXPECT_EQ(empty.sinceFact(), QString());
    EXPECT_FALSE(empty.showsOpenBlock());
}

// A rejected name keeps the editor open with the text as typed and an error; only cancelling or a
// valid name closes it.
TEST_F(SeriesViewTest, RenameErrorsKeepTheFieldOpenUntilCancelled)
{
    addAt(u"r1"_s, 86400, std::nullopt, todo(u"- [ ] Algo"_s));
    const QString key = project(u"#Alfa"_s, {u"r1"_s});
    project(u"Beta"_s, {u"r1"_s});
    SeriesPageViewModel& p = page(u"project:"_s + key);
    p.beginRename();
    EXPECT_TRUE(p.editing());
    // The name is stored with its leading # but the field offers it without one; saving puts it
    // back, as the check on the stored name shows.
    EXPECT_EQ(p.newName(), u"Alfa"_s);

    struct Case {
        QString typed;
        QString error;
    };
    // Two ways to be refused: a # with spaces counts as empty, and "beta" clashes with "Beta"
    // because letter case does not tell projects apart.
    for (const Case& c : {Case{u"  # "_s, u"Escribe un nombre."_s}, Case{u"beta"_s, u"Ya tienes un proyecto con ese nombre."_s}}) {
        p.setNewName(c.typed);
        p.saveRename();
        EXPECT_TRUE(p.editing());
        EXPECT_EQ(p.newName(), c.typed);
        EXPECT_EQ(p.renameError(), c.error);
    }
    p.cancelRename();
    EXPECT_FALSE(p.editing());
    EXPECT_EQ(p.renameError(), QString());

    p.beginRename();
    p.setNewName(u"Alfa Uno"_s);
    p.saveRename();
    EXPECT_FALSE(p.editing());
    // Looked up by the old key: renaming changes the shown name and leaves the key alone, so links
    // to the project and its chat still hold.
    EXPECT_EQ(model->projects().name(key), u"#Alfa Uno"_s);
    // A series page has no rename.
    addAt(u"r2"_s, 100, u"Semanal"_s, std::nullopt);
    addAt(u"r3"_s, 50, u"Semanal"_s, std::nullopt);
    SeriesPageViewModel& s = page(u"series:semanal"_s);
    s.beginRename();
    EXPECT_FALSE(s.editing());
}

// The conversation belongs to its key and not to the page: it survives the page that started it,
// and a project with the same name as the series keeps a separate one.
TEST_F(SeriesViewTest, ChatAsksKeepsItsKeyAndRunsOnAfterThePageGoes)
{
    addAt(u"c1"_s, 3 * 86400, u"Semanal"_s, todo(u"- [ ] Algo — Yo"_s));
    addAt(u"c2"_s, 86400, u"Semanal"_s, todo(u"- [ ] Otra — Ana"_s));
    const QString key = project(u"Semanal"_s, {u"c1"_s});

    SeriesChat* chat = page(u"series:semanal"_s).chat();
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->intro(), u"Pregunta lo que quieras sobre las reuniones de esta serie."_s);
    EXPECT_EQ(chat->suggestions().size(), 3);
    EXPECT_TRUE(chat->suggestionsEnabled());
    EXPECT_EQ(chat->notice(), QString());

    // Blank text cannot be sent.
    chat->setDraft(u"  \n\t "_s);
    EXPECT_FALSE(chat->canSend());
    // send() is called regardless of canSend(), since it has to refuse blank text by itself.
    chat->send(chat->draft());
    EXPECT_TRUE(asked.empty());

    // A suggestion sends itself and empties the field.
    chat->setDraft(u"algo a medias"_s);
    chat->send(chat->suggestions()[2]);
    // The half-written draft goes too, although it was not the text sent.
    EXPECT_EQ(chat->draft(), QString());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].question, u"¿Qué decidimos hasta ahora?"_s);
    EXPECT_TRUE(chat->isWaiting());
    EXPECT_FALSE(chat->suggestionsEnabled());
    EXPECT_FALSE(chat->canClear());
    // This draft is not blank, so what blocks it is the answer still pending.
    chat->setDraft(u"otra pregunta"_s);
    EXPECT_FALSE(chat->canSend());
    EXPECT_EQ(chat->messageCount(), 1);

    // The page goes; a new one shows the waiting mark, then the answer.
    vm.reset();
    // The old chat pointer went with its page and has to be fetched again.
    chat = page(u"series:semanal"_s).chat();
    EXPECT_TRUE(chat->isWaiting());
    // Messages and the waiting state outlive the page; the unsent draft does not.
    EXPECT_EQ(chat->draft(), QString());
    // The number is the question's position in `asked`, counted over all chats, so the project's
    // question further down is number 1.
    answer(0, u"Decidieron **dos** cosas."_s);
    EXPECT_FALSE(chat->isWaiting());
    ASSERT_EQ(chat->messages().size(), 2);
    EXPECT_EQ(chat->messages()[1].toMap()[u"kind"_s], u"answer"_s);
    EXPECT_TRUE(chat->canClear());

    // The project of the same name has a chat of its own.
    SeriesPageViewModel projectPage;
    projectPage.setModel(model.get());
    projectPage.setSelection(u"project:"_s + key);
    ASSERT_TRUE(settled(projectPage));
    EXPECT_EQ(projectPage.chat()->chatKey(), u"project:"_s + key);
    EXPECT_EQ(projectPage.chat()->messageCount(), 0);
    EXPECT_EQ(projectPage.chat()->intro(), u"Pregunta lo que quieras sobre las reuniones de este proyecto."_s);
    projectPage.chat()->send(u"¿Y aquí?"_s);
    // No text stands for a failed answer: it is added as a warning message, so the chat still ends
    // with two entries.
    answer(1, std::nullopt);
    ASSERT_EQ(projectPage.chat()->messages().size(), 2);
    EXPECT_EQ(projectPage.chat()->messages()[1].toMap()[u"kind"_s], u"warning"_s);
    EXPECT_EQ(projectPage.chat()->messages()[1].toMap()[u"text"_s], u"La nube no respondió."_s);
    EXPECT_EQ(chat->messageCount(), 2);

    // Clearing brings the suggestions back.
    chat->clearChat();
    EXPECT_EQ(chat->messageCount(), 0);
    // Clearing the series' chat leaves the project's alone, the failed question and its warning
    // included.
    EXPECT_EQ(projectPage.chat()->messageCount(), 2);
}

// With no meetings there is nothing to ask about: the question is neither sent nor stored, and its
// text remains for the user to use later.
TEST_F(SeriesViewTest, AQuestionToAGroupWithoutMeetingsStaysInTheField)
{
    addAt(u"e1"_s, 86400, std::nullopt, todo(u"- [ ] Algo"_s));
    const QString key = project(u"Pronto"_s, {u"e1"_s});
    model->removeProject(key, u"e1"_s);
    SeriesChat* chat = page(u"project:"_s + key).chat();
    chat->setDraft(u"¿Qué hay?"_s);
    chat->send(chat->draft());
    EXPECT_EQ(chat->draft(), u"¿Qué hay?"_s);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(chat->messageCount(), 0);
}

TEST_F(SeriesViewTest, AccessNoticeByRouteSessionAndBackend)
{
    addAt(u"n1"_s, 100, u"Semanal"_s, std::nullopt);
    addAt(u"n2"_s, 50, u"Semanal"_s, std::nullopt);
    // The first three fields set the credentials; the last two are what the chat must then show
    // and allow.
    struct Case {
        bool backend;
        bool session;
        bool key;
        QString notice;
        bool canSend;
    };
    // A key is enough without a backend, and a session is enough without a key. With neither, the
    // backend decides the notice: present, it offers to sign in; absent, it says the connection is
    // not set up.
    const Case cases[] = {
        {false, false, false, u"backend"_s, false},
        {true, false, false, u"signIn"_s, false},
        {false, false, true, QString(), true},
        {true, true, false, QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice.toStdString() + (c.canSend ? " can send" : " cannot send"));
        // The credentials change before page() is called, so the new page finds them as it opens.
        credentials->backend = c.backend ? std::optional(CloudAccountConfig{QUrl(u"https://example.invalid"_s), u"pk"_s})
                                         : std::nullopt;
        credentials->session = c.session;
        credentials->key = c.key ? std::optional(u"sk-test"_s) : std::nullopt;
        SeriesChat* chat = page(u"series:semanal"_s).chat();
        EXPECT_EQ(chat->notice(), c.notice);
        chat->setDraft(u"¿Qué pasó?"_s);
        EXPECT_EQ(chat->canSend(), c.canSend);
        EXPECT_EQ(chat->suggestionsEnabled(), c.canSend);
        chat->send(chat->draft());
        // Without a route the text stays and nothing is asked.
        EXPECT_EQ(chat->draft().isEmpty(), c.canSend);
        // The cases share one chat. Left unanswered, the third one's question would still be
        // pending and the fourth could not send.
        if (c.canSend)
            answer(asked.size() - 1, u"Listo."_s);
    }
}

const QString pageUrl = u"qrc:/kavu/panels/SeriesView.qml"_s;

// One long walk through the drawn page: asking, answers, clearing, then a project without a route,
// renaming, and the notice without a backend. Steps build on each other, so their order matters.
TEST_F(SeriesViewTest, PagesAndChatDrawn)
{
    // At 45 days this meeting is past the month, which is what makes the archive button appear.
    addAt(u"s1"_s, 45 * 86400, u"Semanal de producto"_s,
          todo(u"- [ ] Enviar el informe — Ana\n- [ ] Revisar cifras — Yo\n- [ ] Cerrar contrato"_s));
    addAt(u"s2"_s, 7 * 86400, u"Semanal de producto"_s, todo(u"- [ ] Enviar el informe — Ana"_s));
    addAt(u"s3"_s, 86400, u"Semanal de producto"_s, todo(u"- [ ] Preparar demo — Yo"_s));
    // The selection holds the normalized title in lower case, not the title as given to the
    // meetings.
    const QVariantMap props{{u"model"_s, QVariant::fromValue<QObject*>(model.get())},
                            {u"selection"_s, u"series:semanal de producto"_s}};
    ASSERT_TRUE(loadPage(pageUrl, props, QSize(820, 720)));
    EXPECT_TRUE(shown(u"openBlock"_s));
    EXPECT_TRUE(shown(u"archiveButton"_s));
    EXPECT_TRUE(shown(u"briefButton"_s));
    EXPECT_TRUE(shown(u"suggestions"_s));
    EXPECT_FALSE(shown(u"chatAccess"_s));
    EXPECT_FALSE(shown(u"renameButton"_s));
    // Both buttons start disabled for want of content: there are no messages to clear and the
    // question field is empty.
    EXPECT_FALSE(find(u"clearChatButton"_s)->isEnabled());
    EXPECT_FALSE(find(u"sendButton"_s)->isEnabled());
    harness->grab(u"series-page"_s);

    // A suggestion asks; the waiting row shows and the controls disable.
    harness->click(find(u"suggestion0"_s));
    harness->settle();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(shown(u"waiting"_s));
    EXPECT_FALSE(shown(u"suggestions"_s));
    EXPECT_FALSE(find(u"clearChatButton"_s)->isEnabled());
    harness->grab(u"series-chat-waiting"_s);

    answer(0, u"Quedan **tres** pendientes:\n\n- Ana: enviar el informe\n- Tú: revisar cifras y preparar la demo"_s);
    harness->settle();
    EXPECT_FALSE(shown(u"waiting"_s));
    EXPECT_TRUE(find(u"clearChatButton"_s)->isEnabled());
    // The text is set as a property instead of typed; the binding to the draft then enables the
    // send button once the scene settles.
    auto* field = find(u"questionField"_s);
    field->setProperty("text", u"¿Y el contrato?"_s);
    harness->settle();
    harness->click(find(u"sendButton"_s));
    harness->settle();
    answer(1, std::nullopt);
    harness->settle();
    EXPECT_TRUE(shown(u"warningText"_s));
    harness->grab(u"series-chat-answers"_s);
    auto* list = qobject_cast<QQuickItem*>(find(u"messageList"_s));
    ASSERT_TRUE(list);

    // Clearing through the dialog brings the suggestions back.
    harness->click(find(u"clearChatButton"_s));
    harness->settle();
    // The dialog lives in the window's overlay, outside the page.
    auto* confirm = harness->find(u"confirmClearButton"_s, harness->window()->contentItem());
    ASSERT_TRUE(confirm);
    harness->click(confirm);
    harness->settle();
    EXPECT_TRUE(shown(u"suggestions"_s));

    // A project page without any route: the notice and its buttons.
    credentials->key.reset();
    credentials->backend = CloudAccountConfig{QUrl(u"https://example.invalid"_s), u"pk"_s};
    const QString key = project(u"Cliente Norte"_s, {u"s1"_s, u"s3"_s});
    ASSERT_TRUE(loadPage(pageUrl,
                     {{u"model"_s, QVariant::fromValue<QObject*>(model.get())}, {u"selection"_s, u"project:"_s + key}},
                     QSize(820, 720)));
    EXPECT_TRUE(shown(u"renameButton"_s));
    EXPECT_FALSE(shown(u"briefButton"_s));
    EXPECT_FALSE(shown(u"projectsRowSlot"_s));
    EXPECT_TRUE(shown(u"chatAccess"_s));
    EXPECT_TRUE(shown(u"signInButtons"_s));
    EXPECT_TRUE(shown(u"appleSignIn"_s));
    EXPECT_TRUE(shown(u"googleSignIn"_s));
    harness->grab(u"project-page-sign-in"_s);

    // Renaming to nothing shows the error under the title.
    harness->click(find(u"renameButton"_s));
    harness->settle();
    auto* nameField = find(u"nameField"_s);
    ASSERT_TRUE(nameField && nameField->isVisible());
    // The name is emptied on the view model directly; the error then comes from the save button's
    // normal path.
    harness->root()->property("viewModel").value<QObject*>()->setProperty("newName", QString());
    harness->click(find(u"saveNameButton"_s));
    harness->settle();
    EXPECT_TRUE(shown(u"renameError"_s));
    harness->grab(u"project-page-rename-error"_s);
    // Escape cancels the edit, which must clear the error together with the field.
    QTest::keyClick(harness->window(), Qt::Key_Escape);
    harness->settle();
    EXPECT_FALSE(shown(u"renameError"_s));

    // No backend and no key: the plain notice.
    credentials->backend.reset();
    // The fake's backend was changed as a plain field, so the page is told to read the credentials
    // again.
    shownPage()->refresh();
    ASSERT_TRUE(settled(*shownPage()));
    harness->settle();
    EXPECT_FALSE(shown(u"signInButtons"_s));
    EXPECT_FALSE(shown(u"googleSignIn"_s));
    EXPECT_EQ(find(u"chatAccessText"_s)->property("text").toString(),
              u"El chat necesita conexión a los resúmenes en la nube: revisa Ajustes › Avanzado."_s);
    harness->grab(u"project-page-no-backend"_s);
    // Warnings gathered by the harness fail the test as well, and their text is printed.
    EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join(u'\n').toStdString();
}

} // namespace

namespace {

// The whole way from the notice to a question on its way: the button opens the browser, the
// callback brings a code, the backend's reply gives a session, and the page then lets the waiting
// question go.
TEST_F(SeriesViewTest, SigningInThroughTheNoticeOpensTheChat)
{
    addAt(u"i1"_s, 100, u"Semanal"_s, todo(u"- [ ] Algo"_s));
    addAt(u"i2"_s, 50, u"Semanal"_s, todo(u"- [ ] Otra cosa"_s));
    // The account on a loopback backend, as the cloud client's credentials:
    // no key, so only a session gives a route.
    QNetworkAccessManager network;
    // The backend is on the loopback address, so a proxy set on the machine must not take its
    // requests.
    network.setProxy(QNetworkProxy::NoProxy);
    FakeBackend backend;
    FakeUrlOpener opener;
    FakeSecretBackend keyring;
    // The keyring is replaced first and the cache emptied after, so values cached from the earlier
    // backend cannot be read as this account's.
    KeychainStore::setBackendForTesting(&keyring);
    KeychainStore::resetCacheForTesting();
    // The account works with the locals above and so is declared after them: locals go in reverse
    // order, and it is destroyed first.
    Account account(Account::Config{backend.url(), u"pk-test"_s}, &network, clock, opener, &telemetry);
    CloudCredentials::setShared(std::make_shared<AccountCloudCredentials>(account));
    // The page and the credentials go before the account, even on a failure.
    const auto cleanup = qScopeGuard([&] {
        harness.reset();
        CloudCredentials::setShared(nullptr);
        KeychainStore::setBackendForTesting(nullptr);
        KeychainStore::resetCacheForTesting();
    });

    ASSERT_TRUE(loadPage(pageUrl,
                     {{u"model"_s, QVariant::fromValue<QObject*>(model.get())},
                      {u"selection"_s, u"series:semanal"_s},
                      {u"account"_s, QVariant::fromValue<QObject*>(&account)}},
                     QSize(820, 640)));
    // Written before signing in, so that the disabled send button is due to the route and not to
    // an empty field.
    find(u"questionField"_s)->setProperty("text", u"¿Qué quedó?"_s);
    harness->settle();
    EXPECT_TRUE(shown(u"chatAccess"_s));
    ASSERT_TRUE(shown(u"googleSignIn"_s));
    EXPECT_FALSE(find(u"sendButton"_s)->isEnabled());

    // The same reply serves whatever the account requests, and gives it the tokens that make a
    // session.
    backend.handler = [](const FakeBackend::Request&) {
        return FakeBackend::Reply{
            200, R"({"access_token":"a","refresh_token":"r","expires_in":3600,"user":{"email":"ana@example.com"}})"};
    };
    harness->click(find(u"googleSignIn"_s));
    // The browser was asked to open the backend's sign-in page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opener.opened.empty(); }, 30000));
    EXPECT_EQ(opener.opened[0].host(), backend.url().host());
    // Stands in for the browser coming back: the callback address is handed to the account
    // directly with its code.
    ASSERT_TRUE(account.handleCallback(QUrl(u"kavu://auth-callback?code=c"_s)));
    // Accepting the callback only starts the exchange; the session exists once the backend's reply
    // has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return account.isSignedIn(); }, 30000));
    harness->settle();

    // The notice goes and the question can be sent.
    EXPECT_FALSE(shown(u"chatAccess"_s));
    // No refresh is called here: the page has to follow the account's sign-in by itself and keep
    // the text already written.
    EXPECT_TRUE(find(u"sendButton"_s)->isEnabled());
    harness->click(find(u"sendButton"_s));
    harness->settle();
    EXPECT_EQ(find(u"questionField"_s)->property("text").toString(), QString());
    EXPECT_TRUE(shown(u"waiting"_s));
    // The relay asks through the session's token.
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == 1; }, 30000));
    EXPECT_TRUE(asked[0].question.contains(u"¿Qué quedó?"_s)) << asked[0].question.toStdString();
    EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join(u'\n').toStdString();
}

// The list must open at its end and follow a new question down to the waiting row, even when the
// user had scrolled up.
TEST_F(SeriesViewTest, ChatScrollsToTheLastMessageThenToTheWaitingRow)
{
    addAt(u"l1"_s, 3 * 86400, u"Larga"_s, todo(u"- [ ] Algo"_s));
    addAt(u"l2"_s, 86400, u"Larga"_s, todo(u"- [ ] Otra"_s));
    // Even numbers are the user's and odd ones the assistant's, so the eighth message is an answer
    // and the chat opens with nothing pending.
    for (int i = 0; i < 8; ++i) {
        ChatMessage m;
        m.role = i % 2 ? ChatMessage::Role::assistant : ChatMessage::Role::user;
        m.text = u"Mensaje %1\n\nCon un segundo párrafo bastante largo para ocupar sitio."_s.arg(i);
        model->seriesChats().append(m, u"larga"_s);
    }
    ASSERT_TRUE(loadPage(pageUrl, {{u"model"_s, QVariant::fromValue<QObject*>(model.get())}, {u"selection"_s, u"series:larga"_s}},
                     QSize(760, 560)));
    auto* list = find(u"messageList"_s);
    ASSERT_TRUE(list);
    // The furthest contentY the list can reach, or 0 when everything fits. Computed at each call,
    // because the content height changes as rows are laid out.
    const auto end = [&] { return std::max(0.0, list->property("contentHeight").toDouble() - list->height()); };
    // The end must be above 0: before the rows are laid out both values are 0 and the comparison
    // alone would pass.
    EXPECT_TRUE(QTest::qWaitFor([&] { return end() > 0 && std::abs(list->property("contentY").toDouble() - end()) < 1.0; }, 30000))
        << "contentY " << list->property("contentY").toDouble() << ", end " << end();

    // Back to the top, so reaching the end again can only come from sending.
    list->setProperty("contentY", 0.0);
    SeriesChat* chat = qobject_cast<SeriesPageViewModel*>(harness->root()->property("viewModel").value<QObject*>())->chat();
    chat->send(u"¿Y ahora?"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(list->property("contentY").toDouble() - end()) < 1.0; }, 30000));
    QQuickItem* waiting = find(u"waiting"_s);
    // Being at the end is not enough if the row is hidden, so its visibility is checked before its
    // position.
    ASSERT_TRUE(waiting && waiting->isVisible());
    // The waiting row's bottom is in view.
    const QPointF bottom = waiting->mapToItem(list, QPointF(0, waiting->height()));
    // In the list's own coordinates its visible area ends at its height; one pixel is left for
    // rounding.
    EXPECT_LE(bottom.y(), list->height() + 1);
    EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join(u'\n').toStdString();
}

} // namespace

// A project's page in the library's detail column, at the window's default
// and minimum widths: a long name elides with its pencil beside it, and the
// rest of the header keeps inside the page.
TEST_F(SeriesViewTest, AProjectsLongNameElidesAndItsHeaderKeepsInsideThePage)
{
    // The 45-day-old to-dos bring up the archive button, one of the items measured below.
    addAt(u"p1"_s, 45 * 86400, u"Semanal"_s, todo(u"- [ ] Enviar el informe — Ana\n- [ ] Revisar cifras — Yo"_s));
    addAt(u"p2"_s, 7 * 86400, u"Semanal"_s, todo(u"- [ ] Preparar demo — Yo"_s));
    const QString key = project(u"Migración de la plataforma de pagos del cliente Norte"_s, {u"p1"_s, u"p2"_s});
    // An item's rectangle in scene coordinates, so that items with different parents can be
    // compared.
    const auto box = [](const QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    };
    // The page is loaded anew at each width, so one layout does not carry over into the next.
    for (const QSize size : {QSize(700, 640), QSize(480, 480)}) {
        SCOPED_TRACE(size.width());
        ASSERT_TRUE(loadPage(pageUrl,
                             {{u"model"_s, QVariant::fromValue<QObject*>(model.get())}, {u"selection"_s, u"project:"_s + key}},
                             size));
        const QRectF page = box(harness->root());
        QQuickItem* title = find(u"seriesTitle"_s);
        QQuickItem* pencil = find(u"renameButton"_s);
        ASSERT_TRUE(title && pencil);
        // A title that merely fitted would pass the overlap check, so it must really be cut short.
        EXPECT_TRUE(title->property("truncated").toBool());
        // Half a pixel of slack here and below allows for fractional positions in the layout.
        EXPECT_LE(box(title).right(), box(pencil).left() + 0.5);
        for (const char* name : {"renameButton", "clearChatButton", "archiveButton", "meetingStrip"}) {
            QQuickItem* item = find(QString::fromLatin1(name));
            ASSERT_TRUE(item) << name;
            // A hidden item could pass the edge check without being laid out, so it has to be
            // visible as well.
            EXPECT_TRUE(item->isVisible()) << name;
            EXPECT_LE(box(item).right(), page.right() + 0.5) << name;
        }
        // The archive button shows its whole title.
        QQuickItem* archive = find(u"archiveButton"_s);
        // Room for the natural width of the content plus both paddings means the label is not
        // squeezed.
        EXPECT_GE(archive->width(), archive->property("implicitContentWidth").toReal()
                                        + archive->property("leftPadding").toReal()
                                        + archive->property("rightPadding").toReal() - 0.5);
        // The width is part of the name, so the second image does not replace the first.
        harness->grab(u"project-page-long-name-%1"_s.arg(size.width()));
    }
}
