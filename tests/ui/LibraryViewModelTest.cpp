/*
 * Exercises the library's view model over meeting folders on disk: selection and routing, sidebar
 * rows, paging by week, search, import and the to-do count, together with the date texts and day
 * grouping. The fixture tests write their meetings first and then open a model and a view model
 * over them; later changes go through the model or its store. Sidebar checks read the rows back by
 * kind or value. The clock starts on a fixed Wednesday and the fixture begins in Spanish, so the
 * expected texts can be literal. Counts and searches arrive later, so those tests wait for a state
 * or a signal before they compare.
 */
#include "ui/library/LibraryDates.h"
#include "ui/library/LibraryViewModel.h"

#include "foundation/AppLanguage.h"
#include "insights/MeetingSearch.h"
#include "model/ModelTestSupport.h"
#include "support/HeldWorker.h"
#include "shell/LibraryWindow.h"

#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QSet>
#include <QTimeZone>

#include <qcorotask.h>

#include <gtest/gtest.h>


using namespace kavu;
using namespace kavu::test;
using namespace Qt::StringLiterals;

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the global namespace,
// where QString lives, and not in the anonymous one below. With it a failed comparison prints
// readable text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Wednesday afternoon in local time, away from any daylight-saving change.
const QDateTime kNow(QDate(2026, 2, 11), QTime(15, 0));

// Local time, because the day and week borders under test are those of the local calendar. The
// default of 10:00 is for tests where only the day matters.
QDateTime local(int y, int mo, int d, int h = 10, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

// Makes two inherited members public, so that a test can put the model into a recording or
// processing state without starting either.
class ProcessingModel final : public AppModel {
public:
    using AppModel::AppModel;
    using AppModel::m_processingID;
    using AppModel::m_recordingID;
};

// Keeps the model and the view model in pointers, so a test can drop both and call open() again on
// the same folder, as after a restart. Meetings written with put() belong before open(); after it,
// tests change them through the store.
class LibraryTest : public ModelFixture {
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        // The language and the two pending requests are static and outlive a test. Left as they
        // were, a test that ended in English would change the next one's texts, and an old request
        // could move its selection or open a panel.
        AppLanguage::setCurrent(AppLanguage::spanish);
        clock.set(kNow);
        LibraryWindow::pendingShow.reset();
        LibraryWindow::pendingImport = false;
    }
    void TearDown() override
    {
        // The view model holds a plain pointer to the model, so it goes first, and both go before
        // the base fixture takes down what they were built on.
        library.reset();
        model.reset();
        ModelFixture::TearDown();
    }

    // Writes a meeting before the model loads the folder.
    Meeting put(const QString& id, const QDateTime& start, MeetingStatus status = MeetingStatus::done,
                std::optional<QString> summary = std::nullopt, std::optional<QString> customTitle = std::nullopt)
    {
        Meeting m;
        m.id = id;
        m.title = QStringLiteral("Reunión ") + id;
        m.appName = QStringLiteral("Zoom");
        m.startedAt = start;
        // Half an hour long, which the sidebar rows show as "30:00".
        m.endedAt = start.addSecs(1800);
        m.status = status;
        m.summary = std::move(summary);
        // Meetings with the same custom title form a series, which is how the tests below build
        // "Diario" and "Serie 0" to "Serie 5".
        m.customTitle = std::move(customTitle);
        write(m);
        return m;
    }

    // Separate from put() because GoogleTest's ASSERT macros need a function that returns void. A
    // failed assertion leaves only this function; put() still returns its meeting.
    void write(const Meeting& m)
    {
        const QString folder = dataFolder + QStringLiteral("/meetings/") + m.id;
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/meeting.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*m.encode());
    }

    void open()
    {
        // To open a second time, reset the library and then the model beforehand. Assigning over a
        // live model would destroy it while the old view model still points at it.
        model = std::make_unique<ProcessingModel>(environment());
        library = std::make_unique<LibraryViewModel>();
        library->setModel(model.get());
        // The actions only note what they were called with, except deletion, which also removes
        // the meeting from the store so that the selection's reaction can be checked. The last two
        // actions are left empty.
        library->setActions({[this](const QString& id) { reprocessed << id; },
                             [this](const QString& id) {
                                 deleted << id;
                                 model->store().remove(id);
                             },
                             [this](const QString& folder) { revealed << folder; }, {}, {}});
    }

    // The rows of one kind, as (title) or (value).
    QStringList rowField(const QString& kind, const char* field = "title") const
    {
        // Refreshes first, so that the rows come from the model as it is now and the caller need
        // not wait for an update.
        library->refresh();
        QStringList out;
        for (const QVariant& row : library->rows()) {
            const QVariantMap map = row.toMap();
            // A row of this kind without the field adds an empty string instead of being skipped,
            // so sizes and positions in the list still match the rows.
            if (map.value(QStringLiteral("kind")) == kind)
                out << map.value(QString::fromLatin1(field)).toString();
        }
        return out;
    }
    // The count is grouped on a worker: wait until it arrived.
    void settleCount() const
    {
        // Waiting this way keeps the event loop running, which the worker's answer needs to be
        // delivered. On a timeout the assertion leaves this helper only, and the calling test goes
        // on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !library->refreshPending(); }, 30000));
    }
    // The to-do row's count as the sidebar holds it now, without a rebuild.
    int taskRowCount() const
    {
        for (const QVariant& row : library->rows())
            if (row.toMap().value(QStringLiteral("value")) == QStringLiteral("pendientes"))
                return row.toMap().value(QStringLiteral("count")).toInt();
        // Tells a missing row apart from a count of zero.
        return -1;
    }
    // Gives an empty map when the id has no row, for instance because its week is not listed.
    // Fields read from it are then empty text or false, so a check that expects those values does
    // not prove that the row exists.
    QVariantMap meetingRow(const QString& id) const
    {
        library->refresh();
        for (const QVariant& row : library->rows())
            if (row.toMap().value(QStringLiteral("value")) == id)
                return row.toMap();
        return {};
    }

    std::unique_ptr<ProcessingModel> model;
    std::unique_ptr<LibraryViewModel> library;
    QStringList reprocessed;
    QStringList deleted;
    QStringList revealed;
};

} // namespace

