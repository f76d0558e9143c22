// The brief before the next meeting of a series on a real application model:
// the view model against an insight fetch the test releases, the copied
// text as golden texts, and MeetingBriefView.qml offscreen with its image.
#include "PanelPagesFixture.h"

#include "platform/FakePasteboard.h"
#include "records/TaskStore.h"
#include "ui/library/LibraryDates.h"
#include "ui/panels/MeetingBriefViewModel.h"

#include <QQuickItem>
#include <QSignalSpy>

using namespace kavu;
using namespace kavu::test;
using namespace Qt::StringLiterals;

namespace {

using Insight = MeetingBriefViewModel::Insight;

// One call of the insight fetch, as page() records it. The test reads what the view model asked
// with and decides when and with what the answer arrives.
struct InsightAsk {
    MeetingBrief brief;
    // Shared with the view model's request, so a test can still read it after the view model is
    // destroyed.
    std::shared_ptr<CloudCancellation> cancellation;
    // Held by pointer because a QPromise can't be copied, and both this record and the waiting
    // coroutine need it.
    std::shared_ptr<QPromise<std::optional<Insight>>> promise;
};

// Tests call page() to build the view model over the base fixture's model, settled() after a
// change that rebuilds the brief, and release() to answer a recorded insight request.
class MeetingBriefViewTest : public PanelPagesFixture {
protected:
    void TearDown() override
    {
        // The view model goes first, while the model and pasteboard it points to still exist. In a
        // test that never called page() this does nothing.
        vm.reset();
        // A coroutine still waiting on its future would stay suspended, so each request left open
        // gets an empty answer. Those already answered by release() are skipped.
        for (InsightAsk& ask : asks)
            if (!ask.promise->future().isFinished()) {
                ask.promise->addResult(std::nullopt);
                ask.promise->finish();
            }
        // Lets the event loop run the resumed coroutines before the base fixture takes its own
        // objects down.
        QTest::qWait(1);
        PanelPagesFixture::TearDown();
    }

    MeetingBriefViewModel& page(const QString& key = u"semanal"_s, bool withInsight = true)
    {
        // The pasteboard and the fetch are set before the model and the key, so both are in place
        // when the first brief is built.
        vm = std::make_unique<MeetingBriefViewModel>();
        vm->setPasteboard(&pasteboard);
        if (withInsight)
            vm->setInsightFetch([this](MeetingBrief brief, std::shared_ptr<CloudCancellation> cancellation)
                                    -> QCoro::Task<std::optional<Insight>> {
                // The members of the fixture are used before the co_await only. A lambda coroutine
                // reaches its captures through the closure object, which need not outlive the
                // suspension; the future and the parameters live in the coroutine's own frame.
                auto promise = std::make_shared<QPromise<std::optional<Insight>>>();
                promise->start();
                QFuture<std::optional<Insight>> future = promise->future();
                // Recorded before the wait, so the order in asks is the order of the requests and
                // a test can look at a request that has no answer yet.
                asks.push_back({std::move(brief), cancellation, promise});
                co_return co_await future;
            });
        vm->setModel(model.get());
        vm->setSeriesKey(key);
        vm->setProperty("canOpenSeries", true);
        // An ASSERT can't be used here, since it returns void and this method returns a reference.
        // That reference holds until the next page() or vm.reset().
        EXPECT_TRUE(settled());
        return *vm;
    }

    // The brief is built on a worker after each change: waits for it.
    bool settled() { return QTest::qWaitFor([this] { return !vm->deriving(); }, 30000); }

    // Answers the request at this index, counted from 0 in the order the view model made them. A
    // failed ASSERT_LT leaves this method but not the calling test.
    void release(size_t index, std::optional<Insight> insight)
    {
        ASSERT_LT(index, asks.size());
        asks[index].promise->addResult(std::move(insight));
        asks[index].promise->finish();
        // A fixed wait rather than a condition, because a late answer is expected to change
        // nothing that could be waited for.
        QTest::qWait(20);
    }

    // The smallest minutes with to-dos. Each line has the form "- [ ] text — owner": the owner
    // "Yo" puts it among the user's own, another name among those owed to the user.
    static QString tasks(const QStringList& lines) { return u"## Resumen\nBien.\n\n## Tareas\n"_s + lines.join(u'\n'); }

