// The Markdown renderer's view model: display lines, line rules, to-do boxes
// bound to the task store, to-confirm items, context lines and section copy.
#include "support/RecordingTelemetry.h"
#include "ui/library/MarkdownView.h"

#include "platform/FakePasteboard.h"
#include "records/ActionItem.h"
#include "records/MeetingStore.h"
#include "records/TaskStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

using namespace kavu;
using namespace Qt::StringLiterals;
using Kind = MarkdownView::Kind;
using Line = MarkdownView::DisplayLine;

namespace {

// Acuerdos mixes a plain bullet with to-dos, so it is not regrouped by owner and its lines keep "—
// Marta" and "— Yo"; the tests look rows up by those full lines. The intro is row 0, which makes
// the Acuerdos heading row 1.
const QString minutes = uR"(Resumen breve de la llamada.

## Acuerdos
- Lanzar el **martes**
- [ ] Mandar contrato — Marta
- [x] Revisar precios — Yo

## Por confirmar
- Revisar fecha con legal
- [ ] Llamar al banco
)"_s;

// Saves one meeting with two task contexts, one with a time and one without, so both outcomes of
// openMoment can be tried. The view models made by the tests share these stores and the
// pasteboard, and hold pointers to them, so they must not outlive the fixture. dir is declared
// before the stores because they take its path when they are built.
class MarkdownViewTest : public ::testing::Test {
protected:
    MarkdownViewTest()
        : clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::UTC)),
          store(dir.path(), clock), tasks(telemetry, dir.path(), Settings::shared(), clock)
    {
        auto created = store.create(u"Meet"_s);
        EXPECT_TRUE(created.has_value());
        meeting = *created;
        meeting.summary = minutes;
        meeting.taskContexts = std::map<QString, TaskContext>{
            {TaskContext::key(u"Mandar contrato"_s), {u"Marta: te mando el contrato hoy."_s, 125.0}},
            {TaskContext::key(u"Revisar fecha con legal"_s), {u"Habría que ver la fecha."_s, std::nullopt}},
        };
        store.save(meeting);
    }

    // With withMeeting false the meeting ID stays unset, which is how the tests get a read-only
    // page. The ID is set after the text here, while other tests set it first; both orders must
    // give the same rows.
    std::unique_ptr<MarkdownView> view(bool withMeeting = true)
    {
        auto v = std::make_unique<MarkdownView>(&tasks, &store, &pasteboard);
        v->setMarkdown(minutes);
        if (withMeeting)
            v->setMeetingID(meeting.id);
        return v;
    }

    // A copy: the rows are rebuilt on every change.
    MarkdownView::Row rowShowing(const MarkdownView& v, const QString& line)
    {
        // Compares the Markdown source line, not the text shown, and takes the first match. When
        // nothing matches it records a failure and hands back an empty row, so the calling test
        // runs on and its later checks may fail too.
        for (const auto& row : v.rows()) {
            if (row.line == line)
                return row;
        }
        ADD_FAILURE() << "no row " << line.toStdString();
        return {};
    }

    // The prefix "summary-line-" has 13 characters, so "summary-line-3" gives 3, the index that
    // toggleTask, openMoment and resolve take.
    static int positionOf(const MarkdownView::Row& row) { return row.id.mid(13).toInt(); }

    QTemporaryDir dir;
    FixedClock clock;
    test::RecordingTelemetry telemetry;
    MeetingStore store;
    TaskStore tasks;
    FakePasteboard pasteboard;
    Meeting meeting;
};

} // namespace