TEST(LibraryRoute, SelectionValuesAreReadInTheirOrder)
{
    const auto groups = [](const QString& value) { return value == u"series:diario" || value == u"project:kavu"; };
    const auto meetings = [](const QString& id) { return id == u"m1" || id == u"series:nada"; };
    struct Case {
        std::optional<QString> selection;
        QString kind;
        QString identity;
        QString key;
    };
    // The fixed words and prefixes need no lookup; after them come the groups and then the
    // meetings, and what nobody knows is a placeholder. The identity is the whole selection, while
    // the key loses its prefix for to-dos and briefs but keeps it for groups: "brief:diario" gives
    // "diario", "series:diario" stays whole. Projects share the kind "series".
    const std::vector<Case> cases = {
        {std::nullopt, "placeholder", "", ""},
        {"pendientes", "tasks", "", ""},
        {"pendientes:diario", "seriesTasks", "pendientes:diario", "diario"},
        // Not taken by the "pendientes:" test.
        {"pendientes-proyecto:kavu", "projectTasks", "pendientes-proyecto:kavu", "kavu"},
        {"preguntar", "askAll", "", ""},
        {"brief:diario", "brief", "brief:diario", "diario"},
        {"series:diario", "series", "series:diario", "series:diario"},
        {"project:kavu", "series", "project:kavu", "project:kavu"},
        // A group that does not exist falls to the meeting test.
        {"series:nada", "meeting", "series:nada", "series:nada"},
        {"project:otro", "placeholder", "", ""},
        {"m1", "meeting", "m1", "m1"},
        {"m2", "placeholder", "", ""},
    };
    for (const Case& c : cases) {
        const auto route = LibraryViewModel::route(c.selection, groups, meetings);
        EXPECT_EQ(route.kind, c.kind) << c.selection.value_or("none").toStdString();
        EXPECT_EQ(route.identity, c.identity) << c.selection.value_or("none").toStdString();
        EXPECT_EQ(route.key, c.key) << c.selection.value_or("none").toStdString();
    }
}

TEST(LibraryDates, WeeksStartOnMondayWhateverTheLocale)
{
    EXPECT_EQ(LibraryDates::weekStart(local(2026, 2, 9, 0, 0)), local(2026, 2, 9, 0, 0));
    // A minute before Monday the date still belongs to the week that began on the 2nd.
    EXPECT_EQ(LibraryDates::weekStart(local(2026, 2, 8, 23, 59)), local(2026, 2, 2, 0, 0));
    EXPECT_EQ(LibraryDates::weekStart(local(2026, 2, 11, 15, 0)), local(2026, 2, 9, 0, 0));
    // 1 January 2026 is a Thursday, so its week starts three days earlier, in the previous year.
    EXPECT_EQ(LibraryDates::weekStart(local(2026, 1, 1, 8, 0)), local(2025, 12, 29, 0, 0));
}

TEST(LibraryDates, DayTitlesInBothLanguages)
{
    const QLocale es(QLocale::Spanish, QLocale::Spain);
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    struct Case {
        QDate day;
        QLocale locale;
        QString title;
    };
    // The interface language is global and the locale is an argument; the two are switched
    // together, so each title is checked in one consistent language.
    AppLanguage::setCurrent(AppLanguage::spanish);
    // The year is written only when it differs from that of kNow, as for 30 December 2025. The
    // Spanish weekday is lower case after "Hoy ·" but gets a capital when it opens the title.
    const std::vector<Case> spanish = {
        {QDate(2026, 2, 11), es, "Hoy · miércoles, 11 de febrero"},
        {QDate(2026, 2, 10), es, "Ayer · martes, 10 de febrero"},
        {QDate(2026, 2, 6), es, "Viernes, 6 de febrero"},
        {QDate(2025, 12, 30), es, "Martes, 30 de diciembre de 2025"},
    };
    for (const Case& c : spanish)
        EXPECT_EQ(LibraryDates::dayTitle(c.day, kNow, c.locale), c.title);
    AppLanguage::setCurrent(AppLanguage::english);
    const std::vector<Case> english = {
        {QDate(2026, 2, 11), en, "Today · Wednesday, February 11"},
        {QDate(2026, 2, 10), en, "Yesterday · Tuesday, February 10"},
        {QDate(2026, 2, 6), en, "Friday, February 6"},
        {QDate(2025, 12, 30), en, "Tuesday, December 30, 2025"},
    };
    for (const Case& c : english)
        EXPECT_EQ(LibraryDates::dayTitle(c.day, kNow, c.locale), c.title);
    // The short form for rows: a word for yesterday, otherwise weekday and day number in the
    // locale's own order, "6 Fri" against "vie 6".
    EXPECT_EQ(LibraryDates::rowDay(local(2026, 2, 10), kNow, en), "Yesterday");
    EXPECT_EQ(LibraryDates::rowDay(local(2026, 2, 6), kNow, en), "6 Fri");
    AppLanguage::setCurrent(AppLanguage::spanish);
    EXPECT_EQ(LibraryDates::rowDay(local(2026, 2, 10), kNow, es), "Ayer");
    EXPECT_EQ(LibraryDates::rowDay(local(2026, 2, 6), kNow, es), "vie 6");
}

TEST(LibraryDates, DaysAndTheirMeetingsNewestFirstAndStable)
{
    Meeting a, b, c, d;
    a.id = "a"; a.startedAt = local(2026, 2, 10, 9);
    b.id = "b"; b.startedAt = local(2026, 2, 11, 9);
    c.id = "c"; c.startedAt = local(2026, 2, 10, 9); // same start as a
    d.id = "d"; d.startedAt = local(2026, 2, 10, 12);
    // The 11th holds b alone. The 10th holds d at 12:00, then a and c, both at 9:00, which stay in
    // the order they were passed in. A sort that is not stable could swap those two.
    const auto days = MeetingDay::group({a, b, c, d});
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].day, QDate(2026, 2, 11));
    QStringList order;
    for (const Meeting& m : days[1].meetings)
        order << m.id;
    EXPECT_EQ(order, (QStringList{"d", "a", "c"}));
}

