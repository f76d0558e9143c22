/*
 * Tests the to-do page's view model over a real model and real files in a data folder. A test
 * writes meetings with put(), builds the model with start(), opens a page with open() and then
 * reads page(), items(), weeks() or rows(). Lists are derived on a worker, so most reads go
 * through Settled, which first waits for the newest derivation; a raw pointer from get() shows the
 * state in between. The last tests hold a derivation back with Gate to check what the page shows
 * meanwhile. Meetings must be on disk before start(), and the language set before the page is
 * opened.
 */
#include "TasksFixture.h"
#include "foundation/BackgroundWork.h"
#include "records/BlockedFolder.h"
#include "summaries/LanguageGuard.h"

#include "ui/tasks/TaskListing.h"
#include "ui/tasks/TasksViewModel.h"
#include "records/TaskItems.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSemaphore>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace kavu;
using namespace kavu::test;

namespace {

// Keeps the list's own order, so comparing the result with an expected QStringList checks the
// sorting as well as the contents.
QStringList texts(const std::vector<ActionItem>& items)
{
    QStringList list;
    for (const ActionItem& item : items)
        list << item.text;
    return list;
}

// Reads the rows as QML receives them, as maps inside a QVariantList. A row without a "text" entry
// adds an empty string instead of being skipped, so the result has as many entries as there are
// rows.
QStringList rowTexts(const QVariantList& rows)
{
    QStringList list;
    for (const QVariant& row : rows)
        list << row.toMap().value(QStringLiteral("text")).toString();
    return list;
}

// The page as it stands once its newest derivation arrived: every use
// through `->` or `*` first waits for the derivation the last change asked
// for. `get` reaches the page as it is now.
class Settled {
public:
    explicit Settled(std::unique_ptr<TasksViewModel> vm) : m_vm(std::move(vm)) {}
    // Each use waits again, so two reads in a row through this operator may show two different
    // derivations if a change came between them. Copy page() or rows() into a local when several
    // checks must look at the same state.
    TasksViewModel* operator->() const { settle(); return m_vm.get(); }
    TasksViewModel& operator*() const { settle(); return *m_vm; }
    TasksViewModel* get() const { return m_vm.get(); }
    // Waits by turning the event loop, for up to 60 seconds, because the worker's result reaches
    // the page through it. The check is an EXPECT, so after a timeout the test goes on with the
    // page as it stands and reports the failure.
    void settle() const
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_vm->deriving(); }, 60000)) << "no derivation arrived";
    }

private:
    std::unique_ptr<TasksViewModel> m_vm;
};

class TasksViewModelTest : public TasksFixture {
protected:
    // The model is set before start(), which chooses the list and sets off the first derivation.
    // Nothing is waited for here: the returned Settled does that on its first use, so a test can
    // still reach the unsettled page with get().
    Settled open(const QString& kind = QStringLiteral("tasks"), const QString& key = {})
    {
        auto vm = std::make_unique<TasksViewModel>();
        vm->setModel(model.get());
        vm->start(kind, key);
        return Settled(std::move(vm));
    }

    // Must run after start(), since it needs the model. The key that comes back, "atlas", is the
    // tag writeThreeWeeks() gives meeting w2p, and that match is what puts the meeting in the
    // project's list.
    void registerAtlas()
    {
        const std::optional<QString> key = model->projects().registerName(QStringLiteral("Atlas"));
        ASSERT_EQ(key, QStringLiteral("atlas"));
    }

    // Flushes first so that pending markings are on disk before the file is read. The check is an
    // EXPECT because ASSERT can't be used in a function that returns a value; if the file can't be
    // opened, the result is an empty object.
    QJsonObject statusesFile() const
    {
        model->tasks().flush();
        QFile file(model->tasks().url());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }
};