TEST(MarkdownDisplayLines, SectionsHeadingsAndRawText)
{
    // Empty text still gives one empty line outside any section, not an empty list.
    EXPECT_EQ(MarkdownView::displayLines(u""_s), (std::vector<Line>{{u""_s, u""_s}}));
    EXPECT_EQ(MarkdownView::lineID(0), u"summary-line-0"_s);

    // Lines before the first heading come first, with no heading line; the
    // to-do-only section comes regrouped under owner lines.
    EXPECT_EQ(MarkdownView::displayLines(u"Intro\n\n## Tareas\n- [ ] Uno — Ana\n- [ ] Dos\n## Vacía\n"_s),
              (std::vector<Line>{{u""_s, u"Intro"_s},
                                 {u"Tareas"_s, u"## Tareas"_s},
                                 {u"Tareas"_s, u"**Ana**"_s},
                                 {u"Tareas"_s, u"- [ ] Uno"_s},
                                 {u"Tareas"_s, u"**Sin responsable**"_s},
                                 {u"Tareas"_s, u"- [ ] Dos"_s}}));

    // Headings only: no sections, so the raw lines, empty ones kept.
    EXPECT_EQ(MarkdownView::displayLines(u"## A\n\n## B"_s),
              (std::vector<Line>{{u""_s, u"## A"_s}, {u""_s, u""_s}, {u""_s, u"## B"_s}}));

    // A tab becomes four spaces.
    EXPECT_EQ(MarkdownView::displayLines(u"## S\n\t- sub"_s)[1].line, u"    - sub"_s);
}

TEST_F(MarkdownViewTest, LineRules)
{
    // Each case is a single line with two switches: whether it stands in the to-confirm section
    // and whether the view has a meeting. The same line can change kind or symbol with either one.
    struct Case { QString line; bool inToConfirm; bool withMeeting; Kind kind; QString shown; QString symbol; };
    // With a meeting the symbol follows the task store, so "- [X] Hecho" shows an open square
    // because nothing is stored for it; without one the mark in the text decides, in either letter
    // case. A plain bullet becomes a to-confirm item just when it is in that section and a meeting
    // is set, while a checklist line there stays a to-do. Four hashes are no heading here, and
    // "****" is text that shows nothing.
    const std::vector<Case> cases = {
        {u""_s, false, true, Kind::empty, u""_s, u""_s},
        {u"## Acuerdos"_s, false, true, Kind::heading, u"Acuerdos"_s, u""_s},
        {u"#### Nota"_s, false, true, Kind::text, u"Nota"_s, u""_s},
        {u"- [ ] Mandar contrato — Marta"_s, false, true, Kind::todo, u"Mandar contrato — Marta"_s, u"square"_s},
        {u"- [x] Hecho"_s, false, false, Kind::todo, u"Hecho"_s, u"checkmark.square"_s},
        {u"- [ ] Hecho"_s, false, false, Kind::todo, u"Hecho"_s, u"square"_s},
        {u"- [X] Hecho"_s, false, true, Kind::todo, u"Hecho"_s, u"square"_s},
        {u"- [X] Hecho"_s, false, false, Kind::todo, u"Hecho"_s, u"checkmark.square"_s},
        {u"- Revisar fecha"_s, true, true, Kind::toConfirm, u"Revisar fecha"_s, u"questionmark.circle"_s},
        {u"- Revisar fecha"_s, true, false, Kind::bullet, u"Revisar fecha"_s, u""_s},
        {u"- Revisar fecha"_s, false, true, Kind::bullet, u"Revisar fecha"_s, u""_s},
        {u"- [ ] x"_s, true, true, Kind::todo, u"x"_s, u"square"_s},
        {u"* otra"_s, false, true, Kind::bullet, u"otra"_s, u""_s},
        {u"• otra"_s, false, true, Kind::bullet, u"otra"_s, u""_s},
        {u"****"_s, false, true, Kind::text, u""_s, u""_s},
        {u"**Marta**"_s, false, true, Kind::boldLine, u"Marta"_s, u""_s},
        {u"[texto](https://example.invalid)"_s, false, true, Kind::text, u"texto"_s, u""_s},
        {u"1. uno"_s, false, true, Kind::text, u"uno"_s, u""_s},
    };
    for (const Case& c : cases) {
        auto owned = view(c.withMeeting);
        MarkdownView& v = *owned;
        const MarkdownView::Row row = v.line(c.line, c.inToConfirm);
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(row.kind, c.kind);
        EXPECT_EQ(row.text.plainText(), c.shown);
        EXPECT_EQ(row.symbol, c.symbol);
        // Striking needs a done or dismissed status from the store, and no case here has one. The
        // ticked boxes without a meeting show their mark but are not struck.
        EXPECT_FALSE(row.struck);
    }
}