    // Members are destroyed in reverse order, so without the reset in TearDown the pasteboard
    // would go before the view model that uses it.
    std::unique_ptr<MeetingBriefViewModel> vm;
    std::vector<InsightAsk> asks;
    FakePasteboard pasteboard;
};

// Two meetings of the series exist but neither has minutes. That gives no brief, and without a
// brief the fetch isn't called either.
TEST_F(MeetingBriefViewTest, NoMinutesBeforeNowGivesNoBrief)
{
    addMeeting(u"a"_s, 3, u"Semanal"_s);
    addMeeting(u"b"_s, 1, u"Semanal"_s);
    MeetingBriefViewModel& p = page();
    EXPECT_FALSE(p.hasBrief());
    EXPECT_TRUE(p.sections().isEmpty());
    EXPECT_TRUE(asks.empty());
}

// Nine own to-dos and eight owed ones test both sides of the limit of eight rows: one over it and
// exactly at it.
TEST_F(MeetingBriefViewTest, SectionsShowEightRowsAndCountTheRest)
{
    // Distinct to-dos: near-duplicates would merge into one.
    const QStringList mineTexts{u"Llamar al banco"_s, u"Revisar contrato"_s, u"Pagar factura"_s, u"Enviar agenda"_s,
                                u"Comprar licencias"_s, u"Preparar demo"_s, u"Reservar sala"_s, u"Actualizar plan"_s,
                                u"Escribir acta"_s};
    const QStringList owedTexts{u"Diseñar logo"_s, u"Traducir manual"_s, u"Medir tráfico"_s, u"Cerrar ventas"_s,
                                u"Probar app"_s, u"Contratar apoyo"_s, u"Migrar servidor"_s, u"Auditar gastos"_s};
    QStringList lines;
    for (const QString& text : mineTexts)
        lines << u"- [ ] "_s + text + u" — Yo"_s;
    for (const QString& text : owedTexts)
        lines << u"- [ ] "_s + text + u" — Ana"_s;
    addMeeting(u"m"_s, 2, u"Semanal"_s, tasks(lines));
    MeetingBriefViewModel& p = page();
    ASSERT_TRUE(p.hasBrief());
    const QVariantList sections = p.sections();
    ASSERT_EQ(sections.size(), 2);
    const QVariantMap mine = sections[0].toMap();
    EXPECT_EQ(mine[u"title"_s], u"Lo que tú debes"_s);
    EXPECT_EQ(mine[u"rows"_s].toList().size(), 8);
    // 9 to-dos less the 8 rows shown leaves 1 for this line.
    EXPECT_EQ(mine[u"more"_s], u"\u2026y 1 más en Pendientes"_s);
    EXPECT_EQ(mine[u"rows"_s].toList()[0].toMap()[u"text"_s], u"Llamar al banco"_s);
    const QVariantMap owed = sections[1].toMap();
    EXPECT_EQ(owed[u"title"_s], u"Lo que te deben"_s);
    EXPECT_EQ(owed[u"rows"_s].toList().size(), 8);
    // With exactly 8 to-dos nothing is left over, and the text is empty rather than a count of 0.
    EXPECT_EQ(owed[u"more"_s], QString());
    // Rows owed by others carry the owner in front, while the user's own rows above show the bare
    // text.
    EXPECT_EQ(owed[u"rows"_s].toList()[0].toMap()[u"text"_s], u"Ana: Diseñar logo"_s);

    p.copy();
    ASSERT_TRUE(pasteboard.contents);
    const QString text = pasteboard.contents->plainText;
    // The ninth to-do has no row on the page, yet it is in the copy: the limit applies to the
    // rows, not to the copied text.
    EXPECT_TRUE(text.contains(u"- Escribir acta — Yo"_s));
    // 9 + 8 = 17 entries. The line break in the pattern limits the count to dashes that begin a
    // line.
    EXPECT_EQ(text.count(u"\n- "_s), 17);
}

// "Viejo" is in all three minutes, "Medio" in the last two and "Nuevo" in the last. An age counts
// the sessions before the last one, which gives 2, 1 and no text.
TEST_F(MeetingBriefViewTest, AgesTitleSubtitleAndSessionNumber)
{
    addMeeting(u"m1"_s, 14, u"Semanal"_s, tasks({u"- [ ] Viejo — Ana"_s}));
    addMeeting(u"m2"_s, 7, u"Semanal"_s, tasks({u"- [ ] Viejo — Ana"_s, u"- [ ] Medio — Ana"_s}));
    addMeeting(u"m3"_s, 1, u"Semanal"_s, tasks({u"- [ ] Viejo — Ana"_s, u"- [ ] Medio — Ana"_s, u"- [ ] Nuevo — Ana"_s}));
    // The new title differs in case only, so the meeting stays in the series "semanal", while the
    // page's title takes the spelling of the last meeting.
    edit(u"m3"_s, [](Meeting& m) { m.customTitle = u"SEMANAL"_s; });
    MeetingBriefViewModel& p = page();
    std::map<QString, QString> ages;
    // The first section is the owed one here, because no to-do belongs to "Yo" and a section
    // without rows is left out.
    for (const QVariant& row : p.sections()[0].toMap()[u"rows"_s].toList())
        ages[row.toMap()[u"text"_s].toString()] = row.toMap()[u"age"_s].toString();
    EXPECT_EQ(ages[u"Ana: Nuevo"_s], QString());
    EXPECT_EQ(ages[u"Ana: Medio"_s], u"desde hace 1 sesión"_s);
    EXPECT_EQ(ages[u"Ana: Viejo"_s], u"desde hace 2 sesiones"_s);

    EXPECT_EQ(p.title(), u"SEMANAL"_s);
    QStringList parts = p.subtitle().split(u" · "_s);
    ASSERT_EQ(parts.size(), 2);
    // Three meetings were held, so the coming one is the fourth.
    EXPECT_EQ(parts[0], u"Sesión 4"_s);
    EXPECT_TRUE(parts[1].startsWith(u"La última fue el "_s));
    // Weekday and month by name: 1 March 2026 was a Sunday.
    EXPECT_TRUE(parts[1].contains(u"domingo"_s)) << parts[1].toStdString();
    // One earlier today is "hoy", not today's date.
    edit(u"m3"_s, [&](Meeting& m) {
        // The day is taken in local time. With an end at 00:02 the meeting stays in the past for
        // nearly the whole day.
        m.startedAt = QDateTime(clock.now().toLocalTime().date(), QTime(0, 1)); // the first minute of today
        m.endedAt = m.startedAt.addSecs(60);
    });
    // The edit starts a new build of the brief on the worker, so reading the subtitle before it
    // ends could still show the old date.
    ASSERT_TRUE(settled());
    // value(1) gives an empty string if the part is missing, so the comparison fails instead of
    // reading past the end.
    EXPECT_EQ(p.subtitle().split(u" · "_s).value(1), u"La última fue hoy"_s);
    edit(u"m3"_s, [&](Meeting& m) {
        m.startedAt = clock.now().addDays(-1);
        m.endedAt = m.startedAt.addSecs(1800);
    });
    ASSERT_TRUE(settled());

    CalendarEvent event;
    event.title = u"Semanal con cliente"_s;
    event.start = clock.now().addSecs(1800);
    // The function is asked with the series key and returns the event for "semanal" alone. It
    // holds its own copy of the event, so it doesn't depend on the local variable.
    p.setUpcomingEvent([event](const QString& key) -> std::optional<CalendarEvent> {
        return key == u"semanal"_s ? std::optional(event) : std::nullopt;
    });
    EXPECT_EQ(p.title(), u"Semanal con cliente"_s);
    parts = p.subtitle().split(u" · "_s);
    // The event adds its start time in front, so the session number moves from the first part to
    // the second.
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0], LibraryDates::shortTime(event.start, AppLanguage::locale()));
    EXPECT_EQ(parts[1], u"Sesión 4"_s);
}