// Opens each kind of list over the same data and compares the texts in order. The typed "Comprar
// café" carries the clock's time, 4 March, so it stands before w3 of 3 March, then come w2p, w2
// and w1. Within a meeting the task lines keep their written order and added to-dos follow them.
// Series and project lists leave the typed to-do out.
TEST_F(TasksViewModelTest, EachListChoosesItsMeetingsAndTypedTodosOnlyWithoutAFilter)
{
    writeThreeWeeks();
    start();
    registerAtlas();
    ASSERT_TRUE(model->addTask(QStringLiteral("Comprar café"), std::nullopt));
    // The page is opened with the series' key and not its title, so the key is made the same way
    // the model makes it. The dereference relies on "Plan semanal" having one.
    const QString seriesKey = *MeetingSeries::seriesKey(QStringLiteral("Plan semanal"));

    struct Case {
        const char* name;
        QString kind;
        QString key;
        QStringList expected; // newest meeting first; typed to-dos by their date
    };
    const std::vector<Case> cases{
        {"general", QStringLiteral("tasks"), {},
         {QStringLiteral("Comprar café"), QStringLiteral("Escribir el informe"), QStringLiteral("Revisar el código"),
          QStringLiteral("Cerrar el contrato de Atlas"), QStringLiteral("Pedir factura"), QStringLiteral("Preparar la demo"),
          QStringLiteral("Llamar al proveedor"), QStringLiteral("Revisar el presupuesto"), QStringLiteral("Enviar el acta")}},
        {"series", QStringLiteral("seriesTasks"), seriesKey,
         {QStringLiteral("Preparar la demo"), QStringLiteral("Llamar al proveedor"), QStringLiteral("Revisar el presupuesto"),
          QStringLiteral("Enviar el acta")}},
        {"project", QStringLiteral("projectTasks"), QStringLiteral("atlas"),
         {QStringLiteral("Cerrar el contrato de Atlas"), QStringLiteral("Pedir factura")}},
        {"unknown series is the general list", QStringLiteral("seriesTasks"), QStringLiteral("no existe"),
         {QStringLiteral("Comprar café"), QStringLiteral("Escribir el informe"), QStringLiteral("Revisar el código"),
          QStringLiteral("Cerrar el contrato de Atlas"), QStringLiteral("Pedir factura"), QStringLiteral("Preparar la demo"),
          QStringLiteral("Llamar al proveedor"), QStringLiteral("Revisar el presupuesto"), QStringLiteral("Enviar el acta")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto vm = open(c.kind, c.key);
        // Every list but the general one starts on "Mías"; look at all of them.
        vm->setOnlyMine(false);
        EXPECT_EQ(texts(vm->items()), c.expected);
        // Taken from the page's state and not from the kind that was asked for: an unknown series
        // key leaves series() empty, so that case must also show the week card and the typing
        // field.
        const bool general = !vm->series() && vm->projectValue().isEmpty();
        EXPECT_EQ(vm->page().value(QStringLiteral("showCardAndField")).toBool(), general);
        EXPECT_EQ(vm->page().value(QStringLiteral("seriesButton")).toString().isEmpty(), !vm->series().has_value());
    }
}

// The three weeks hold eight to-dos: two each in w1, w2, w2p and w3. Without a name "Mías" stays
// on but filters nothing, so all eight are listed. With a blank name only the ownerless "Pedir
// factura" is the user's, which gives 1, and with "Ana" her three lines join it, which gives 4.
TEST_F(TasksViewModelTest, OnlyMineNeedsANameAndABlankNameCountsAsSet)
{
    writeThreeWeeks();
    struct Case {
        QString name;
        qsizetype count;     // to-dos listed with "Mías"
        bool pickerEnabled;
        bool hint;
    };
    // Ana owns three task lines; "Pedir factura" was added without owner, so
    // it is the user's whoever the user is.
    const std::vector<Case> cases{
        {QString(), 8, false, true},
        {QStringLiteral(" "), 1, true, false},
        {QStringLiteral("Ana"), 4, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        start(c.name);
        auto vm = open();
        ASSERT_TRUE(vm->onlyMine());
        EXPECT_EQ(qsizetype(vm->items().size()), c.count) << texts(vm->items()).join(u',').toStdString();
        EXPECT_EQ(vm->page().value(QStringLiteral("onlyMineEnabled")).toBool(), c.pickerEnabled);
        EXPECT_EQ(vm->page().value(QStringLiteral("nameHint")).toBool(), c.hint);
        // Drops this model before the next round's start() builds another. Assigning over it would
        // create the new model first, and two would then be open on the same data folder.
        model.reset();
    }
}

// Puts one meeting on each side of a week's border, a second apart, and checks that they land in
// different weeks. In the short week, from Monday 23 March 0:00 to Sunday 29 March 12:00 only 155
// hours pass, not 156, so counting fixed 24-hour days back from now would end at 23:00 on the
// Sunday before.
TEST_F(TasksViewModelTest, WeeksSplitAtMondayMidnightLocalTimeAlsoOverSummerTime)
{
    struct Case {
        const char* name;
        QDateTime now;
        QDateTime sunday; // the last second of the week before now's
        QDateTime monday; // the first moment of now's week
    };
    const std::vector<Case> cases{
        {"winter", local(2026, 3, 4), local(2026, 3, 1, 23, 59, 59), local(2026, 3, 2, 0, 0, 0)},
        // Summer time begins on Sunday 29 March: that week is an hour short.
        {"clocks forward", local(2026, 3, 31), local(2026, 3, 29, 23, 59, 59), local(2026, 3, 30, 0, 0, 0)},
        {"within the short week", local(2026, 3, 29, 12), local(2026, 3, 22, 23, 59, 59), local(2026, 3, 23, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dataFolder + QStringLiteral("/meetings")).removeRecursively();
        put(QStringLiteral("sunday"), c.sunday, QStringLiteral("- [ ] Tarea del domingo — Ana\n"));
        put(QStringLiteral("monday"), c.monday, QStringLiteral("- [ ] Tarea del lunes — Ana\n"));
        // The clock is moved before the model and the page exist, so the first derivation already
        // splits the weeks at this case's "now". It is given in UTC, while the split is expected
        // at local midnight.
        clock.set(c.now.toUTC());
        start();
        auto vm = open();
        EXPECT_EQ(vm->weeks().current, c.monday);
        EXPECT_EQ(texts(vm->weeks().earlierOpen), QStringList{QStringLiteral("Tarea del domingo")});
        EXPECT_EQ(texts(vm->weeks().thisWeek), QStringList{QStringLiteral("Tarea del lunes")});
        ASSERT_EQ(vm->weeks().review.size(), 1u);
        // addDays() steps in calendar days and keeps the local time, so the week before Monday 30
        // March starts on 23 March at 0:00 even though only 167 hours lie between the two.
        EXPECT_EQ(vm->weeks().review[0].start, c.monday.addDays(-7));
        model.reset();
    }
}

// Now is Wednesday 4 March, so a meeting on 10 March belongs to the week that starts on 9 March.
// The page splits into this week, earlier open ones and past weeks for review, and such a to-do
// fits none of them. It still counts in items(), and that keeps "empty" false.
TEST_F(TasksViewModelTest, ALaterWeeksTodoIsInNoListYetKeepsTheEmptyViewAway)
{
    put(QStringLiteral("next"), local(2026, 3, 10), QStringLiteral("- [ ] Preparar el viaje — Ana\n"));
    start();
    auto vm = open();
    EXPECT_EQ(vm->items().size(), 1u);
    EXPECT_FALSE(vm->page().value(QStringLiteral("empty")).toBool());
    EXPECT_TRUE(vm->weeks().thisWeek.empty());
    EXPECT_TRUE(vm->weeks().earlierOpen.empty());
    EXPECT_TRUE(vm->weeks().review.empty());
    EXPECT_FALSE(vm->page().value(QStringLiteral("showThisWeek")).toBool());

    // With nothing at all the empty view shows.
    QDir(dataFolder + QStringLiteral("/meetings")).removeRecursively();
    // The folder was emptied underneath a model that had already read it, so a new model has to be
    // built before the page can see that nothing is left.
    model.reset();
    start();
    EXPECT_TRUE(open()->page().value(QStringLiteral("empty")).toBool());
}

// Walks one week from three open to-dos to none. Finished ones are hidden until
// setShowClosed(true), which appends them after the open ones. "allDone" stays false while any is
// open, also when the closed are shown, and once all three are done the section stays visible with
// its tally but without rows.
TEST_F(TasksViewModelTest, TheCurrentWeekWithAndWithoutFinishedOnes)
{
    put(QStringLiteral("w3"), local(2026, 3, 3),
        QStringLiteral("- [ ] Escribir el informe — Ana\n- [ ] Revisar el código — Ana\n- [ ] Llamar a Marta — Ana\n"));
    start();
    auto vm = open();
    const auto& items = vm->items();
    ASSERT_EQ(items.size(), 3u);
    // Marks through the store and not through the page, so the page has to follow the store's
    // change by itself. The next read through vm waits for that derivation.
    model->tasks().set(ActionStatus::done, items[0].key);
    EXPECT_EQ(rowTexts(vm->page().value(QStringLiteral("thisWeekRows")).toList()),
              (QStringList{QStringLiteral("Revisar el código"), QStringLiteral("Llamar a Marta")}));
    vm->setShowClosed(true);
    // Open ones first, then the finished one.
    EXPECT_EQ(rowTexts(vm->page().value(QStringLiteral("thisWeekRows")).toList()),
              (QStringList{QStringLiteral("Revisar el código"), QStringLiteral("Llamar a Marta"), QStringLiteral("Escribir el informe")}));
    EXPECT_FALSE(vm->page().value(QStringLiteral("allDone")).toBool());

    vm->setShowClosed(false);
    model->tasks().set(ActionStatus::done, items[1].key);
    model->tasks().set(ActionStatus::done, items[2].key);
    // One copy of the page serves all the checks below, so they describe the same derivation.
    const QVariantMap page = vm->page();
    EXPECT_TRUE(page.value(QStringLiteral("showThisWeek")).toBool());
    EXPECT_TRUE(page.value(QStringLiteral("allDone")).toBool());
    EXPECT_TRUE(page.value(QStringLiteral("thisWeekRows")).toList().isEmpty());
    EXPECT_EQ(page.value(QStringLiteral("thisWeekTally")).toString(), QStringLiteral("3 hechas"));
    EXPECT_EQ(page.value(QStringLiteral("thisWeekTitle")).toString(),
              QStringLiteral("Esta semana · ") + page.value(QStringLiteral("weekRange")).toString());
}

// There are four task lines, but the quote for the client appears in both meetings and is counted
// once, so the tally starts at three pending. The order is done, pending, no longer needed, and a
// status with no to-dos is left out of the text.
TEST_F(TasksViewModelTest, TheTallyCountsNearDuplicatesOnceInItsFixedOrder)
{
    put(QStringLiteral("a"), local(2026, 3, 2), QStringLiteral("- [ ] Enviar el presupuesto al cliente — Ana\n- [ ] Comprar sillas — Ana\n"));
    put(QStringLiteral("b"), local(2026, 3, 3), QStringLiteral("- [ ] Enviar el presupuesto al cliente — Ana\n- [ ] Pintar la sala — Ana\n"));
    start();
    auto vm = open();
    const TaskStore& tasks = model->tasks();
    // Looks by meeting as well as by text, because the same text can occur in both meetings. It
    // returns the key by value, so the result stays usable after later markings have replaced the
    // list.
    auto find = [&](const QString& meeting, const char* text) {
        const auto& items = vm->items();
        auto it = std::find_if(items.begin(), items.end(), [&](const ActionItem& i) {
            return i.meetingID == meeting && i.text == QString::fromUtf8(text);
        });
        EXPECT_NE(it, items.end());
        return it->key;
    };
    const QString sillas = find(QStringLiteral("a"), "Comprar sillas");
    const QString sala = find(QStringLiteral("b"), "Pintar la sala");

    struct Case {
        const char* name;
        std::function<void()> change;
        QString tally;
    };
    // The cases build on each other and must run in this order. Dismissing the chairs leaves the
    // quote and the room pending, 2 and 1. Finishing the room leaves 1 done, 1 pending and 1
    // dismissed. Finishing the chairs and reopening the room gives 1 done and 2 pending, and the
    // dismissed part disappears.
    const std::vector<Case> cases{
        {"the two quotes are one pending", [] {}, QStringLiteral("3 pendientes")},
        {"one dismissed", [&] { model->tasks().set(ActionStatus::dismissed, sillas); },
         QStringLiteral("2 pendientes · 1 ya no necesaria")},
        {"done comes first, singulars stay singular", [&] { model->tasks().set(ActionStatus::done, sala); },
         QStringLiteral("1 hecha · 1 pendiente · 1 ya no necesaria")},
        {"back to two pending", [&] {
             model->tasks().set(ActionStatus::done, sillas);
             model->tasks().set(ActionStatus::open, sala);
         }, QStringLiteral("1 hecha · 2 pendientes")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(vm->page().value(QStringLiteral("thisWeekTally")).toString(), c.tally);
    }
    // An empty list gives an empty text, not a zero count.
    EXPECT_EQ(TaskListing::tally({}, tasks), QString());
    // tally() is called directly here, so its text follows the language current at this call and
    // no new page derivation is needed. The statuses are those the last case left: one done, two
    // pending.
    test::LanguageGuard english(AppLanguage::english);
    EXPECT_EQ(TaskListing::tally(vm->items(), tasks), QStringLiteral("1 done · 2 pending"));
}

// The range runs from the Monday passed in to the Sunday six days later: 2 + 6 gives 8 March, and
// 30 March gives 5 April. Day and month order come from the locale argument, so the interface
// language plays no part. The explicit 0 is needed because local() defaults to 10:00.
TEST_F(TasksViewModelTest, TheWeekRangeInSpanishAndEnglish)
{
    const QDateTime monday = local(2026, 3, 2, 0);
    EXPECT_EQ(TaskListing::weekRange(monday, QLocale(QStringLiteral("es_ES"))), QStringLiteral("2 mar – 8 mar"));
    EXPECT_EQ(TaskListing::weekRange(monday, QLocale(QStringLiteral("en_US"))), QStringLiteral("Mar 2 – Mar 8"));
    // Across a month's end.
    EXPECT_EQ(TaskListing::weekRange(local(2026, 3, 30, 0), QLocale(QStringLiteral("en_US"))), QStringLiteral("Mar 30 – Apr 5"));
}

// Switches the interface to English and checks the texts the page makes itself, while the to-dos
// keep their Spanish text. The data covers each case: an ownerless line in a past week, three
// equal lines in this week's meetings of 2 and 3 March, and a typed to-do.
TEST_F(TasksViewModelTest, ThePagesOwnTextsFollowTheInterfaceLanguage)
{
    put(QStringLiteral("w1"), local(2026, 2, 24), QStringLiteral("## Tareas\n- [ ] Preparar la demo\n"));
    for (int i = 0; i < 3; ++i)
        put(QStringLiteral("g%1").arg(i), local(2026, 3, 2 + i % 2),
            QStringLiteral("- [ ] Mandar la propuesta revisada al cliente — Ana\n"));
    start();
    registerAtlas();
    ASSERT_TRUE(model->addTask(QStringLiteral("Comprar café"), std::nullopt));
    // Restores Spanish in a destructor so that it also happens when an ASSERT leaves the test
    // early. The fixture's set-up sets the current language but doesn't install a translator, so
    // without this the English one would stay in place for later tests.
    struct Restore {
        ~Restore()
        {
            AppLanguage::setCurrent(AppLanguage::spanish);
            AppLanguage::installTranslator();
        }
    } restore;
    // Both calls are needed, the current language and the translator for it, and both come before
    // open() so that the page's first derivation already makes its texts in English.
    AppLanguage::setCurrent(AppLanguage::english);
    AppLanguage::installTranslator();
    auto vm = open();
    vm->setOnlyMine(false);
    const QVariantMap page = vm->page();
    EXPECT_EQ(page.value(QStringLiteral("thisWeekTitle")).toString(), QStringLiteral("This week · Mar 2 – Mar 8"));
    const QVariantList review = page.value(QStringLiteral("review")).toList();
    ASSERT_FALSE(review.isEmpty());
    EXPECT_EQ(review[0].toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Week of Feb 23 – Mar 1"));
    EXPECT_EQ(page.value(QStringLiteral("projectChoices")).toList().value(0).toMap().value(QStringLiteral("name")).toString(),
              QStringLiteral("All projects"));

    // Indexed by text, which works because each text is a single row here: the three equal lines
    // are grouped under one head. Looking up a text that isn't there gives an empty map, so the
    // checks below fail on an empty string and don't crash.
    std::map<QString, QVariantMap> rows;
    for (const QVariant& row : page.value(QStringLiteral("thisWeekRows")).toList() + page.value(QStringLiteral("earlierRows")).toList())
        rows[row.toMap().value(QStringLiteral("text")).toString()] = row.toMap();
    const QVariantMap typed = rows[QStringLiteral("Comprar café")];
    EXPECT_TRUE(typed.value(QStringLiteral("source")).toString().startsWith(QStringLiteral("Added by you · "))) << typed.value(QStringLiteral("source")).toString().toStdString();
    EXPECT_EQ(typed.value(QStringLiteral("checkTip")).toString(), QStringLiteral("Mark as done"));
    EXPECT_EQ(rows[QStringLiteral("Mandar la propuesta revisada al cliente")].value(QStringLiteral("count")).toString(),
              QStringLiteral("+2 similar"));
    EXPECT_EQ(rows[QStringLiteral("Preparar la demo")].value(QStringLiteral("owner")).toString(), QStringLiteral("Unassigned"));
}

// The back link exists only while the list is narrowed to a known series or project. The project
// picker is offered everywhere but on a series list, and holds two entries here: all projects
// first, then "#Atlas". A series key that no longer matches behaves like the general list in both
// respects.
TEST_F(TasksViewModelTest, TheBackLinkAndTheProjectPicker)
{
    writeThreeWeeks();
    start();
    registerAtlas();
    const QString seriesKey = *MeetingSeries::seriesKey(QStringLiteral("Plan semanal"));

    struct Case {
        const char* name;
        QString kind;
        QString key;
        QString title;  // none when empty
        QString target;
        bool picker;
    };
    const std::vector<Case> cases{
        {"general", QStringLiteral("tasks"), {}, {}, {}, true},
        {"series", QStringLiteral("seriesTasks"), seriesKey, QStringLiteral("Plan semanal"), QStringLiteral("series"), false},
        {"vanished series", QStringLiteral("seriesTasks"), QStringLiteral("otra"), {}, {}, true},
        {"project", QStringLiteral("projectTasks"), QStringLiteral("atlas"), QStringLiteral("#Atlas"), QStringLiteral("project"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto vm = open(c.kind, c.key);
        const QVariantMap back = vm->page().value(QStringLiteral("backLink")).toMap();
        EXPECT_EQ(back.value(QStringLiteral("title")).toString(), c.title);
        EXPECT_EQ(back.value(QStringLiteral("target")).toString(), c.target);
        const QVariantList choices = vm->page().value(QStringLiteral("projectChoices")).toList();
        EXPECT_EQ(!choices.isEmpty(), c.picker);
        if (c.picker) {
            ASSERT_EQ(choices.size(), 2);
            EXPECT_EQ(choices[0].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Todos los proyectos"));
            EXPECT_EQ(choices[1].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("#Atlas"));
        }
    }

    // On the project list, "Todos los proyectos" hides the back link and
    // brings the week card and every meeting back; the project again shows it.
    auto vm = open(QStringLiteral("projectTasks"), QStringLiteral("atlas"));
    // An empty value is the picker's "all projects" entry. The page was opened from the project,
    // yet choosing this makes it the general list until the project is picked again.
    vm->setProjectValue(QString());
    EXPECT_TRUE(vm->page().value(QStringLiteral("backLink")).toMap().isEmpty());
    EXPECT_TRUE(vm->page().value(QStringLiteral("showCardAndField")).toBool());
    vm->setProjectValue(QStringLiteral("atlas"));
    EXPECT_EQ(vm->page().value(QStringLiteral("backLink")).toMap().value(QStringLiteral("key")).toString(), QStringLiteral("atlas"));

    // "Solo Plan semanal" clears the series: the general list.
    auto series = open(QStringLiteral("seriesTasks"), seriesKey);
    EXPECT_EQ(series->page().value(QStringLiteral("seriesButton")).toString(), QStringLiteral("Solo Plan semanal"));
    // Clearing the series widens the same page to the general list. The back link goes with it,
    // since it pointed to that series.
    series->clearSeries();
    EXPECT_FALSE(series->series().has_value());
    EXPECT_TRUE(series->page().value(QStringLiteral("backLink")).toMap().isEmpty());
    EXPECT_TRUE(series->page().value(QStringLiteral("showCardAndField")).toBool());
}

// Changing "Mías" on any list stores the choice, but only the general list starts from the stored
// value. Series and project lists start with it on, even while the stored value is false.
TEST_F(TasksViewModelTest, OnlyMineIsWrittenFromEveryListAndReadOnlyByTheGeneralOne)
{
    writeThreeWeeks();
    start();
    registerAtlas();
    const QString key = QStringLiteral("tasksOnlyMine");
    const QString seriesKey = *MeetingSeries::seriesKey(QStringLiteral("Plan semanal"));
    EXPECT_TRUE(open()->onlyMine()) << "absent means on";

    const std::vector<std::pair<QString, QString>> lists{
        {QStringLiteral("tasks"), {}}, {QStringLiteral("seriesTasks"), seriesKey}, {QStringLiteral("projectTasks"), QStringLiteral("atlas")}};
    for (const auto& [kind, listKey] : lists) {
        SCOPED_TRACE(kind.toStdString());
        // Set back to true at the start of each round. Otherwise the false written by the previous
        // list would still be there, and the check after setOnlyMine() would pass without this
        // list having written anything.
        settings->setBool(key, true);
        auto vm = open(kind, listKey);
        EXPECT_TRUE(vm->onlyMine());
        vm->setOnlyMine(false);
        // Read straight after the call, with no wait for a derivation: the setting has to be
        // written by setOnlyMine() itself.
        EXPECT_EQ(settings->boolValue(key), std::optional<bool>(false));
        // Only the general list starts from the key.
        EXPECT_FALSE(open()->onlyMine());
        EXPECT_TRUE(open(QStringLiteral("seriesTasks"), seriesKey)->onlyMine());
        EXPECT_TRUE(open(QStringLiteral("projectTasks"), QStringLiteral("atlas"))->onlyMine());
    }
    settings->setString(key, QStringLiteral("no"));
    EXPECT_TRUE(open()->onlyMine()) << "a text is not a Boolean";
}

// The meetings fall on 16, 19 and 22 February, all before this week, so their equal lines form one
// group in the earlier section. The head is the newest, m2, and its count names the others: three
// to-dos give "+2". Ticking the head marks everything in its "marks", ticking one of the others
// marks just that one.
TEST_F(TasksViewModelTest, AGroupOfThreeIsOneRowAndTickingItMarksAllThree)
{
    for (int i = 0; i < 3; ++i)
        put(QStringLiteral("m%1").arg(i), local(2026, 2, 16 + i * 3),
            QStringLiteral("- [ ] Mandar la propuesta revisada al cliente — Ana\n"));
    start();
    auto vm = open();
    QVariantList rows = vm->page().value(QStringLiteral("earlierRows")).toList();
    ASSERT_EQ(rows.size(), 1);
    QVariantMap head = rows[0].toMap();
    EXPECT_EQ(head.value(QStringLiteral("meetingID")).toString(), QStringLiteral("m2")) << "the newest first";
    EXPECT_EQ(head.value(QStringLiteral("count")).toString(), QStringLiteral("+2 parecidas"));
    EXPECT_EQ(head.value(QStringLiteral("marks")).toStringList().size(), 3);
    const QStringList allMarks = head.value(QStringLiteral("marks")).toStringList();

    // Opened: the two others under it, inset, each with "No es la misma".
    vm->toggleExpanded(head.value(QStringLiteral("index")).toInt());
    rows = vm->page().value(QStringLiteral("earlierRows")).toList();
    ASSERT_EQ(rows.size(), 3);
    for (int i = 1; i < 3; ++i) {
        const QVariantMap other = rows[i].toMap();
        EXPECT_EQ(other.value(QStringLiteral("kind")).toString(), QStringLiteral("other"));
        EXPECT_EQ(other.value(QStringLiteral("inset")).toInt(), 26);
        EXPECT_TRUE(other.value(QStringLiteral("notSame")).toBool());
        EXPECT_TRUE(other.value(QStringLiteral("count")).toString().isEmpty());
        EXPECT_EQ(other.value(QStringLiteral("marks")).toStringList().size(), 1);
    }

    // Ticking one of the others marks only that one; the head then reads +1.
    telemetry.events.clear();
    // The "index" a row carries is its place in the page's whole list of rows, not in this
    // section, so it is taken from the row itself. After this marking two open to-dos remain
    // grouped, which makes the head read "+1".
    vm->toggle(rows[2].toMap().value(QStringLiteral("index")).toInt());
    EXPECT_EQ(telemetry.events.size(), 1u);
    rows = vm->page().value(QStringLiteral("earlierRows")).toList();
    EXPECT_EQ(rows[0].toMap().value(QStringLiteral("count")).toString(), QStringLiteral("+1 parecida"));
    for (const QString& mark : allMarks)
        model->tasks().set(ActionStatus::open, mark);

    // Ticking the head: three statuses in the file, three events.
    telemetry.events.clear();
    // Read again because the markings above caused new derivations, and an index or mark list
    // taken earlier may no longer fit the rows now shown.
    head = vm->page().value(QStringLiteral("earlierRows")).toList()[0].toMap();
    ASSERT_EQ(head.value(QStringLiteral("count")).toString(), QStringLiteral("+2 parecidas"));
    vm->toggle(head.value(QStringLiteral("index")).toInt());
    ASSERT_EQ(telemetry.events.size(), 3u);
    for (const auto& event : telemetry.events) {
        EXPECT_EQ(event.name, QStringLiteral("task_marked"));
        EXPECT_EQ(event.properties.at(QStringLiteral("status")), QStringLiteral("done"));
    }
    // Checks both sides of the marking: the file after a flush and the store's answer in memory.
    // items() still lists finished to-dos, so the loop covers all three although the earlier
    // section is empty by then.
    const QJsonObject stored = statusesFile();
    for (const ActionItem& item : vm->items()) {
        EXPECT_TRUE(stored.contains(item.key)) << item.key.toStdString();
        EXPECT_EQ(model->tasks().status(item), ActionStatus::done);
    }
    EXPECT_TRUE(vm->page().value(QStringLiteral("earlierRows")).toList().isEmpty());
}

// A group's marking is one change: the statuses file is written once for
// all its to-dos (a failed write is reported once), while each to-do still
// reports its own event. What is read back is the group marked.
TEST_F(TasksViewModelTest, TickingAGroupWritesTheStatusesFileOnceAndAFailedWriteLeavesTheOldOne)
{
    for (int i = 0; i < 3; ++i)
        put(QStringLiteral("m%1").arg(i), local(2026, 2, 16 + i * 3),
            QStringLiteral("- [ ] Mandar la propuesta revisada al cliente — Ana\n"));
    put(QStringLiteral("solo"), local(2026, 2, 17), QStringLiteral("- [ ] Pagar la sala — Ana\n"));
    start();
    auto vm = open();
    // Looks the row up afresh on each call and returns a copy, so the index it gives belongs to
    // the newest derivation. A text that isn't listed gives an empty map.
    const auto rowOf = [&](const QString& text) {
        for (const QVariant& row : vm->page().value(QStringLiteral("earlierRows")).toList())
            if (row.toMap().value(QStringLiteral("text")).toString() == text)
                return row.toMap();
        return QVariantMap();
    };
    const QString group = QStringLiteral("Mandar la propuesta revisada al cliente");
    ASSERT_EQ(rowOf(group).value(QStringLiteral("marks")).toStringList().size(), 3);
    const QStringList marks = rowOf(group).value(QStringLiteral("marks")).toStringList();
    // A to-do's key can be made from its meeting's id and its text alone, so this one can be
    // marked without finding its row first.
    const QString solo = ActionItem::taskKey(QStringLiteral("solo"), QStringLiteral("Pagar la sala"));

    // Something stored before: the file a failed write must leave whole.
    model->tasks().set(ActionStatus::dismissed, solo);
    // Puts the dismissed status on disk before its bytes are copied. They are the reference for
    // showing that a failed write changed nothing.
    model->tasks().flush();
    QFile file(model->tasks().url());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    int changes = 0;
    // Counts the store's change signals, to show that a group of three publishes one change and
    // not three.
    QObject::connect(&model->tasks(), &TaskStore::changed, [&] { ++changes; });
    telemetry.events.clear();
    telemetry.errors.clear();
    {
        // The folder is blocked only inside these braces. The marking falls within them so that
        // its write fails, while the read and the retry below need the folder to work again.
        BlockedFolder blocked(dataFolder);
        ASSERT_TRUE(blocked.ok());
        vm->toggle(rowOf(group).value(QStringLiteral("index")).toInt());
        EXPECT_EQ(telemetry.events.size(), 3u) << "one event per to-do of the group";
        const auto failedWrites = std::ranges::count(telemetry.errors, QStringLiteral("tasks_save"),
                                                     &RecordingTelemetry::Error::area);
        EXPECT_EQ(failedWrites, 1) << "one write, so one failure";
        EXPECT_EQ(changes, 1);
        EXPECT_TRUE(model->tasks().hasUnsavedChanges());
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << "the failed write left the old file as it was";
    file.close();
    for (const QString& key : marks)
        EXPECT_EQ(model->tasks().status(key), ActionStatus::done) << "kept in memory";

    // Written by the retry: the group and what was there before.
    model->tasks().retryFailedSaves();
    model->tasks().flush();
    EXPECT_FALSE(model->tasks().hasUnsavedChanges());
    QJsonObject stored = statusesFile();
    // Four entries: the three of the group and the dismissed one that was there before, so the
    // retry wrote the whole state and not just the last marking.
    EXPECT_EQ(stored.size(), 4);
    for (const QString& key : marks)
        EXPECT_EQ(stored.value(key).toObject().value(QStringLiteral("status")).toString(), QStringLiteral("done"));
    EXPECT_EQ(stored.value(solo).toObject().value(QStringLiteral("status")).toString(), QStringLiteral("dismissed"));

    // Reopened from the menu: only the row's own to-do, one write.
    telemetry.errors.clear();
    changes = 0;
    // A review week's row: closed ones are listed there.
    const std::vector<TaskListing::Row> all = vm->rows();
    const auto closed = std::ranges::find_if(all, [&](const TaskListing::Row& row) {
        return row.item.key == marks[0] && row.status == ActionStatus::done;
    });
    ASSERT_NE(closed, all.end());
    vm->mark(int(closed - all.begin()), QStringLiteral("open"));
    EXPECT_EQ(changes, 1);
    stored = statusesFile();
    // Open is stored as no entry at all, so reopening one of the four leaves three in the file.
    EXPECT_FALSE(stored.contains(marks[0]));
    EXPECT_EQ(stored.size(), 3);
}

// Every marking publishes a change and the lists are derived again at once,
// so a list the page handed out must stay whole while it is walked and its
// to-dos marked one by one.
TEST_F(TasksViewModelTest, AListHandedOutSurvivesTheRecomputesItsMarkingsCause)
{
    writeThreeWeeks();
    start();
    ASSERT_TRUE(model->addTask(QStringLiteral("Comprar café"), std::nullopt));
    auto vm = open();
    vm->setOnlyMine(false);
    QStringList expected;
    for (const ActionItem& item : vm->items())
        expected << item.key;
    // Eight to-dos from the three weeks of meetings and the typed one.
    ASSERT_EQ(expected.size(), 9);

    // The order matters: the round of open follows that of done, so it really reopens something,
    // and the dismissed round starts from open to-dos again. Each round changes the status of all
    // nine.
    for (const ActionStatus status : {ActionStatus::done, ActionStatus::open, ActionStatus::dismissed}) {
        SCOPED_TRACE(actionStatusText(status).toStdString());
        QStringList walked;
        // items() is called once, when the loop starts, and the whole walk uses that list. The
        // markings inside go to the store and wait for nothing, so derivations start and finish
        // around the loop while it still reads the list.
        for (const ActionItem& item : vm->items()) {
            walked << item.key;
            model->tasks().set(status, item.key);
        }
        EXPECT_EQ(walked, expected);
        const QJsonObject stored = statusesFile();
        for (const QString& key : expected) {
            EXPECT_EQ(stored.contains(key), status != ActionStatus::open) << key.toStdString();
            EXPECT_EQ(model->tasks().status(key), status) << key.toStdString();
        }
    }
}

// Splits a group of two and then builds a new model over the same folder. The second model knows
// only what was saved, so two rows after the restart show that the decision was stored and is
// applied again when to-dos are grouped.
TEST_F(TasksViewModelTest, NotTheSameIsStoredAndKeepsThePairApartAfterAReload)
{
    for (int i = 0; i < 2; ++i)
        put(QStringLiteral("m%1").arg(i), local(2026, 2, 17 + i * 2),
            QStringLiteral("- [ ] Mandar la propuesta revisada al cliente — Ana\n"));
    start();
    auto vm = open();
    // Row 0 is the group's head: both meetings are from February, so this week has no rows before
    // it. Expanding is needed to get the row of the other to-do, the one that is then declared
    // different.
    vm->toggleExpanded(0);
    QVariantList rows = vm->page().value(QStringLiteral("earlierRows")).toList();
    ASSERT_EQ(rows.size(), 2);
    vm->markNotSame(rows[1].toMap().value(QStringLiteral("index")).toInt());
    rows = vm->page().value(QStringLiteral("earlierRows")).toList();
    ASSERT_EQ(rows.size(), 2);
    // Both have become heads of their own with no count, so neither is listed under the other any
    // more.
    for (const QVariant& row : rows) {
        EXPECT_EQ(row.toMap().value(QStringLiteral("kind")).toString(), QStringLiteral("head"));
        EXPECT_TRUE(row.toMap().value(QStringLiteral("count")).toString().isEmpty());
    }

    model.reset();
    start();
    EXPECT_EQ(open()->page().value(QStringLiteral("earlierRows")).toList().size(), 2);
}

// Uses the three origins a to-do can have: a line in the minutes, one added to a meeting and one
// typed without a meeting. The menu offers the two statuses the to-do doesn't have, and only the
// last two origins can be deleted, each from the file it is kept in.
TEST_F(TasksViewModelTest, TheMenuByStatusAndDeleteOnlyForAddedTodos)
{
    put(QStringLiteral("w3"), local(2026, 3, 3), QStringLiteral("- [ ] Línea del acta — Ana\n"), std::nullopt,
        {added("Agregada en la reunión", std::nullopt, local(2026, 3, 3, 11))});
    start();
    ASSERT_TRUE(model->addTask(QStringLiteral("Escrita sin reunión"), std::nullopt));
    auto vm = open();
    // Closed to-dos must stay listed, because the loop below marks the task line done and
    // dismissed and still looks up its row each time.
    vm->setShowClosed(true);

    // Unlike an ordinary lookup, a missing row is recorded as a failure with its text, since an
    // empty map would otherwise make the checks that expect false pass. The text is decoded as
    // UTF-8 because of its accents.
    auto rowOf = [&](const char* text) {
        for (const QVariant& row : vm->page().value(QStringLiteral("thisWeekRows")).toList())
            if (row.toMap().value(QStringLiteral("text")).toString() == QString::fromUtf8(text))
                return row.toMap();
        ADD_FAILURE() << text;
        return QVariantMap();
    };
    auto menu = [&](const char* text) {
        QStringList statuses;
        for (const QVariant& item : rowOf(text).value(QStringLiteral("menu")).toList())
            statuses << item.toMap().value(QStringLiteral("status")).toString();
        return statuses;
    };
    struct Case {
        ActionStatus status;
        QStringList menu;
        QString checkTip;
    };
    const std::vector<Case> cases{
        {ActionStatus::open, {QStringLiteral("done"), QStringLiteral("dismissed")}, QStringLiteral("Marcar como hecha")},
        {ActionStatus::done, {QStringLiteral("dismissed"), QStringLiteral("open")}, QStringLiteral("Reabrir")},
        {ActionStatus::dismissed, {QStringLiteral("done"), QStringLiteral("open")}, QStringLiteral("Reabrir")},
    };
    const QString key = ActionItem::taskKey(QStringLiteral("w3"), QStringLiteral("Línea del acta"));
    for (const Case& c : cases) {
        SCOPED_TRACE(actionStatusText(c.status).toStdString());
        model->tasks().set(c.status, key);
        EXPECT_EQ(menu("Línea del acta"), c.menu);
        EXPECT_EQ(rowOf("Línea del acta").value(QStringLiteral("checkTip")).toString(), c.checkTip);
    }
    EXPECT_FALSE(rowOf("Línea del acta").value(QStringLiteral("canDelete")).toBool());
    EXPECT_TRUE(rowOf("Agregada en la reunión").value(QStringLiteral("canDelete")).toBool());
    EXPECT_TRUE(rowOf("Escrita sin reunión").value(QStringLiteral("canDelete")).toBool());
    EXPECT_TRUE(rowOf("Escrita sin reunión").value(QStringLiteral("source")).toString().startsWith(QStringLiteral("Agregada por ti · ")));

    // A task line cannot be deleted, whatever the caller asks.
    vm->deleteTask(rowOf("Línea del acta").value(QStringLiteral("index")).toInt());
    EXPECT_EQ(vm->items().size(), 3u);
    // The row is looked up again for each deletion, since removing one to-do can shift the index
    // of those after it.
    vm->deleteTask(rowOf("Agregada en la reunión").value(QStringLiteral("index")).toInt());
    vm->deleteTask(rowOf("Escrita sin reunión").value(QStringLiteral("index")).toInt());
    EXPECT_EQ(texts(vm->items()), QStringList{QStringLiteral("Línea del acta")});
    // Gone from the files too, once their writes landed.
    model->flushWrites();
    // The added to-do is kept in its meeting's file and the typed one in the store's own file, so
    // each deletion has to be checked in a different place.
    QFile meetingFile(dataFolder + QStringLiteral("/meetings/w3/meeting.json"));
    ASSERT_TRUE(meetingFile.open(QIODevice::ReadOnly));
    EXPECT_FALSE(meetingFile.readAll().contains("Agregada en la reunión"));
    QFile own(model->tasks().ownURL());
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_FALSE(own.readAll().contains("Escrita sin reunión"));
}

// Marking acts on a whole group but reopening doesn't. Dismissing the head closes both to-dos,
// which then appear as two separate rows, and reopening the first of them leaves the other
// dismissed, so exactly one is open at the end.
TEST_F(TasksViewModelTest, ReopeningFromTheMenuReopensOnlyTheRowsOwnTodo)
{
    for (int i = 0; i < 2; ++i)
        put(QStringLiteral("m%1").arg(i), local(2026, 3, 2, 9 + i),
            QStringLiteral("- [ ] Mandar la propuesta revisada al cliente — Ana\n"));
    start();
    auto vm = open();
    vm->setShowClosed(true);
    QVariantList rows = vm->page().value(QStringLiteral("thisWeekRows")).toList();
    ASSERT_EQ(rows.size(), 1);
    vm->mark(rows[0].toMap().value(QStringLiteral("index")).toInt(), QStringLiteral("dismissed"));
    rows = vm->page().value(QStringLiteral("thisWeekRows")).toList();
    ASSERT_EQ(rows.size(), 2) << "closed ones are never grouped";
    vm->mark(rows[0].toMap().value(QStringLiteral("index")).toInt(), QStringLiteral("open"));
    // From here on this name hides the fixture's open() helper inside the test.
    int open = 0;
    for (const ActionItem& item : vm->items())
        open += model->tasks().status(item) == ActionStatus::open;
    EXPECT_EQ(open, 1);
}

// A line without an owner gets the text "Sin responsable" in its row. The source starts with the
// meeting's title, before the first " · ". With "Mías" on the owner isn't shown.
TEST_F(TasksViewModelTest, OwnersAndTheMeetingLink)
{
    put(QStringLiteral("w3"), local(2026, 3, 3),
        QStringLiteral("- [ ] Sin dueño\n- [ ] Con dueña — Ana\n"));
    start();
    auto vm = open();
    vm->setOnlyMine(false);
    auto rowOf = [&](const char* text) {
        for (const QVariant& row : vm->page().value(QStringLiteral("thisWeekRows")).toList())
            if (row.toMap().value(QStringLiteral("text")).toString() == QString::fromUtf8(text))
                return row.toMap();
        return QVariantMap();
    };
    EXPECT_EQ(rowOf("Sin dueño").value(QStringLiteral("owner")).toString(), QStringLiteral("Sin responsable"));
    EXPECT_EQ(rowOf("Con dueña").value(QStringLiteral("owner")).toString(), QStringLiteral("Ana"));
    EXPECT_EQ(rowOf("Con dueña").value(QStringLiteral("source")).toString().section(QStringLiteral(" · "), 0, 0),
              vm->items().front().meetingTitle);
    vm->setOnlyMine(true);
    EXPECT_FALSE(rowOf("Con dueña").value(QStringLiteral("showOwner")).toBool());

}

// The typed to-do has no meeting, so its date is the moment it was typed. The test clock stands
// still, which allows an exact comparison, and places it in this week. It counts as the user's
// own. A text of spaces is refused and false comes back.
TEST_F(TasksViewModelTest, ATypedTodoArrivesInThisWeekAndABlankOneIsRefused)
{
    start();
    auto vm = open();
    EXPECT_TRUE(vm->page().value(QStringLiteral("empty")).toBool());
    EXPECT_FALSE(vm->addTask(QStringLiteral("   ")));
    EXPECT_TRUE(vm->addTask(QStringLiteral("Llamar al banco")));
    ASSERT_EQ(vm->weeks().thisWeek.size(), 1u);
    EXPECT_TRUE(vm->weeks().thisWeek[0].isMine);
    EXPECT_EQ(vm->weeks().thisWeek[0].meetingDate, clock.now());
}

TEST_F(TasksViewModelTest, OneRecomputePerPublishedChange)
{
    writeThreeWeeks();
    start();
    auto vm = open();
    // This read waits for the opening's derivation to arrive, so neither the count nor the spy
    // created next includes it.
    const int before = vm->recomputeCount();
    QSignalSpy page(vm.get(), &TasksViewModel::pageChanged);
    // The key is read through vm first, with the page settled, and the marking follows. The next
    // read waits for its derivation, so the figures below are final: one recompute and one
    // pageChanged for one change.
    model->tasks().set(ActionStatus::done, vm->items()[0].key);
    EXPECT_EQ(vm->recomputeCount() - before, 1);
    EXPECT_EQ(page.size(), 1);
}

// The model keeps each meeting's to-dos between derivations and derives a meeting again only when
// it has changed. derivedCount() tells how many meetings were derived in total, and each step
// compares the page's list with a full extraction, so reuse can't leave old to-dos behind
// unnoticed.
TEST_F(TasksViewModelTest, AChangeDerivesOnlyTheChangedMeetingsTodosAgain)
{
    writeThreeWeeks();
    start();
    auto vm = open();
    vm->setOnlyMine(false);
    // The baseline after opening. The filter call before it had to wait for the first derivation,
    // which read all the meetings, and changing the filter derives none again.
    const qint64 opened = model->taskItems().derivedCount();
    // Settles before reading the counter, because the worker may still be adding to it.
    const auto derived = [&] {
        vm.settle();
        return model->taskItems().derivedCount() - opened;
    };
    // The reference: the to-dos extracted anew from every meeting in the store, without anything
    // kept from earlier.
    const auto fresh = [&] { return ActionItem::extract(model->store().meetings(), model->userName()); };
    const auto fromMeetings = [&] {
        std::vector<ActionItem> listed = vm->items();
        std::erase_if(listed, [](const ActionItem& item) { return item.meetingID.isEmpty(); });
        return listed;
    };
    // The page sorts its list for display and the extraction doesn't promise the same order, so
    // both sides are ordered by key before they are compared.
    const auto sorted = [](std::vector<ActionItem> items) {
        std::ranges::sort(items, {}, &ActionItem::key);
        return items;
    };

    // Marking a to-do changes no meeting: nothing is derived again.
    model->tasks().set(ActionStatus::done, vm->items()[0].key);
    vm->recompute();
    EXPECT_EQ(derived(), 0);

    // A saved meeting: only its to-dos, and the list shows its new one.
    Meeting edited = *model->store().meeting(QStringLiteral("w3"));
    edited.summary = *edited.summary + QStringLiteral("\n- [ ] Llamar al proveedor — Ana\n");
    model->store().save(edited);
    vm->recompute();
    EXPECT_EQ(derived(), 1);
    EXPECT_EQ(sorted(fromMeetings()), sorted(fresh()));
    EXPECT_TRUE(std::ranges::any_of(vm->items(), [](const ActionItem& item) { return item.text == u"Llamar al proveedor"; }));

    // A removed meeting's to-dos go, and nothing else is derived.
    model->store().remove(QStringLiteral("w1"));
    ASSERT_FALSE(model->store().meeting(QStringLiteral("w1")));
    vm->recompute();
    EXPECT_EQ(derived(), 1);
    EXPECT_EQ(sorted(fromMeetings()), sorted(fresh()));
    EXPECT_TRUE(std::ranges::none_of(vm->items(), [](const ActionItem& item) { return item.meetingID == u"w1"; }));

    // Another language names the owner of an added to-do: everything again.
    AppLanguage::setCurrent(AppLanguage::english);
    vm->recompute();
    // One for the edited w3 and then one for each meeting left. With w1 removed three remain, so
    // the total is 4.
    EXPECT_EQ(derived(), 1 + qint64(model->store().meetings().size()));
    EXPECT_EQ(sorted(fromMeetings()), sorted(fresh()));
    AppLanguage::setCurrent(AppLanguage::spanish);
}

// Each past week has its own block, here those of 23 and 16 February, newest first. This week
// isn't among them. A block keeps a to-do after it is done, while the earlier section drops it, so
// a finished one can still be found in its week.
TEST_F(TasksViewModelTest, AReviewWeekKeepsItsClosedTodosAndIsNewestFirst)
{
    writeThreeWeeks();
    start();
    auto vm = open();
    vm->setOnlyMine(false);
    const QVariantList review = vm->page().value(QStringLiteral("review")).toList();
    ASSERT_EQ(review.size(), 2);
    EXPECT_EQ(review[0].toMap().value(QStringLiteral("start")).toDateTime(), local(2026, 2, 23, 0));
    EXPECT_EQ(review[1].toMap().value(QStringLiteral("start")).toDateTime(), local(2026, 2, 16, 0));
    EXPECT_TRUE(review[0].toMap().value(QStringLiteral("title")).toString().startsWith(QStringLiteral("Semana del ")));
    // Last week's done "Enviar el acta" is in its review block, not in the earlier section.
    const QStringList older = rowTexts(review[1].toMap().value(QStringLiteral("rows")).toList());
    const QString acta = ActionItem::taskKey(QStringLiteral("w1"), QStringLiteral("Enviar el acta"));
    model->tasks().set(ActionStatus::done, acta);
    EXPECT_TRUE(older.contains(QStringLiteral("Enviar el acta")));
    EXPECT_FALSE(rowTexts(vm->page().value(QStringLiteral("earlierRows")).toList()).contains(QStringLiteral("Enviar el acta")));
    const QVariantList rows = vm->page().value(QStringLiteral("review")).toList()[1].toMap().value(QStringLiteral("rows")).toList();
    for (const QVariant& row : rows)
        EXPECT_EQ(row.toMap().value(QStringLiteral("kind")).toString(), QStringLiteral("review"));
}

// Holds back the derivations a test picks on their worker until it lets
// them go, and records where each ran.
class Gate {
public:
    explicit Gate(std::function<bool(quint64 generation)> hold) : m_hold(std::move(hold)) {}
    // Lets go of whatever is still waiting, so an ASSERT that ends a test early doesn't leave a
    // worker blocked at the gate for good.
    ~Gate() { release(); }

    // The function keeps a pointer to this gate, so the gate must outlive the derivations that
    // call it. It runs on the derivation's own thread.
    std::function<void(quint64)> function()
    {
        return [this](quint64 generation) {
            {
                // The lock covers only the note of who came by. It must be gone before the wait
                // below, because release() takes the same mutex: a worker waiting with it locked
                // could never be let go.
                QMutexLocker lock(&m_mutex);
                m_ran.push_back({generation, QThread::currentThread()});
            }
            if (m_hold(generation)) {
                // Announces the arrival first and then waits. In the other order reached() could
                // not see that a derivation is being held.
                m_held.release();
                m_go.acquire();
            }
        };
    }
    // Waits until a held derivation reached the gate.
    bool reached() { return QTest::qWaitFor([&] { return m_held.tryAcquire(); }, 60000); }
    // Hands out 64 permits at once. Those not used stay in the semaphore, so derivations that come
    // to the gate later pass as well: after this call the gate is in effect open.
    void release()
    {
        QMutexLocker lock(&m_mutex);
        m_go.release(64);
    }
    // Returns a copy made under the lock, as a worker may be adding an entry at the same time.
    std::vector<std::pair<quint64, QThread*>> ran()
    {
        QMutexLocker lock(&m_mutex);
        return m_ran;
    }

private:
    std::function<bool(quint64)> m_hold;
    // Arrivals at the gate that reached() hasn't taken yet. m_go below holds the permits to go on.
    QSemaphore m_held;
    QSemaphore m_go;
    QMutex m_mutex;
    std::vector<std::pair<quint64, QThread*>> m_ran;
};

// The first opening reads no meeting's minutes on the main thread: while
// the derivation is held on its worker nothing has been derived, and what
// arrives is every meeting's to-dos as extraction gives them, in both
// languages (the default owner of an added to-do depends on it).
TEST_F(TasksViewModelTest, TheFirstOpeningReadsTheMeetingsTodosOnTheWorker)
{
    writeThreeWeeks();
    for (const AppLanguage::Value language : {AppLanguage::spanish, AppLanguage::english}) {
        SCOPED_TRACE(int(language));
        AppLanguage::setCurrent(language);
        // A new model for each language, so its derived count starts at 0. Otherwise the second
        // round would begin with the first round's figures and kept to-dos.
        model.reset();
        // No name: the added "Pedir factura" takes the language's owner.
        start(QString());

        Gate gate([](quint64) { return true; });
        // Built by hand and not with open(): the gate has to be set before start() to catch the
        // very first derivation, and a read through Settled would wait for a derivation that is
        // being held.
        auto page = std::make_unique<TasksViewModel>();
        page->setDerivationGate(gate.function());
        page->setModel(model.get());
        page->start(QStringLiteral("tasks"), {});
        ASSERT_TRUE(gate.reached());
        EXPECT_EQ(model->taskItems().derivedCount(), 0) << "nothing derived on the main thread";
        gate.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->deriving(); }, 60000));
        // Each meeting was derived exactly once, by the worker.
        EXPECT_EQ(model->taskItems().derivedCount(), qint64(model->store().meetings().size()));

        // "Mías" is on by default, but with no user name it filters nothing, so the page lists
        // every to-do and can be compared with the full extraction. To-dos without a meeting are
        // dropped because the extraction covers only meetings.
        std::vector<ActionItem> listed = page->items();
        std::erase_if(listed, [](const ActionItem& item) { return item.meetingID.isEmpty(); });
        std::vector<ActionItem> expected = ActionItem::extract(model->store().meetings(), model->userName());
        const auto byID = [](const ActionItem& a, const ActionItem& b) { return a.id() < b.id(); };
        std::ranges::sort(listed, byID);
        std::ranges::sort(expected, byID);
        EXPECT_EQ(listed, expected);
        const auto added = std::ranges::find(listed, QStringLiteral("Pedir factura"), &ActionItem::text);
        ASSERT_NE(added, listed.end());
        EXPECT_EQ(added->owner, language == AppLanguage::english ? QStringLiteral("Me") : QStringLiteral("Yo"));
        for (const auto& [generation, thread] : gate.ran())
            EXPECT_NE(thread, QThread::currentThread()) << "generation " << generation;
        // The page goes before its model, which the next round resets first thing.
        page.reset();
    }
    AppLanguage::setCurrent(AppLanguage::spanish);
}

TEST_F(TasksViewModelTest, RowsArriveFromAWorkerAfterTheCallAndAHeldDerivationBlocksNothing)
{
    writeThreeWeeks();
    start();
    auto vm = open();
    vm->setOnlyMine(false);
    // The raw pointer reads the page as it is. Going through vm would wait for the derivation, and
    // with the gate closed that wait could not end.
    TasksViewModel* page = vm.get();
    vm.settle();
    const QString acta = ActionItem::taskKey(QStringLiteral("w3"), QStringLiteral("Escribir el informe"));
    // Tells whether the to-do is still among this week's rows. Closed ones are hidden here, so it
    // leaves the list once a derivation has seen it done.
    const auto shownOpen = [&] {
        return rowTexts(page->page().value(QStringLiteral("thisWeekRows")).toList()).contains(QStringLiteral("Escribir el informe"));
    };
    ASSERT_TRUE(shownOpen());
    const quint64 before = page->shownGeneration();

    // Set only after the page has settled, so the opening's derivations aren't held and the next
    // one is that of the marking.
    Gate gate([](quint64) { return true; });
    page->setDerivationGate(gate.function());
    QSignalSpy derived(page, &TasksViewModel::derived);
    model->tasks().set(ActionStatus::done, acta);
    // The call returned with nothing derived yet: the page is as it was.
    EXPECT_TRUE(page->deriving());
    EXPECT_EQ(page->shownGeneration(), before);
    EXPECT_TRUE(shownOpen());

    // While the derivation is held on its worker the event loop keeps turning.
    ASSERT_TRUE(gate.reached());
    bool turned = false;
    // The timer can fire only if the event loop runs. That it does while the worker is held shows
    // that the page isn't waiting for the worker on this thread.
    QTimer::singleShot(0, page, [&] { turned = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return turned; }, 60000));
    EXPECT_TRUE(page->deriving());
    EXPECT_TRUE(shownOpen());
    EXPECT_EQ(derived.size(), 0);

    gate.release();
    // wait() sees only signals emitted while it runs. So the result must arrive through the event
    // loop here, and not in the moment between the release and this line.
    ASSERT_TRUE(derived.wait(60000));
    EXPECT_FALSE(page->deriving());
    EXPECT_GT(page->shownGeneration(), before);
    EXPECT_FALSE(shownOpen());
    for (const auto& [generation, thread] : gate.ran())
        EXPECT_NE(thread, QThread::currentThread()) << "generation " << generation;
    EXPECT_FALSE(gate.ran().empty());
}

// Holds the derivation of a first marking, makes a second one and expects the newer result to win.
// Generations rise with each derivation, so the page can tell that the held one is out of date
// when it finally ends. The newer one has to run while the older still occupies its thread.
TEST_F(TasksViewModelTest, ANewerChangeSupersedesAnOlderDerivationStillUnderWay)
{
    writeThreeWeeks();
    start();
    auto vm = open();
    vm->setOnlyMine(false);
    TasksViewModel* page = vm.get();
    vm.settle();
    const QString first = ActionItem::taskKey(QStringLiteral("w3"), QStringLiteral("Escribir el informe"));
    const QString second = ActionItem::taskKey(QStringLiteral("w3"), QStringLiteral("Revisar el código"));
    const auto thisWeek = [&] { return rowTexts(page->page().value(QStringLiteral("thisWeekRows")).toList()); };
    ASSERT_TRUE(thisWeek().contains(QStringLiteral("Escribir el informe")));
    ASSERT_TRUE(thisWeek().contains(QStringLiteral("Revisar el código")));

    // Only the first derivation after this point is held back.
    const quint64 held = page->shownGeneration() + 1;
    // Holds by number and not by order of arrival: the second marking's derivation has a higher
    // generation and passes straight through.
    Gate gate([held](quint64 generation) { return generation == held; });
    page->setDerivationGate(gate.function());
    QSignalSpy derived(page, &TasksViewModel::derived);
    model->tasks().set(ActionStatus::done, first);
    // The first derivation must really be under way before the second marking, or the test would
    // not have an old result that arrives late.
    ASSERT_TRUE(gate.reached());

    // A second marking while the first is held: its derivation is shown.
    model->tasks().set(ActionStatus::done, second);
    ASSERT_TRUE(derived.wait(60000));
    EXPECT_GT(page->shownGeneration(), held);
    // False although the older derivation is still held: only the newest one counts as pending.
    EXPECT_FALSE(page->deriving());
    const QStringList newer = thisWeek();
    // Both to-dos are gone, since the second derivation reads the statuses as they are by then and
    // so includes the first marking too.
    EXPECT_FALSE(newer.contains(QStringLiteral("Escribir el informe")));
    EXPECT_FALSE(newer.contains(QStringLiteral("Revisar el código")));

    // The older one, let go, never replaces it.
    const quint64 shown = page->shownGeneration();
    gate.release();
    // Waits until the older derivation has ended on its worker, then turns the event loop so that
    // anything it sent to this thread is delivered. Without both steps the checks below could pass
    // just because the late result had not arrived yet.
    ASSERT_TRUE(backgroundPool().waitForDone(60000));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(derived.size(), 1);
    EXPECT_EQ(page->shownGeneration(), shown);
    EXPECT_EQ(thisWeek(), newer);
}

// A marking shows in two steps. The row's status changes in place at once, at the same index, and
// the view is told through dataChanged. The derivation that follows then moves the row to where
// its new status belongs. The test checks both steps for ticking and for reopening.
TEST_F(TasksViewModelTest, AMarkingShowsOnItsRowAtOnceAndTheDerivationThenMovesIt)
{
    writeThreeWeeks();
    start();
    auto vm = open();
    vm->setOnlyMine(false);
    TasksViewModel* page = vm.get();
    vm.settle();
    const std::vector<TaskListing::Row> rows = page->rows();
    const auto found = std::ranges::find(rows, QStringLiteral("Escribir el informe"),
                                         [](const TaskListing::Row& row) { return row.item.text; });
    ASSERT_NE(found, rows.end());
    // Position in the page's rows, the number toggle() expects.
    const int index = int(found - rows.begin());
    const std::vector<TaskEntries::Entry>& lines = page->entryList().entries();
    // The view's entries are a different list from the rows, so positions differ. An entry's "row"
    // field says which row it shows, and the search goes by that.
    const auto line = std::ranges::find(lines, index, &TaskEntries::Entry::row);
    ASSERT_NE(line, lines.end());
    const QModelIndex at = page->entries()->index(int(line - lines.begin()), 0);
    // Reads the entry anew on each call, so it shows changes made in place. The model index behind
    // it isn't a persistent one and is used only until the derivation below may rearrange the
    // entries.
    const auto shown = [&] { return at.data(TaskEntries::EntryRole).toMap(); };
    ASSERT_EQ(shown().value(QStringLiteral("status")).toString(), QStringLiteral("open"));

    QSignalSpy changed(page->entries(), &QAbstractItemModel::dataChanged);
    page->toggle(index);
    // Before any derivation: the row reads done, and the view was told.
    EXPECT_TRUE(page->deriving());
    EXPECT_EQ(page->rows()[size_t(index)].status, ActionStatus::done);
    EXPECT_EQ(shown().value(QStringLiteral("status")).toString(), QStringLiteral("done"));
    EXPECT_TRUE(shown().value(QStringLiteral("closed")).toBool());
    ASSERT_FALSE(changed.isEmpty());
    // The first argument of dataChanged is the top left index of the changed range, so the view is
    // told about the marked entry's own line.
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), at.row());
    EXPECT_EQ(model->tasks().status(found->item), ActionStatus::done);

    // The derivation moves it out of the open rows; reopened, it comes back.
    vm.settle();
    EXPECT_FALSE(rowTexts(page->page().value(QStringLiteral("thisWeekRows")).toList()).contains(QStringLiteral("Escribir el informe")));
    // The finished to-do is hidden by now. Showing closed ones brings its row back, with the kind
    // "closed", so that it can be reopened.
    page->setShowClosed(true);
    vm.settle();
    // A fresh copy, because the derivations have moved the rows and the index found before the
    // marking no longer applies.
    const std::vector<TaskListing::Row> closed = page->rows();
    const auto again = std::ranges::find(closed, QStringLiteral("Escribir el informe"),
                                         [](const TaskListing::Row& row) { return row.item.text; });
    ASSERT_NE(again, closed.end());
    EXPECT_EQ(again->kind, TaskListing::Row::Kind::closed);
    page->mark(int(again - closed.begin()), QStringLiteral("open"));
    // Still at the same position right after the call: reopening, too, changes the status in place
    // first, and only the derivation moves the row back among the open ones.
    EXPECT_EQ(page->rows()[size_t(again - closed.begin())].status, ActionStatus::open);
    vm.settle();
    EXPECT_TRUE(rowTexts(page->page().value(QStringLiteral("thisWeekRows")).toList()).contains(QStringLiteral("Escribir el informe")));
}

} // namespace