TEST_F(LibraryTest, ShownGroupsKeepFiveAndTheSelectedSixth)
{
    std::vector<MeetingSeries> groups;
    // The keys are the digits "0" to "6", so the lists expected below show directly which groups
    // were kept and in what order.
    for (int i = 0; i < 7; ++i)
        groups.push_back({MeetingSeries::Kind::series, QString::number(i), QString::number(i), {}});
    const auto ids = [](const std::vector<const MeetingSeries*>& list) {
        QStringList out;
        for (const MeetingSeries* g : list)
            out << g->key;
        return out;
    };
    const std::vector<MeetingSeries> five(groups.begin(), groups.begin() + 5);
    EXPECT_EQ(ids(LibraryViewModel::shown(five, false, std::nullopt)).size(), 5);
    const std::vector<MeetingSeries> six(groups.begin(), groups.begin() + 6);
    EXPECT_EQ(ids(LibraryViewModel::shown(six, false, std::nullopt)), (QStringList{"0", "1", "2", "3", "4"}));
    // The sixth group lies beyond the limit of five but is listed because it is selected;
    // otherwise the sidebar would have no row for the current selection.
    EXPECT_EQ(ids(LibraryViewModel::shown(six, false, QStringLiteral("series:5"))),
              (QStringList{"0", "1", "2", "3", "4", "5"}));
    EXPECT_EQ(ids(LibraryViewModel::shown(six, true, std::nullopt)).size(), 6);

    // Six series of two meetings each: the toggle reads the total, then "Ver menos".
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 2; ++j)
            put(QStringLiteral("s%1-%2").arg(i).arg(j), local(2026, 1, 5 + i, 9 + j), MeetingStatus::done, std::nullopt,
                QStringLiteral("Serie %1").arg(i));
    open();
    EXPECT_EQ(rowField("more"), QStringList{"Ver todas (6)"});
    // The two extra items are the fixed rows for to-dos and questions, which are of the same kind
    // as the series rows.
    EXPECT_EQ(rowField("item").size(), 2 + 5);
    library->toggleAllShown("series");
    EXPECT_EQ(rowField("more"), QStringList{"Ver menos"});
    EXPECT_EQ(rowField("item").size(), 2 + 6);
    // Folding the section hides all six series rows even though "show all" is still on, and leaves
    // the two fixed ones. The folded state also has to reach the settings, as the last check
    // shows.
    library->toggleSection("series");
    EXPECT_EQ(rowField("item").size(), 2);
    EXPECT_EQ(settings->boolValue("sidebarSeriesExpanded"), false);
}

TEST_F(LibraryTest, OpenTaskCountWithAndWithoutAUserName)
{
    // Three open to-dos, two of them Ana's and one Marta's, so the count with a user name differs
    // from the count without one.
    put("m1", local(2026, 2, 10), MeetingStatus::done,
        QStringLiteral("## Tareas\n- [ ] Enviar el contrato — Ana\n- [ ] Revisar cifras — Marta\n- [ ] Llamar al banco — Ana\n"));
    open();
    library->refresh();
    // refresh() starts the count but does not wait for it. Reading straight after it could still
    // give the previous number.
    settleCount();
    EXPECT_EQ(library->openTaskCount(), 3);
    model->setUserName("Ana");
    library->refresh();
    settleCount();
    // With a user name set, only that person's to-dos count: Marta's drops out and three become
    // two.
    EXPECT_EQ(library->openTaskCount(), 2);
    // Done and dismissed to-dos never count.
    model->tasks().set(ActionStatus::done, ActionItem::taskKey("m1", "Enviar el contrato"));
    library->refresh();
    settleCount();
    EXPECT_EQ(library->openTaskCount(), 1);
    // Without a name everyone's to-dos count again. The contract is done and Marta's figures are
    // dismissed, so the call to the bank is the one left.
    model->setUserName("");
    model->tasks().set(ActionStatus::dismissed, ActionItem::taskKey("m1", "Revisar cifras"));
    library->refresh();
    settleCount();
    EXPECT_EQ(library->openTaskCount(), 1);
}

TEST_F(LibraryTest, OpenTaskCountTakesAToDoWrittenAgainAsOne)
{
    // The same commitment in two meetings is one open to-do, as a project
    // holding both meetings counts it.
    put("m1", local(2026, 2, 10), MeetingStatus::done, QStringLiteral("## Tareas\n- [ ] Enviar el contrato — Ana\n"));
    // Three lines are written in the two meetings, but the contract appears in both, so two to-dos
    // are expected.
    put("m2", local(2026, 2, 12), MeetingStatus::done,
        QStringLiteral("## Tareas\n- [ ] Enviar el contrato — Ana\n- [ ] Llamar al banco — Ana\n"));
    open();
    settleCount();
    EXPECT_EQ(library->openTaskCount(), 2);
    // Reads the same number by property name through the meta-object system, the way QML does.
    EXPECT_EQ(library->property("openTaskCount").toInt(), 2);
    EXPECT_EQ(taskRowCount(), 2);
    // No refresh() follows here, unlike in the test before: marking the to-do has to set off the
    // recount by itself. It also has to make refreshPending() true at once, or settleCount() would
    // return before the new number is there.
    model->tasks().set(ActionStatus::done, ActionItem::taskKey("m2", "Llamar al banco"));
    settleCount();
    EXPECT_EQ(library->openTaskCount(), 1);
    // The sidebar's row shows the count that arrived from the worker.
    EXPECT_EQ(taskRowCount(), 1);
}

TEST_F(LibraryTest, TheUpcomingBriefLeadsTheSidebarWhileItExists)
{
    put("m1", local(2026, 2, 4), MeetingStatus::done, QStringLiteral("## Resumen\nNada."), QStringLiteral("Comité"));
    open();
    // One meeting alone makes no series, so only the two fixed rows are listed before the brief
    // arrives.
    EXPECT_EQ(rowField("item", "value"), (QStringList{QStringLiteral("pendientes"), QStringLiteral("preguntar")}));

    CalendarEvent event;
    event.source = QStringLiteral("cal");
    event.eventID = QStringLiteral("e1");
    event.title = QStringLiteral("Comité <semanal>");
    event.start = local(2026, 2, 11, 15, 40);
    // The brief names its series by the folded key, "comite", while the row's title comes from the
    // event.
    model->setUpcomingBrief(UpcomingBrief{QStringLiteral("comite"), event});
    // value(0) gives an empty string when the list is empty, so a missing row fails the comparison
    // instead of reading out of range.
    ASSERT_EQ(rowField("item", "value").value(0), QStringLiteral("brief:comite"));
    // The title is passed on as written, angle brackets included, and not escaped or cut at this
    // level.
    EXPECT_EQ(rowField("item").value(0), QStringLiteral("Comité <semanal>"));
    EXPECT_EQ(rowField("item", "subtitle").value(0), QStringLiteral("Prepárate · a las 15:40"));
    EXPECT_EQ(rowField("item", "icon").value(0), QStringLiteral("calendar.badge.clock"));

    // Gone once the model clears it.
    model->setUpcomingBrief(std::nullopt);
    EXPECT_EQ(rowField("item", "value"), (QStringList{QStringLiteral("pendientes"), QStringLiteral("preguntar")}));
}