// Here the event comes from the application model instead of a function set on the view model. It
// counts only if its series key equals the page's.
TEST_F(MeetingBriefViewTest, TheModelsUpcomingBriefNamesTheEventOfItsOwnSeriesOnly)
{
    addMeeting(u"m1"_s, 7, u"Semanal"_s, tasks({u"- [ ] Viejo — Ana"_s}));
    MeetingBriefViewModel& p = page(u"semanal"_s, false);
    // The title without an event, to show that the event of another series leaves it as it was.
    const QString before = p.title();
    CalendarEvent event;
    event.title = u"Semanal con cliente"_s;
    event.start = clock.now().addSecs(1800);
    model->setUpcomingBrief(UpcomingBrief{u"otra"_s, event});
    EXPECT_EQ(p.title(), before) << "another series' event";
    model->setUpcomingBrief(UpcomingBrief{u"semanal"_s, event});
    EXPECT_EQ(p.title(), u"Semanal con cliente"_s);
    EXPECT_TRUE(p.subtitle().startsWith(LibraryDates::shortTime(event.start, AppLanguage::locale())));
    // Without a brief scheduler the model has no insight to give.
    EXPECT_FALSE(p.loadingInsight());
    EXPECT_EQ(p.insightContext(), QString());
}

// The same to-do stands in the minutes of three meetings and is merged into one row. Marking that
// row has to reach the status kept for each meeting, or an older copy would bring the to-do back.
TEST_F(MeetingBriefViewTest, MarkingDoneMarksEveryCopy)
{
    addMeeting(u"m1"_s, 14, u"Semanal"_s, tasks({u"- [ ] Enviar informe — Ana"_s}));
    addMeeting(u"m2"_s, 7, u"Semanal"_s, tasks({u"- [ ] Enviar informe — Ana"_s}));
    addMeeting(u"m3"_s, 1, u"Semanal"_s, tasks({u"- [ ] Enviar informe — Ana"_s, u"- [ ] Otra — Ana"_s}));
    MeetingBriefViewModel& p = page();
    release(0, Insight{});
    const QString id = p.sections()[0].toMap()[u"rows"_s].toList()[0].toMap()[u"id"_s].toString();
    // Drops what was logged while the page was built, so the count below covers markDone alone.
    telemetry.events.clear();
    p.markDone(id);
    ASSERT_TRUE(settled());
    for (const QString& meeting : {u"m1"_s, u"m2"_s, u"m3"_s})
        EXPECT_EQ(model->tasks().status(ActionItem::taskKey(meeting, u"Enviar informe"_s)), ActionStatus::done)
            << meeting.toStdString();
    // The other to-do of the same meeting stays open: the mark goes by meeting and text, not by
    // meeting.
    EXPECT_EQ(model->tasks().status(ActionItem::taskKey(u"m3"_s, u"Otra"_s)), ActionStatus::open);
    // One event for each marked copy, in m1, m2 and m3.
    ASSERT_EQ(telemetry.events.size(), 3u);
    for (const auto& event : telemetry.events) {
        EXPECT_EQ(event.name, u"task_marked"_s);
        EXPECT_EQ(event.properties.at(u"status"_s), u"done"_s);
    }
    // The done row is gone and "Otra" remains.
    ASSERT_EQ(p.sections()[0].toMap()[u"rows"_s].toList().size(), 1);
    // The last meeting did not change: no new insight request.
    EXPECT_EQ(asks.size(), 1u);
}