TEST_F(MarkdownViewTest, ToConfirmSectionIsMatchedExactly)
{
    // The last two titles differ from the first by a colon and by letter case alone. Both must
    // stay ordinary sections, whose bullets get no accept and discard buttons.
    for (const QString& title : {u"Por confirmar"_s, u"To confirm"_s, u"Por confirmar:"_s, u"POR CONFIRMAR"_s}) {
        MarkdownView v(&tasks, &store, &pasteboard);
        v.setMeetingID(meeting.id);
        v.setMarkdown(u"## "_s + title + u"\n- Revisar fecha\n"_s);
        // One heading and one bullet: the newline at the end of the text adds no row of its own.
        // The size is asserted first because rows()[1] is read next.
        ASSERT_EQ(v.rows().size(), 2u);
        const bool exact = title == u"Por confirmar"_s || title == u"To confirm"_s;
        EXPECT_EQ(v.rows()[1].kind, exact ? Kind::toConfirm : Kind::bullet) << title.toStdString();
    }
}

TEST_F(MarkdownViewTest, IndentCountsSpacesOnly)
{
    auto owned = view();
    MarkdownView& v = *owned;
    // The limit lies between one leading space and two: "  - dos" is indented and " - uno" is not.
    v.setMarkdown(u"## S\n  - dos\n - uno\n\t- tab\nplano"_s);
    ASSERT_EQ(v.rows().size(), 5u);
    EXPECT_FALSE(v.rows()[0].indented);
    EXPECT_TRUE(v.rows()[1].indented);
    EXPECT_FALSE(v.rows()[2].indented);
    EXPECT_TRUE(v.rows()[3].indented); // the formatter made the tab four spaces
    EXPECT_FALSE(v.rows()[4].indented);
}

// The to-do lists (Pendientes, the brief) read every boxed line of the minutes
// and take its status from the task store, whatever mark the box holds; the
// page shows the same to-dos with the same statuses, each with its box.
TEST_F(MarkdownViewTest, ThePageShowsEveryListedToDoWithTheStatusTheListsRead)
{
    // The four lines cover an open box, a small x and a capital X, plus a ticked one that is also
    // done in the store. The first two get no stored status, so they must read as open whatever
    // their mark.
    meeting.summary = u"## Tareas\n- [ ] Abierta\n- [x] Marcada en minúscula\n- [X] Marcada en mayúscula\n"
                      u"- [x] Hecha de verdad\n"_s;
    store.save(meeting);
    tasks.set(ActionStatus::done, ActionItem::taskKey(meeting.id, u"Hecha de verdad"_s));
    // This item is ticked in the text but dismissed in the store, and the dismissed status must
    // win on the page as well.
    tasks.set(ActionStatus::dismissed, ActionItem::taskKey(meeting.id, u"Marcada en mayúscula"_s));

    MarkdownView v(&tasks, &store, &pasteboard);
    v.setMeetingID(meeting.id);
    v.setMarkdown(*meeting.summary);
    const std::vector<ActionItem> listed = ActionItem::extract({meeting}, u"Ana"_s);
    ASSERT_EQ(listed.size(), 4u);
    for (const ActionItem& item : listed) {
        SCOPED_TRACE(item.text.toStdString());
        // A named copy keeps the iterator from find_if valid for the checks below. The row is
        // sought by its shown text because regrouping can put owner lines between the to-dos, so
        // list positions and row positions need not agree.
        const auto rows = v.rows();
        const auto row = std::ranges::find_if(rows, [&](const MarkdownView::Row& r) {
            return r.kind == Kind::todo && r.text.plainText() == item.text;
        });
        ASSERT_NE(row, rows.end());
        EXPECT_TRUE(row->interactive);
        EXPECT_EQ(row->status, tasks.status(item));
    }
    // A ticked box alone does not close a to-do: only the store does.
    EXPECT_EQ(tasks.status(listed[1]), ActionStatus::open);
    EXPECT_EQ(tasks.status(listed[3]), ActionStatus::done);
}