TEST_F(LibraryTest, PendingShowRequests)
{
    const QString minutes = QStringLiteral("## Resumen\n- Todo bien\n");
    // Two meetings called "Diario" make that series exist, so a request for its brief can be
    // honoured; "solo" belongs to no series.
    put("d1", local(2026, 2, 2), MeetingStatus::done, minutes, QStringLiteral("Diario"));
    put("d2", local(2026, 2, 9), MeetingStatus::done, minutes, QStringLiteral("Diario"));
    put("solo", local(2026, 2, 10));
    open();
    struct Case {
        LibraryWindow::ShowRequest request;
        std::optional<QString> selection;
    };
    // The to-do flag leads to the to-do list. Otherwise a series that exists wins over the
    // meeting: "diario" with "solo" opens the brief. With an unknown series the meeting is taken,
    // and when neither exists the selection stays as it was.
    const std::vector<Case> cases = {
        {{std::nullopt, std::nullopt, true}, "pendientes"},
        {{"diario", "solo", false}, "brief:diario"},
        {{"nadie", "solo", false}, "solo"},
        {{"nadie", "falta", false}, "m-before"},
        {{std::nullopt, "d1", false}, "d1"},
    };
    for (const Case& c : cases) {
        // Set again for each case to an id that no meeting has, so an untouched selection can be
        // told from one that was made.
        library->setSelection(QStringLiteral("m-before"));
        LibraryWindow::pendingShow = c.request;
        library->showPendingRequest();
        EXPECT_EQ(library->selection(), c.selection);
        // The request is used up even when it led nowhere, so it cannot act a second time later
        // on.
        EXPECT_FALSE(LibraryWindow::pendingShow.has_value());
    }
}

TEST_F(LibraryTest, AppearSelectsTheNewestAndOpenedAtFollowsItsMeeting)
{
    put("old", local(2026, 2, 9));
    put("new", local(2026, 2, 10));
    open();
    library->appear();
    EXPECT_EQ(library->selection(), QStringLiteral("new"));

    library->openCited("old", 42.0);
    EXPECT_EQ(library->selection(), QStringLiteral("old"));
    EXPECT_EQ(library->initialMomentValue().toDouble(), 42.0);
    // Selecting the same meeting again keeps the moment; only moving to something else drops it.
    library->setSelection(QStringLiteral("old"));
    EXPECT_TRUE(library->openedAt().has_value());
    library->setSelection(QStringLiteral("pendientes"));
    EXPECT_FALSE(library->openedAt().has_value());
    // Coming back does not bring the moment back either. It belongs to the one visit that began
    // with the citation.
    library->setSelection(QStringLiteral("old"));
    EXPECT_FALSE(library->initialMomentValue().isValid());

    // An empty library keeps no selection.
    library.reset();
    model.reset();
    // Removes the stored meetings between the two openings, so that the second model loads an
    // empty library.
    QDir(dataFolder + "/meetings").removeRecursively();
    open();
    library->appear();
    EXPECT_FALSE(library->selection().has_value());
}

TEST_F(LibraryTest, StaleSelectionAndFollowingTheNewestMeeting)
{
    put("a", local(2026, 2, 9));
    put("b", local(2026, 2, 10));
    open();

    // The second meeting selected: a new recording does not take over.
    library->setSelection(QStringLiteral("a"));
    // The new meeting starts at the clock's time, 11 February at 15:00, which makes it the newest.
    // The selection is read as soon as create() returns, with no wait or refresh, so following
    // must happen by then.
    auto created = model->store().create("Zoom");
    ASSERT_TRUE(created);
    EXPECT_EQ(library->selection(), QStringLiteral("a"));

    // The first selected: the new one does.
    library->setSelection(created->id);
    // Without this minute both recordings would start at the same instant, and which one is newest
    // would not be settled.
    clock.advance(60);
    auto newer = model->store().create("Meet");
    ASSERT_TRUE(newer);
    EXPECT_EQ(library->selection(), newer->id);

    // The selected meeting deleted from elsewhere: the newest meeting.
    library->setSelection(QStringLiteral("b"));
    model->store().remove("b");
    EXPECT_EQ(library->selection(), newer->id);

    // Moving the selected meeting to the Trash through the row menu clears it
    // first; as it was the newest, the next newest takes over.
    library->trashMeeting(newer->id);
    // The action was called once, with the right id. It also removed the meeting from the store,
    // and as "b" is already gone, the earlier recording is now the newest.
    EXPECT_EQ(deleted, QStringList{newer->id});
    EXPECT_EQ(library->selection(), created->id);
    // Another meeting's move leaves the selection alone.
    library->trashMeeting("a");
    EXPECT_EQ(library->selection(), created->id);
}

TEST_F(LibraryTest, ASeriesThatDissolvesFallsBackToTheNewestMeeting)
{
    put("x1", local(2026, 2, 2), MeetingStatus::done, std::nullopt, QStringLiteral("Diario"));
    put("x2", local(2026, 2, 9), MeetingStatus::done, std::nullopt, QStringLiteral("Diario"));
    put("y", local(2026, 2, 10));
    open();
    library->setSelection(QStringLiteral("series:diario"));
    EXPECT_EQ(library->detailKind(), QStringLiteral("series"));
    // Edits a copy; the store and the view model learn of the new title only through save(). With
    // "x1" renamed, "Diario" has one meeting left and is no longer a series, so the selected value
    // stops resolving.
    auto renamed = *model->store().meeting("x1");
    renamed.customTitle = QStringLiteral("Otra cosa");
    model->store().save(renamed);
    EXPECT_EQ(library->selection(), QStringLiteral("y"));
    EXPECT_EQ(library->detailKind(), QStringLiteral("meeting"));
}

TEST_F(LibraryTest, DetailRoutesRebuildOnANewIdentityAndTheErrorBannerClosesForAll)
{
    put("a", local(2026, 2, 9));
    put("b", local(2026, 2, 10));
    open();
    QSignalSpy rebuilt(library.get(), &LibraryViewModel::detailChanged);
    EXPECT_EQ(library->detailKind(), QStringLiteral("placeholder"));
    library->setSelection(QStringLiteral("a"));
    library->setSelection(QStringLiteral("b"));
    EXPECT_EQ(library->detailIdentity(), QStringLiteral("b"));
    // The signal follows the identity and not each refresh: "a" and "b" give two, and the refresh
    // after them, which leads to "b" again, adds none.
    EXPECT_EQ(rebuilt.count(), 2);
    library->refresh();
    EXPECT_EQ(rebuilt.count(), 2);
    // An id without a meeting is routed to the placeholder instead of being reported as an error.
    library->setSelection(QStringLiteral("falta"));
    EXPECT_EQ(library->detailKind(), QStringLiteral("placeholder"));

    model->setLastError(QStringLiteral("Algo falló"));
    // The error is cleared in the model itself, not hidden in this view model, so it is gone for
    // whatever else shows that model.
    library->dismissError();
    EXPECT_EQ(model->lastError(), std::nullopt);
}