// Follows requests through their whole life: asked, replaced by a newer one, answered late,
// answered in time, and cancelled with the page.
TEST_F(MeetingBriefViewTest, InsightAskedOncePerLastMeetingAndDroppedWhenLate)
{
    addMeeting(u"m1"_s, 7, u"Semanal"_s, tasks({u"- [ ] Enviar informe — Ana"_s, u"- [ ] Revisar — Yo"_s}));
    MeetingBriefViewModel& p = page();
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks[0].brief.lastMeetingID, u"m1"_s);
    EXPECT_TRUE(p.loadingInsight());
    EXPECT_EQ(p.insightContext(), QString());

    // A newer meeting with minutes: the first request is cancelled and its
    // late answer dropped.
    addMeeting(u"m2"_s, 1, u"Semanal"_s, tasks({u"- [ ] Enviar informe — Ana"_s}));
    ASSERT_TRUE(settled());
    ASSERT_EQ(asks.size(), 2u);
    EXPECT_TRUE(asks[0].cancellation->isCancelled());
    Insight stale;
    stale.context = u"Viejo"_s;
    // Cancelling doesn't stop this fetch, so the old answer really arrives. The page must keep
    // waiting for the second request and show nothing of the first.
    release(0, stale);
    EXPECT_TRUE(p.loadingInsight());
    EXPECT_EQ(p.insightContext(), QString());

    Insight insight;
    insight.context = u"La propuesta lleva dos semanas parada."_s;
    // Overdue to-dos are named by row id, so the id is read from the brief built after m2. The
    // owed section is second because "Revisar" from m1 is still open as the user's own.
    const QString owedID = p.sections()[1].toMap()[u"rows"_s].toList()[0].toMap()[u"id"_s].toString();
    insight.overdue = {owedID};
    // A topic and the number of meetings it came up in; the 3 returns in the pick-up line below.
    insight.repeating = {{u"Presupuesto"_s, 3}};
    release(1, insight);
    EXPECT_FALSE(p.loadingInsight());
    EXPECT_EQ(p.insightContext(), insight.context);
    EXPECT_TRUE(p.sections()[1].toMap()[u"rows"_s].toList()[0].toMap()[u"overdue"_s].toBool());
    EXPECT_FALSE(p.sections()[0].toMap()[u"rows"_s].toList()[0].toMap()[u"overdue"_s].toBool());
    EXPECT_EQ(p.pickUpLines(), QStringList{u"Presupuesto: se ha tocado en 3 reuniones sin decidirse"_s});
    EXPECT_TRUE(p.showsPickUp());

    // Unrelated store changes ask nothing more; the page going cancels.
    edit(u"m2"_s, [](Meeting& m) { m.notes = u"nota"_s; });
    ASSERT_TRUE(settled());
    // m2 is the last meeting itself, but a change to its notes leaves it the last one, and
    // requests go by which meeting is last.
    EXPECT_EQ(asks.size(), 2u);
    // 0.5 is nearer to now than m2's 1, so m3 becomes the last meeting and a third request is due.
    addMeeting(u"m3"_s, 0.5, u"Semanal"_s, tasks({u"- [ ] Algo — Ana"_s}));
    ASSERT_TRUE(settled());
    ASSERT_EQ(asks.size(), 3u);
    // The page goes while the third request is open. TearDown then gives that request its empty
    // answer.
    vm.reset();
    EXPECT_TRUE(asks[2].cancellation->isCancelled());
}