TEST_F(MarkdownViewTest, ToDoBoxCyclesThroughTheTaskStore)
{
    auto owned = view();
    MarkdownView& v = *owned;
    const QString key = meeting.id + u"|mandar contrato"_s;
    // Fetches the row anew at each use, since a row read before a toggle would still hold the old
    // status and symbol.
    auto row = [&] { return rowShowing(v, u"- [ ] Mandar contrato — Marta"_s); };

    EXPECT_TRUE(row().interactive);
    EXPECT_EQ(row().status, ActionStatus::open);
    // From open the toggle goes to done, and from done back to open. The store is asked directly
    // afterwards, so the change must have reached it and not just the row.
    v.toggleTask(positionOf(row()));
    EXPECT_EQ(tasks.status(key), ActionStatus::done);
    EXPECT_EQ(row().symbol, u"checkmark.square.fill"_s);
    EXPECT_TRUE(row().struck);
    // Stops the test here if nothing was recorded, because back() on an empty vector is undefined.
    ASSERT_FALSE(telemetry.events.empty());
    EXPECT_EQ(telemetry.events.back().name, u"task_marked"_s);
    EXPECT_EQ(telemetry.events.back().properties.at(u"status"_s), u"done"_s);

    v.toggleTask(positionOf(row()));
    EXPECT_EQ(tasks.status(key), ActionStatus::open);
    EXPECT_EQ(row().symbol, u"square"_s);

    // A dismissed to-do reopens, then is marked done.
    tasks.set(ActionStatus::dismissed, key);
    // The status was set on the store, not through v, yet the row must already show it with no
    // call to refresh the view.
    EXPECT_EQ(row().symbol, u"minus.square"_s);
    EXPECT_TRUE(row().struck);
    v.toggleTask(positionOf(row()));
    EXPECT_EQ(tasks.status(key), ActionStatus::open);
    v.toggleTask(positionOf(row()));
    EXPECT_EQ(tasks.status(key), ActionStatus::done);

    // The file on disk holds the status under the key.
    tasks.flush();
    QFile file(tasks.url());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(key.toUtf8()));
}

TEST_F(MarkdownViewTest, WithoutMeetingToDosAreReadOnlyAndNeverStruck)
{
    // Stores a done status first, so the test can tell that a view without a meeting does not pick
    // it up: the box below stays an open square with no strike.
    tasks.set(ActionStatus::done, meeting.id + u"|mandar contrato"_s);
    auto owned = view(false);
    MarkdownView& v = *owned;
    const auto open = rowShowing(v, u"- [ ] Mandar contrato — Marta"_s);
    EXPECT_FALSE(open.interactive);
    EXPECT_EQ(open.symbol, u"square"_s);
    EXPECT_FALSE(open.struck);
    EXPECT_FALSE(open.context.has_value());
    const auto ticked = rowShowing(v, u"- [x] Revisar precios — Yo"_s);
    EXPECT_EQ(ticked.symbol, u"checkmark.square"_s);
    // A toggle that got through would record an event, as the cycle test shows, so an unchanged
    // count means the click was ignored.
    const int before = int(telemetry.events.size());
    v.toggleTask(positionOf(open));
    EXPECT_EQ(int(telemetry.events.size()), before);
    EXPECT_EQ(rowShowing(v, u"- Revisar fecha con legal"_s).kind, Kind::bullet);
}

TEST_F(MarkdownViewTest, ContextLinesAndMoments)
{
    auto owned = view();
    MarkdownView& v = *owned;
    const auto todo = rowShowing(v, u"- [ ] Mandar contrato — Marta"_s);
    // Asserted before the arrow below, because reading an empty optional is undefined.
    ASSERT_TRUE(todo.context.has_value());
    EXPECT_EQ(todo.context->text, u"Marta: te mando el contrato hoy."_s);
    const int position = positionOf(todo);

    // Without showMoment there is no link and a click does nothing.
    QVariantMap drawn = v.rowsForDrawing()[position].toMap();
    EXPECT_TRUE(drawn[u"hasContext"_s].toBool());
    EXPECT_FALSE(drawn[u"showMomentLink"_s].toBool());

    std::vector<double> jumps;
    // rowsForDrawing returns plain maps that hold the link flag by value, so the map has to be
    // fetched again after the callback is set.
    v.setShowMoment([&](double at) { jumps.push_back(at); });
    drawn = v.rowsForDrawing()[position].toMap();
    EXPECT_TRUE(drawn[u"showMomentLink"_s].toBool());
    v.openMoment(position);
    EXPECT_EQ(jumps, std::vector<double>{125.0});

    // A context without a time has no link.
    const auto item = rowShowing(v, u"- Revisar fecha con legal"_s);
    // A bullet in the to-confirm section gets its context in the same way as a to-do, by the key
    // of its text. The quote is there but the time is not, so openMoment must leave jumps at its
    // one earlier entry.
    ASSERT_TRUE(item.context.has_value());
    EXPECT_FALSE(item.context->at.has_value());
    v.openMoment(positionOf(item));
    EXPECT_EQ(jumps.size(), 1u);

    // An unknown meeting gives no context, but its boxes still work.
    v.setMeetingID(u"missing"_s);
    const auto orphan = rowShowing(v, u"- [ ] Mandar contrato — Marta"_s);
    EXPECT_FALSE(orphan.context.has_value());
    EXPECT_TRUE(orphan.interactive);
}