TEST_F(LibraryTest, EmptyLibraryOverlayTexts)
{
    open();
    EXPECT_TRUE(library->libraryEmpty());
    EXPECT_TRUE(library->emptyDescription().startsWith("Kavu graba solo cuando entras a una llamada"));
    // The text depends on automatic recording: with it on, the user only has to join a call; with
    // it off, the hint names the button and the setting.
    model->setAutoRecord(false);
    EXPECT_EQ(library->emptyDescription(),
              QStringLiteral("Pulsa Grabar cuando empiece tu reunión, o activa la grabación automática en Ajustes."));
    // No week sections and no paging with no meeting at all.
    EXPECT_TRUE(rowField("day").isEmpty());
    EXPECT_TRUE(rowField("loadEarlier").isEmpty());
    EXPECT_EQ(rowField("item", "value"), (QStringList{"pendientes", "preguntar"}));
}

TEST_F(LibraryTest, WeekListPagesBackOverEmptyWeeks)
{
    // This week: Monday 00:00 belongs; Sunday 23:59 is last week.
    put("monday", local(2026, 2, 9, 0, 0));
    // One minute before the week begins, so a border off by a minute or by an hour would move this
    // meeting into the current week.
    put("sunday", local(2026, 2, 8, 23, 59));
    put("sunday2", local(2026, 2, 7, 10, 0));
    // Three weeks back, nothing in between.
    put("old1", local(2026, 1, 20, 10, 0));
    put("old2", local(2026, 1, 21, 10, 0));
    put("older", local(2025, 12, 3, 10, 0));
    open();
    EXPECT_EQ(rowField("day"), QStringList{"Lunes, 9 de febrero"});
    // The number is that of the meetings the next step would add, here the two of the week from 2
    // to 8 February.
    EXPECT_EQ(rowField("loadEarlier"), QStringList{"Cargar semana anterior · 2"});
    EXPECT_TRUE(rowField("thisWeekOnly").isEmpty());

    library->loadEarlierWeek();
    EXPECT_EQ(library->listedSince(), local(2026, 2, 2, 0, 0));
    EXPECT_EQ(rowField("loadEarlier"), QStringList{"Cargar semana anterior · 2"});
    EXPECT_EQ(rowField("thisWeekOnly"), QStringList{"Ver solo esta semana"});
    library->loadEarlierWeek();
    // The week of 26 January has no meetings, so one step passes over it to that of 19 January.
    // Stopping there would give the user a click that changes nothing.
    EXPECT_EQ(library->listedSince(), local(2026, 1, 19, 0, 0));
    EXPECT_EQ(rowField("loadEarlier"), QStringList{"Cargar semana anterior · 1"});
    library->loadEarlierWeek();
    EXPECT_TRUE(rowField("loadEarlier").isEmpty());
    EXPECT_EQ(rowField("thisWeekOnly"), QStringList{"Ver solo esta semana"});
    // One heading for each day that has a meeting: 9, 8 and 7 February, 21 and 20 January, and 3
    // December.
    EXPECT_EQ(rowField("day").size(), 6);
    library->showThisWeekOnly();
    EXPECT_EQ(rowField("day").size(), 1);

    // Only older meetings: the empty-week notice under "Esta semana".
    library.reset();
    model.reset();
    // Takes away the only meeting of the current week on disk, so the model opened next finds
    // older ones only.
    QDir(dataFolder + "/meetings/monday").removeRecursively();
    open();
    EXPECT_EQ(rowField("day"), QStringList{"Esta semana"});
    EXPECT_EQ(rowField("notice"), QStringList{"Sin llamadas esta semana"});
}

TEST_F(LibraryTest, RowsShowBadgesDaysDurationsAndRecaps)
{
    const QString minutes = QStringLiteral("## Resumen\n- Acordamos el presupuesto del trimestre.\n");
    put("today", local(2026, 2, 11, 9, 30), MeetingStatus::done, minutes);
    Meeting recording = put("rec", local(2026, 2, 11, 14, 0));
    put("yday", local(2026, 2, 10, 9, 0), MeetingStatus::failed, minutes);
    Meeting longOne = put("long", local(2026, 2, 9, 9, 0));
    Meeting summarizing = put("sum", local(2026, 2, 9, 12, 0));
    open();
    // Set once the model is up: its start-up repairs unfinished states.
    recording.status = MeetingStatus::recording;
    // Each record was written as finished before open() and gets its unfinished state only now.
    // save() passes it to the running model, so the rows read later show it.
    longOne.status = MeetingStatus::transcribing;
    // 3725 seconds are one hour, two minutes and five seconds, the "1:02:05" expected below.
    longOne.endedAt = longOne.startedAt.addSecs(3725);
    summarizing.status = MeetingStatus::summarizing;
    for (const Meeting& m : {recording, longOne, summarizing})
        model->store().save(m);

    struct Case {
        QString id;
        QString detail;
        QString badge;
        QString colour;
        bool recap;
    };
    // Today's rows leave out the day, yesterday's says "Ayer", and older ones give weekday and
    // number. "rec" shows no length although its record has an end, so the state decides that and
    // not a missing value. "yday" has minutes but no recap, because it failed.
    const std::vector<Case> cases = {
        // Lengths as time stamps: minutes and seconds, then hours too.
        {"today", "9:30 · 30:00", "", "", true},
        {"rec", "14:00", "Grabando", "red", false},
        {"yday", "Ayer · 9:00 · 30:00", "Error", "orange", false},
        {"long", "lun 9 · 9:00 · 1:02:05", "Transcribiendo", "blue", false},
        {"sum", "lun 9 · 12:00 · 30:00", "Resumiendo", "purple", false},
    };
    for (const Case& c : cases) {
        const QVariantMap row = meetingRow(c.id);
        EXPECT_EQ(row.value("detail").toString(), c.detail) << c.id.toStdString();
        EXPECT_EQ(row.value("badgeText").toString(), c.badge) << c.id.toStdString();
        EXPECT_EQ(row.value("badgeColour").toString(), c.colour) << c.id.toStdString();
        EXPECT_EQ(!row.value("recap").toString().isEmpty(), c.recap) << c.id.toStdString();
    }
    // The title shown is the custom, then the automatic, then the app name.
    EXPECT_EQ(meetingRow("today").value("title").toString(), QStringLiteral("Zoom"));
    EXPECT_EQ(meetingRow("today").value("isToday").toBool(), true);
    EXPECT_EQ(meetingRow("yday").value("isToday").toBool(), false);
}