// With no fetch set the page must not look as if it were waiting. The to-dos, the pick-up lines
// and the notes come from the stored meeting and don't depend on an insight.
TEST_F(MeetingBriefViewTest, WithoutInsightNothingStandsInItsPlace)
{
    addMeeting(u"m1"_s, 2, u"Semanal"_s,
               u"## Resumen\nBien.\n\n## Tareas\n- [ ] Revisar — Yo\n\n## Para la próxima\n- Cifras del trimestre"_s);
    edit(u"m1"_s, [](Meeting& m) { m.notes = u"Traer café"_s; });
    MeetingBriefViewModel& p = page(u"semanal"_s, false);
    EXPECT_FALSE(p.loadingInsight());
    EXPECT_EQ(p.insightContext(), QString());
    // Pick-up lines and notes have their own properties and don't count as sections.
    EXPECT_EQ(p.sections().size(), 1);
    EXPECT_EQ(p.pickUpLines(), QStringList{u"Cifras del trimestre"_s});
    EXPECT_EQ(p.notesLine(), u"Tus notas: Traer café"_s);
    EXPECT_FALSE(p.showsEmpty());
    EXPECT_FALSE(p.sections()[0].toMap()[u"rows"_s].toList()[0].toMap()[u"overdue"_s].toBool());
}

// Builds a brief by hand, without store or worker. The given title goes into customTitle over the
// plain "Reunión", so the texts below also show that the custom title wins.
MeetingBrief briefOf(const QString& title, std::vector<ActionItem> open, QStringList pickUp,
                     std::optional<QString> notes)
{
    MeetingBrief brief;
    brief.seriesKey = u"semanal"_s;
    Meeting last;
    last.id = u"last"_s;
    last.title = u"Reunión"_s;
    last.customTitle = title;
    brief.earlier = {last};
    brief.lastMeetingID = last.id;
    brief.open = std::move(open);
    brief.pickUp = std::move(pickUp);
    brief.notes = std::move(notes);
    return brief;
}

// Owner and isMine are set separately, because a to-do without an owner can be the user's own or
// nobody's. The key is the meeting's id and the text in lower case, such as "last|llamar".
ActionItem item(const QString& text, std::optional<QString> owner, bool mine)
{
    ActionItem a;
    a.key = u"last|"_s + text.toLower();
    a.meetingID = u"last"_s;
    a.text = text;
    a.owner = std::move(owner);
    a.isMine = mine;
    return a;
}