TEST_F(MarkdownViewTest, ToConfirmButtonsCallResolveWithTheShownLine)
{
    auto owned = view();
    MarkdownView& v = *owned;
    struct Call { QString line; QString meetingID; bool accept; };
    std::vector<Call> calls;
    // This callback records the call and changes nothing in the meeting, so the row stays in place
    // and can be resolved twice, once each way.
    v.setResolveTentative([&](const QString& line, const QString& id, bool accept) { calls.push_back({line, id, accept}); });
    const auto item = rowShowing(v, u"- Revisar fecha con legal"_s);
    EXPECT_EQ(item.kind, Kind::toConfirm);
    const int position = positionOf(item);
    v.resolve(position, true);
    v.resolve(position, false);
    v.resolve(0, true); // not a to-confirm item
    ASSERT_EQ(calls.size(), 2u);
    // The callback receives the source line with its "- " marker, not the cleaned text on screen,
    // so it can be matched against the saved minutes.
    EXPECT_EQ(calls[0].line, u"- Revisar fecha con legal"_s);
    EXPECT_EQ(calls[0].meetingID, meeting.id);
    EXPECT_TRUE(calls[0].accept);
    EXPECT_FALSE(calls[1].accept);
    // A checklist line in that section stays a to-do row.
    EXPECT_EQ(rowShowing(v, u"- [ ] Llamar al banco"_s).kind, Kind::todo);
}

TEST_F(MarkdownViewTest, CurrentMatchAndHighlightOnEveryKindOfLine)
{
    auto owned = view();
    MarkdownView& v = *owned;
    // The spaces around the word and its small first letter must not matter: " acuerdos " still
    // finds the heading "Acuerdos".
    v.setHighlight(u" acuerdos "_s);
    v.setCurrentID(u"summary-line-1"_s);
    ASSERT_GT(v.rows().size(), 4u);
    EXPECT_EQ(v.rows()[1].kind, Kind::heading);
    EXPECT_TRUE(v.rows()[1].current);
    EXPECT_EQ(std::count_if(v.rows().begin(), v.rows().end(), [](const auto& r) { return r.current; }), 1);
    // The match covers the whole heading, so it stays one run. A match inside a line gets a run of
    // its own, as "contrato" does in the to-do below, and that run keeps the letter case of the
    // minutes, not of the search.
    ASSERT_EQ(v.rows()[1].text.runs.size(), 1u);
    EXPECT_TRUE(v.rows()[1].text.runs[0].found);

    v.setHighlight(u"CONTRATO"_s);
    const auto todo = rowShowing(v, u"- [ ] Mandar contrato — Marta"_s);
    v.setCurrentID(todo.id);
    const auto current = rowShowing(v, u"- [ ] Mandar contrato — Marta"_s);
    EXPECT_TRUE(current.current);
    EXPECT_TRUE(std::any_of(current.text.runs.begin(), current.text.runs.end(),
                            [](const InlineRun& r) { return r.found && r.text == u"contrato"_s; }));
}