TEST_F(LibraryTest, RowMenuStatesAndActions)
{
    put("a", local(2026, 2, 10));
    put("b", local(2026, 2, 9));
    put("silent", local(2026, 2, 8));
    // "a" and "b" get an audio file and "silent" gets none. An empty file is enough, since the
    // menu only needs it to be there.
    for (const char* id : {"a", "b"}) {
        QFile wav(dataFolder + "/meetings/" + id + "/mic.wav");
        ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    }
    open();
    struct Case {
        QString id;
        std::optional<QString> recording;
        std::optional<QString> processing;
        bool reprocess;
        bool trash;
    };
    // A recording or processing run locks only its own meeting: while "a" is busy, "b" can still
    // be reprocessed and moved to the Trash. Missing audio rules out reprocessing but not the
    // Trash.
    const std::vector<Case> cases = {
        {"a", std::nullopt, std::nullopt, true, true},
        {"silent", std::nullopt, std::nullopt, false, true},
        {"a", "a", std::nullopt, false, false},
        {"b", "a", std::nullopt, true, true},
        {"a", std::nullopt, "a", false, false},
        {"b", std::nullopt, "a", true, true},
    };
    for (const Case& c : cases) {
        model->m_recordingID = c.recording;
        model->m_processingID = c.processing;
        const QVariantMap menu = library->rowMenu(c.id);
        EXPECT_EQ(menu.value("reprocessEnabled").toBool(), c.reprocess) << c.id.toStdString();
        EXPECT_EQ(menu.value("trashEnabled").toBool(), c.trash) << c.id.toStdString();
    }
    // Cleared so that only the missing audio can hold back a meeting in the calls that follow.
    model->m_recordingID.reset();
    model->m_processingID.reset();
    // Reprocessing checks the condition again instead of relying on a disabled menu entry, so this
    // call does nothing and only "b" reaches the action.
    library->reprocessMeeting("silent");
    library->reprocessMeeting("b");
    EXPECT_EQ(reprocessed, QStringList{"b"});

    library->setSelection(QStringLiteral("b"));
    // The meeting to rename need not be the selected one: it is selected first, and the request
    // then names it for the detail view.
    library->renameMeeting("a");
    EXPECT_EQ(library->selection(), QStringLiteral("a"));
    EXPECT_EQ(library->renameRequest(), QStringLiteral("a"));

    library->revealMeeting("a");
    // The action receives the meeting's folder path, not its id.
    EXPECT_EQ(revealed, QStringList{*model->store().folderPath("a")});
}

TEST_F(LibraryTest, SearchWaitsForThePauseAndKeepsTheFirstFifty)
{
    open();
    int rankings = 0;
    QStringList ranked;
    // 73 ids, more than the list keeps, and none of them belongs to a stored meeting. That lets
    // the test check the limit without writing a single file.
    for (int i = 0; i < 73; ++i)
        ranked << QStringLiteral("m%1").arg(i);
    // Replaces the real ranking, so the test can count the calls and choose the answer by query.
    library->setRanker([&](const QString& query) {
        ++rankings;
        return query == u"nada que ver" ? QStringList{} : ranked;
    });
    QSignalSpy finished(library.get(), &LibraryViewModel::searchFinished);

    // The five texts are set without the event loop running in between, as in fast typing. Only
    // the last is still current when the pause ends, hence a single ranking.
    for (const char* text : {"p", "pr", "pre", "pres", "presupuesto"})
        library->setSearchText(QString::fromLatin1(text));
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(rankings, 1);
    ASSERT_TRUE(library->searchResults());
    EXPECT_EQ(library->searchResults()->size(), 50);
    ASSERT_EQ(telemetry.events.size(), 1u);
    EXPECT_EQ(telemetry.events[0].name, QStringLiteral("meeting_search"));
    // Telemetry gets the full number of hits, 73, while the list stops at 50. The value travels as
    // text.
    EXPECT_EQ(telemetry.events[0].properties.at("results"), QStringLiteral("73"));
    EXPECT_EQ(rowField("header"), QStringList{"Resultados"});
    // Ids that lost their meeting are skipped: no meeting rows, no notice.
    EXPECT_TRUE(rowField("meeting").isEmpty());
    EXPECT_TRUE(rowField("notice").isEmpty());

    library->setSearchText("nada que ver");
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(telemetry.events.back().properties.at("results"), QStringLiteral("0"));
    EXPECT_EQ(rowField("notice"), QStringList{"Ninguna reunión menciona eso."});

    // One character clears the results and ranks nothing.
    library->setSearchText(" n ");
    // Trimmed, the text has one character, which is too short to search for. Counting the spaces
    // would give three and start a search.
    EXPECT_FALSE(library->searchActive());
    // Leaves time for a search that should not have started, as there is no signal to wait for.
    // The count stays at two: one ranking for each of the two real queries.
    QTest::qWait(400);
    EXPECT_EQ(rankings, 2);
    EXPECT_EQ(telemetry.events.size(), 2u);
}

TEST_F(LibraryTest, AtAFirstStartASearchShowsTheNewestMeetingsFoundWhileTheRestIsMadeSearchable)
{
    // No index kept yet: every meeting is made searchable after the start.
    for (int i = 0; i < 40; ++i)
        put(QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')), local(2026, 1, 1).addSecs(i * 3600),
            MeetingStatus::done,
            i % 2 ? QStringLiteral("## Resumen\n- Hablamos del presupuesto.\n")
                  : QStringLiteral("## Resumen\n- Revisamos la campaña.\n"));
    // The forty meetings start an hour apart, so a higher number is newer, and only the odd ones
    // mention the budget: twenty hits in all. Their numbers are padded to two digits.
    open();
    // The rest waits until the test has looked at the early results.
    test::HeldWorker firstPart;
    // The hook holds the indexing after its first part. It has to be in place before the search,
    // or all forty meetings could be indexed before the test looks.
    model->searchIndex().setAfterPart(firstPart.hook());
    QSignalSpy finished(library.get(), &LibraryViewModel::searchFinished);
    const QString searching = QStringLiteral("Buscando en las reuniones más antiguas…");

    library->setSearchText("presupuesto");
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->searchPartial(); }, 30000));
    const QStringList early = rowField("meeting", "value");
    ASSERT_FALSE(early.isEmpty());
    // Fewer than all twenty hits shows that the ranking saw only part of the meetings.
    EXPECT_LT(early.size(), 20);
    for (const QString& id : early) {
        const int number = id.mid(1).toInt();
        // Odd means that the meeting does mention the budget, and 20 or more that it is in the
        // newer half, which is made searchable first.
        EXPECT_TRUE(number % 2 == 1 && number >= 20) << id.toStdString() << " is not among the newest found";
    }
    EXPECT_EQ(rowField("notice"), QStringList{searching});
    // Before the results, where it is seen however long the list.
    ASSERT_GE(library->rows().size(), 2);
    // Row 0 is the header of the results, so the notice comes directly below it.
    EXPECT_EQ(library->rows()[1].toMap().value(QStringLiteral("title")).toString(), searching);
    // Early results count as an interim state: the finished signal and the telemetry event both
    // wait for the complete answer.
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(telemetry.events.empty());

    // Nothing found so far is not "nothing found".
    library->setSearchText("ornitorrinco");
    // An empty list is an answer, unlike no list at all. As the search is still partial, the
    // notice keeps saying that older meetings are being searched and not that nothing was found.
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->searchResults() && library->searchResults()->isEmpty(); }, 30000));
    EXPECT_TRUE(library->searchPartial());
    EXPECT_EQ(rowField("notice"), QStringList{searching});

    // The earlier query is set again before the worker goes on, so the finished answer belongs to
    // it and not to the word without hits.
    library->setSearchText("presupuesto");
    firstPart.release();
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_FALSE(library->searchPartial());
    ASSERT_TRUE(library->searchResults());
    EXPECT_EQ(library->searchResults()->size(), 20);
    EXPECT_TRUE(rowField("notice").isEmpty());
    // Three texts were searched, but only the last one ran to its end, so one event is recorded.
    ASSERT_EQ(telemetry.events.size(), 1u);
    EXPECT_EQ(telemetry.events[0].properties.at("results"), QStringLiteral("20"));
}