// plainText is called on hand-made values, so the whole copied text can be compared, blank lines
// included.
TEST_F(MeetingBriefViewTest, PlainTextGoldenTexts)
{
    struct Case {
        const char* name;
        MeetingBrief brief;
        std::optional<Insight> insight;
        QString expected;
    };
    Insight insight;
    insight.context = u"Todo avanza."_s;
    insight.repeating = {{u"Presupuesto"_s, 3}};
    // The notes never reach the copied text, a repeated topic appears without its count, and a
    // to-do with no owner gets no dash after it. With nothing open the title stands alone, with no
    // line break at its end.
    const Case cases[] = {
        {"pick-up and notes only",
         briefOf(u"Semanal"_s, {}, {u"Cifras del trimestre"_s}, u"Traer café"_s), std::nullopt,
         u"Semanal\n\nPara retomar\n- Cifras del trimestre"_s},
        {"every section with owners, insight and topics",
         briefOf(u"Semanal"_s,
                 {item(u"Revisar cifras"_s, u"Yo"_s, true), item(u"Llamar"_s, std::nullopt, true),
                  item(u"Enviar informe"_s, u"Ana"_s, false), item(u"Cerrar acta"_s, std::nullopt, false)},
                 {u"Fecha de lanzamiento"_s}, u"nota"_s),
         insight,
         u"Semanal\n\nTodo avanza.\n\nLo que tú debes\n- Revisar cifras — Yo\n- Llamar\n\nLo que te deben\n"
         u"- Enviar informe — Ana\n\nSin responsable\n- Cerrar acta\n\nPara retomar\n- Fecha de lanzamiento\n"
         u"- Presupuesto"_s},
        {"nothing open", briefOf(u"Semanal"_s, {}, {}, std::nullopt), std::nullopt, u"Semanal"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MeetingBriefViewModel::plainText(c.brief, c.insight, std::nullopt), c.expected);
    }
}

const QString briefUrl = u"qrc:/kavu/panels/MeetingBriefView.qml"_s;

// The page makes its own view model here, so vm stays empty. A series key without meetings is
// loaded first for the placeholder, then the real series.
TEST_F(MeetingBriefViewTest, BriefDrawnFromASample)
{
    addMeeting(u"m0"_s, 20, u"Semanal"_s, tasks({u"- [ ] Algo — Ana"_s}));
    addMeeting(u"m1"_s, 13, u"Semanal"_s, tasks({u"- [ ] Algo — Ana"_s}));
    ASSERT_TRUE(load(briefUrl, {{u"model"_s, QVariant::fromValue<QObject*>(model.get())}, {u"seriesKey"_s, u"nadie"_s}}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(u"briefPlaceholder"_s); }, 30000));

    ASSERT_TRUE(load(briefUrl, {{u"model"_s, QVariant::fromValue<QObject*>(model.get())}, {u"seriesKey"_s, u"semanal"_s}},
                     QSize(760, 760)));
    auto* p = qobject_cast<MeetingBriefViewModel*>(harness->root()->property("viewModel").value<QObject*>());
    ASSERT_TRUE(p);
    MeetingBrief brief = briefOf(u"Semanal de producto"_s,
                                 {item(u"Revisar las cifras del trimestre"_s, u"Yo"_s, true),
                                  item(u"Enviar la propuesta"_s, u"Ana"_s, false),
                                  item(u"Cerrar el acta"_s, std::nullopt, false)},
                                 {u"Fecha de lanzamiento"_s}, u"Llevar el presupuesto impreso."_s);
    brief.seriesKey = u"semanal"_s;
    brief.lastDate = clock.now().addDays(-7);
    Insight insight;
    insight.context = u"La propuesta lleva dos semanas sin enviarse; el resto avanza."_s;
    // Taken from the finished brief, so that the id matches the row that has to show as overdue.
    insight.overdue = {brief.open[0].id()};
    insight.repeating = {{u"Presupuesto"_s, 3}};
    p->setSample(brief, insight);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p->deriving(); }, 30000));
    // Lets the page take in the sample before its items are looked up.
    harness->settle();
    EXPECT_TRUE(shown(u"backLink"_s));
    // The shared back link: chevron and the series' title, back to its page.
    EXPECT_EQ(find(u"backLinkTitle"_s)->property("text").toString(), u"Semanal"_s);
    EXPECT_TRUE(shown(u"insightContext"_s));
    EXPECT_TRUE(shown(u"overdue"_s));
    EXPECT_TRUE(shown(u"notesLine"_s));
    EXPECT_FALSE(shown(u"emptyText"_s));
    harness->grab(u"brief"_s);
    // The signal is named by text because it is declared in QML and has no C++ member to point to.
    // The spy must exist before the click.
    QSignalSpy back(harness->root(), SIGNAL(openSeries(QString)));
    harness->click(find(u"backLink"_s));
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0][0].toString(), u"semanal"_s);
    EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join(u'\n').toStdString();
}

} // namespace