TEST_F(MarkdownViewTest, CopiesOneSectionWithoutCreditAndShowsTheCheckForOneAndAHalfSeconds)
{
    auto owned = view();
    MarkdownView& v = *owned;
    QElapsedTimer elapsed;
    // Started before the copy, so the time measured covers the whole life of the check and cannot
    // come out shorter than it.
    elapsed.start();
    v.copySection(u"Acuerdos"_s);
    ASSERT_TRUE(pasteboard.contents.has_value());
    // The source has "**martes**"; finding the words without asterisks shows that the plain text
    // is free of Markdown marks.
    EXPECT_TRUE(pasteboard.contents->plainText.contains(u"Lanzar el martes"_s));
    EXPECT_FALSE(pasteboard.contents->plainText.contains(u"Revisar fecha"_s));
    EXPECT_FALSE(pasteboard.contents->plainText.contains(u"Kavu"_s));
    EXPECT_FALSE(pasteboard.contents->html.contains(u"kavu.app"_s));
    EXPECT_TRUE(pasteboard.contents->html.contains(u"Acuerdos"_s));
    EXPECT_EQ(v.copiedSection(), u"Acuerdos"_s);
    EXPECT_TRUE(rowShowing(v, u"## Acuerdos"_s).copied);
    EXPECT_FALSE(rowShowing(v, u"## Por confirmar"_s).copied);

    // The wall clock stands still (or was set back): the check still goes
    // after its 1.5 s, timed on a monotonic clock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v.hasCopiedSection(); }, 60000));
    // Sets a lower bound alone, since a busy machine may end the wait later. The 60 seconds above
    // are a ceiling, and the wait ends as soon as the check is gone.
    EXPECT_GE(elapsed.elapsed(), 1500);
    EXPECT_FALSE(rowShowing(v, u"## Acuerdos"_s).copied);
}

TEST_F(MarkdownViewTest, ALaterCopyKeepsItsCheckWhenTheEarlierTimerEnds)
{
    struct Case {
        const char* name;
        QString first;
        QString second;
    };
    // The second case matters because both copies have the same title: if the first timer cleared
    // the check by comparing titles, it would take away the later copy's check too early.
    const std::vector<Case> cases{
        {"another section", u"Acuerdos"_s, u"Por confirmar"_s},
        {"the same section again", u"Acuerdos"_s, u"Acuerdos"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto owned = view();
        MarkdownView& v = *owned;
        v.copySection(c.first);
        v.copySection(c.second);
        EXPECT_TRUE(pasteboard.contents->html.contains(c.second));
        v.expireCopies(); // the first copy's 1.5 s are over
        // Calling expireCopies directly plays the end of one timer without waiting. The first call
        // must leave the second copy's check alone, and the second call removes it.
        EXPECT_EQ(v.copiedSection(), c.second);
        EXPECT_TRUE(rowShowing(v, u"## "_s + c.second).copied);
        v.expireCopies(); // and the second's
        EXPECT_FALSE(v.hasCopiedSection());
    }
}

TEST_F(MarkdownViewTest, TwoSectionsWithOneTitleCopyTheFirstAndBothShowTheCheck)
{
    auto owned = view();
    MarkdownView& v = *owned;
    v.setMarkdown(u"## Notas\n- primera\n## Notas\n- segunda\n"_s);
    // A section is known by its title alone. The copy takes the first match, so "segunda" stays
    // out, but both headings equal the copied title and so both rows show the check.
    v.copySection(u"Notas"_s);
    EXPECT_TRUE(pasteboard.contents->plainText.contains(u"primera"_s));
    EXPECT_FALSE(pasteboard.contents->plainText.contains(u"segunda"_s));
    EXPECT_EQ(std::count_if(v.rows().begin(), v.rows().end(), [](const auto& r) { return r.copied; }), 2);
}

TEST_F(MarkdownViewTest, HeadingsOnlyCopyNothing)
{
    auto owned = view();
    MarkdownView& v = *owned;
    // Headings with nothing under them form no sections, so the page falls back to raw lines. They
    // are still drawn as headings, but copySection finds no section called A.
    v.setMarkdown(u"## A\n## B"_s);
    ASSERT_EQ(v.rows().size(), 2u);
    EXPECT_EQ(v.rows()[0].kind, Kind::heading);
    v.copySection(u"A"_s);
    // Nothing at all may reach the pasteboard, not even an empty text, which would wipe what the
    // user had copied before. No check appears either, since nothing was copied.
    EXPECT_TRUE(pasteboard.calls.isEmpty());
    EXPECT_FALSE(v.hasCopiedSection());
    EXPECT_FALSE(v.rows()[0].copied);
}