TEST_F(LibraryTest, ARankingCancelledWhileItRunsIsDropped)
{
    put("a", local(2026, 2, 10), MeetingStatus::done, QStringLiteral("## Resumen\n- Hablamos del presupuesto.\n"));
    open();
    QSignalSpy finished(library.get(), &LibraryViewModel::searchFinished);
    // The real ranking on the thread pool, cancelled once it has started.
    auto cancel = QObject::connect(library.get(), &LibraryViewModel::searchStarted, [&] {
        // Runs inside the searchStarted signal. One letter is too short to search for, so it
        // withdraws the query whose ranking has just begun.
        QMetaObject::invokeMethod(library.get(), [&] { library->setSearchText("p"); }, Qt::DirectConnection);
    });
    library->setSearchText("presupuesto");
    // A signal that must not come cannot be waited for, so a fixed time is given in which a late
    // answer would show up.
    QTest::qWait(800);
    // Without this the next search would be cancelled in the same way. That it finishes shows that
    // a dropped ranking does not block later ones.
    QObject::disconnect(cancel);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(library->searchActive());
    EXPECT_TRUE(telemetry.events.empty());

    library->setSearchText("presupuesto");
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(*library->searchResults(), QStringList{"a"});
}

TEST_F(LibraryTest, SearchFollowsSavesEditsAndDeletions)
{
    put("a", local(2026, 2, 10), MeetingStatus::done, QStringLiteral("## Resumen\n- Hablamos del presupuesto.\n"));
    put("b", local(2026, 2, 11), MeetingStatus::done, QStringLiteral("## Resumen\n- Revisamos la campaña.\n"));
    open();
    QSignalSpy finished(library.get(), &LibraryViewModel::searchFinished);
    const auto results = [&](const char* text) -> QStringList {
        // Emptying the text first makes the same query count as a change, so asking again starts a
        // new search over the current meetings. The two bracketed answers below are no meeting's
        // id, so a timeout or a missing list cannot pass for an empty result.
        library->setSearchText(QString());
        library->setSearchText(QString::fromUtf8(text));
        if (!finished.wait(30000))
            return {QStringLiteral("(no answer)")};
        return library->searchResults().value_or(QStringList{QStringLiteral("(none)")});
    };
    EXPECT_EQ(results("presupuesto"), QStringList{"a"});

    // A saved meeting is found at once, ranked as the scorer ranks it.
    Meeting c = *model->store().meeting("b");
    // A copy under a new id, so saving it adds a third meeting and leaves "b" as it was.
    c.id = QStringLiteral("c");
    c.startedAt = local(2026, 2, 12);
    c.summary = QStringLiteral("## Resumen\n- El presupuesto, el presupuesto y el presupuesto.\n");
    model->store().save(c);
    // Ranks the store's current meetings from scratch with the scorer itself. Comparing with this
    // shows that an index updated step by step gives the same order as a fresh one.
    const auto expected = [&](const char* text) {
        return MeetingSearch::rank(QString::fromUtf8(text),
                                   MeetingSearch::documents(model->store().meetings(), model->tasks(), model->clock()),
                                   clock.now());
    };
    // "c" mentions the word three times and is also the newer of the two.
    EXPECT_EQ(results("presupuesto"), (QStringList{"c", "a"}));
    EXPECT_EQ(results("presupuesto"), expected("presupuesto"));

    // An edited one is ranked on its new text; a deleted one is gone.
    Meeting b = *model->store().meeting("b");
    b.summary = QStringLiteral("## Resumen\n- Otra vez el presupuesto.\n");
    model->store().save(b);
    model->store().remove("a");
    EXPECT_EQ(results("presupuesto"), expected("presupuesto"));
    // "c" and the edited "b" remain, since "a" was deleted.
    EXPECT_EQ(results("presupuesto").size(), 2);
    EXPECT_FALSE(results("presupuesto").contains("a"));
    // Only the old text of "b" had this word, so a hit here would mean that the index still holds
    // what the edit replaced.
    EXPECT_EQ(results("campaña"), QStringList{});
}

TEST_F(LibraryTest, DropsKeepAudioAndTheMenuRequestOpensOnePanel)
{
    const QString text = dir.filePath("notas.txt");
    const QString wav = dir.filePath("reunión.wav");
    for (const QString& path : {text, wav}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The length is given because the header contains zero bytes; without it the array would
        // end after "RIFF". Four letters, four zeros and eight more characters make 16.
        file.write(path.endsWith(".wav") ? QByteArray("RIFF\0\0\0\0WAVEfmt ", 16) : QByteArray("hola"));
    }
    open();
    EXPECT_EQ(library->acceptedDrop({QUrl::fromLocalFile(text), QUrl::fromLocalFile(wav)}),
              QList<QUrl>{QUrl::fromLocalFile(wav)});
    EXPECT_TRUE(library->acceptedDrop({QUrl::fromLocalFile(text)}).isEmpty());

    QSignalSpy panels(library.get(), &LibraryViewModel::panelRequested);
    LibraryWindow::pendingImport = true;
    // Both this call and the next one look at the pending request. The first takes it and clears
    // the flag, so the second finds nothing and only one panel is asked for.
    library->appear();
    library->takePendingImport();
    // Runs the event loop briefly, so a panel request that was queued can arrive and a second one
    // would be noticed.
    QTest::qWait(20);
    EXPECT_EQ(panels.count(), 1);
    EXPECT_FALSE(LibraryWindow::pendingImport);
    library->chooseAudio();
    EXPECT_EQ(panels.count(), 2);
}

TEST_F(LibraryTest, ThePanelOpensInTheMusicFolderElseHome)
{
    open();
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    ASSERT_FALSE(music.isEmpty());
    QDir(music).removeRecursively();
    // The folder is looked up on every call: home while the music folder is missing, and the music
    // folder as soon as it exists, without reopening the library.
    EXPECT_EQ(library->panelFolder(), QUrl::fromLocalFile(QDir::homePath()));
    ASSERT_TRUE(QDir().mkpath(music));
    EXPECT_EQ(library->panelFolder(), QUrl::fromLocalFile(music));
    EXPECT_NE(library->panelFolder(), QUrl::fromLocalFile(QDir::currentPath()));
}

TEST_F(LibraryTest, ThePanelsFilterListsTheFormatsMeetingsAreRecordedIn)
{
    open();
    const QStringList filters = library->panelNameFilters();
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters[1], u"Todos los archivos (*)"_s);
    const QString& filter = filters.first();
    ASSERT_TRUE(filter.startsWith(u"Grabaciones ("_s) && filter.endsWith(u')')) << filter.toStdString();
    // "Grabaciones (" is 13 characters long, and together with the closing bracket 14 are not part
    // of the patterns, which are separated by spaces.
    const QStringList patterns = filter.sliced(13, filter.size() - 14).split(u' ');
    for (const char* expected : {"*.m4a", "*.mp3", "*.wav", "*.ogg", "*.opus", "*.flac", "*.aac"})
        EXPECT_TRUE(patterns.contains(QString::fromLatin1(expected))) << expected << " in " << filter.toStdString();
    // Not every audio type the MIME database knows: no tracker modules, MIDI or playlists.
    for (const char* unexpected : {"*.669", "*.mod", "*.mid", "*.m3u", "*.xm"})
        EXPECT_FALSE(patterns.contains(QString::fromLatin1(unexpected))) << unexpected;
    // Each is a type the import takes, listed once, alphabetically.
    QMimeDatabase database;
    // Cutting the star from "*.m4a" and adding a name gives "x.m4a". The type is then found from
    // the extension alone, so no such file has to exist.
    for (const QString& pattern : patterns)
        EXPECT_TRUE(LibraryViewModel::isAudio(database.mimeTypeForFile(u"x"_s + pattern.mid(1), QMimeDatabase::MatchExtension)))
            << pattern.toStdString();
    // A set drops duplicates, so equal sizes mean that no pattern is listed twice.
    EXPECT_EQ(QSet<QString>(patterns.begin(), patterns.end()).size(), patterns.size()) << filter.toStdString();
    for (qsizetype i = 1; i < patterns.size(); ++i)
        EXPECT_LE(patterns[i - 1].compare(patterns[i], Qt::CaseInsensitive), 0)
            << patterns[i - 1].toStdString() << " before " << patterns[i].toStdString();
}

TEST_F(LibraryTest, ImportLoopJoinsFailuresAndFollowsEachMeeting)
{
    // Makes a four-second tone with ffmpeg, which must be on the search path. The extra arguments
    // stand before the output path because ffmpeg applies options to the file that follows them.
    const auto make = [&](const QString& name, const QStringList& args) {
        const QString path = dir.filePath(name);
        QProcess process;
        process.start("ffmpeg", QStringList{"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                             "sine=frequency=440:duration=4"} + args + QStringList{path});
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return path;
    };
    const QString first = make("uno.wav", {});
    const QString third = make("tres.mp3", {"-c:a", "libmp3lame"});
    // Named like audio but filled with plain letters, so it is refused when the import tries to
    // read it. Standing second of three, it also shows that a failure does not stop the loop.
    const QString second = dir.filePath("dos.mp3");
    {
        QFile junk(second);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
    }
    // The first file was recorded three weeks ago.
    {
        // The time can only be set on an open file, and the block closes it again before the
        // import reads it. The import takes this date as the start of the meeting.
        QFile old(first);
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        ASSERT_TRUE(old.setFileTime(QDateTime(QDate(2026, 1, 21), QTime(10, 0)), QFileDevice::FileModificationTime));
    }
    put("existing", local(2026, 2, 10));
    open();
    QStringList selections;
    // Notes the selection at each change. Two entries for three files mean that each imported
    // meeting was selected in turn and the refused file changed nothing.
    QObject::connect(library.get(), &LibraryViewModel::selectionChanged, [&] { selections << library->selectionValue(); });

    // Runs the event loop until the coroutine has ended, so all three files are dealt with before
    // the checks.
    QCoro::waitFor(library->runImport({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second), QUrl::fromLocalFile(third)}));
    EXPECT_FALSE(library->importing());
    ASSERT_EQ(selections.size(), 2);
    EXPECT_EQ(model->store().meeting(selections[0])->title, QStringLiteral("uno"));
    EXPECT_EQ(model->store().meeting(selections[1])->title, QStringLiteral("tres"));
    EXPECT_EQ(library->selection(), selections[1]);
    // The list was extended to the week of 21 January, so the first imported meeting has a row,
    // and it stays extended when the selection moves on to the next one.
    EXPECT_EQ(library->listedSince(), local(2026, 1, 19, 0, 0));
    // When several files are imported, the message starts with the name of the one that failed,
    // without its extension.
    EXPECT_EQ(model->lastError(),
              QStringLiteral("«dos»: Kavu no pudo leer ese archivo. Prueba con un audio m4a, mp3, wav o aiff."));

    // One refused file alone: the message without its name.
    model->setLastError(std::nullopt);
    QCoro::waitFor(library->runImport({QUrl::fromLocalFile(second)}));
    EXPECT_EQ(model->lastError(), QStringLiteral("Kavu no pudo leer ese archivo. Prueba con un audio m4a, mp3, wav o aiff."));
}

// In English the sidebar's own rows and the week paging read in English, and
// a manual recording started here is named in English.
TEST_F(LibraryTest, SidebarTextsFollowTheEnglishInterface)
{
    // Set before open(), so the rows are built in English from the start; the fixture had chosen
    // Spanish.
    AppLanguage::setCurrent(AppLanguage::english);
    put("monday", local(2026, 2, 9, 9, 0));
    put("old1", local(2026, 1, 20, 10, 0));
    open();
    EXPECT_EQ(rowField("item"), (QStringList{"To-dos", "Ask"}));
    EXPECT_EQ(rowField("loadEarlier"), QStringList{"Load previous week · 1"});
    library->loadEarlierWeek();
    EXPECT_EQ(rowField("thisWeekOnly"), QStringList{"Show only this week"});
    const QString empty = library->emptyDescription();
    // Either text will do, as which one appears depends on whether automatic recording is on. Only
    // the language matters here.
    EXPECT_TRUE(empty.startsWith(QStringLiteral("Press")) || empty.startsWith(QStringLiteral("Kavu records"))) << empty.toStdString();
}
