/*
 * Drives the to-do page through a QML harness and checks what a user would see: rows, titles,
 * colours, clicks and typed text. A test usually writes meetings, calls start() to build the model
 * over them, then show() to load the page against that model, and reads items back by object name.
 * Derivations arrive later than the action that causes them, so derived() has to run between a
 * click or key press and the checks on its result. The model and the harness are shared fixture
 * state, and each show() replaces the harness, so items and signal spies have to be fetched again
 * after it.
 */
#include "QmlHarness.h"
#include "TasksQmlFixture.h"
#include "support/ContrastRatio.h"

#include "shell/Theme.h"
#include "ui/tasks/TasksQml.h"
#include "ui/tasks/TasksViewModel.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavu;
using namespace kavu::test;

namespace {

class TasksViewQmlTest : public TasksQmlFixture {
protected:
    void SetUp() override
    {
        TasksQmlFixture::SetUp();
        registerTasksQml();
    }

    // Needs start() to have run, since the page gets the model as a plain QObject pointer. Returns
    // null when the page fails to load or its root has no view model, and otherwise waits for the
    // first derivation, so callers can check rows at once.
    TasksViewModel* show(const QString& kind = QStringLiteral("tasks"), const QString& key = {}, bool dark = false,
                         QSize size = QSize(820, 1000))
    {
        // Set before the harness and the page exist, so the page is built under the wanted scheme
        // from the start.
        QmlHarness::useColorScheme(dark);
        harness = std::make_unique<QmlHarness>();
        const bool loaded = harness->loadFixed(QStringLiteral("qrc:/kavu/tasks/TasksView.qml"),
                                               {{QStringLiteral("appModel"), QVariant::fromValue<QObject*>(model.get())},
                                                {QStringLiteral("kind"), kind},
                                                {QStringLiteral("key"), key}},
                                               size);
        EXPECT_TRUE(loaded) << harness->warnings().join(u'\n').toStdString();
        if (!loaded)
            return nullptr;
        // Wherever the page paints nothing of its own, a grab shows the window's colour, so dark
        // pictures need a dark window behind them.
        if (dark)
            harness->window()->setColor(QColor(30, 30, 30));
        // A missing property gives an invalid QVariant, which converts to a null pointer and
        // passes through the cast as null, so the check below covers that case as well as a wrong
        // type.
        auto* vm = qobject_cast<TasksViewModel*>(harness->root()->property("viewModel").value<QObject*>());
        EXPECT_NE(vm, nullptr);
        if (vm)
            derived(vm);
        return vm;
    }

    // Waits until the page shows its newest derivation, then until the view drew it.
    void derived(TasksViewModel* vm)
    {
        // A timeout is recorded as a failure but does not stop the test: the remaining waits still
        // run, and the caller goes on with whatever the page shows.
        EXPECT_TRUE(QTest::qWaitFor([vm] { return !vm->deriving(); }, 60000)) << "no derivation arrived";
        EXPECT_TRUE(weekCardDerived()) << "no figures arrived";
        harness->settle();
    }

    // Walks the visual tree depth first and lists a parent before its descendants; the starting
    // item itself is not included. Hidden items count too. The order is that of the item tree, not
    // of positions on screen, and first() and last() in the tests rely on it.
    QList<QQuickItem*> all(const QString& name, QQuickItem* under = nullptr) const
    {
        QList<QQuickItem*> found;
        QQuickItem* start = under ? under : harness->root();
        for (QQuickItem* child : start->childItems()) {
            if (child->objectName() == name)
                found << child;
            found << all(name, child);
        }
        return found;
    }

    // isVisible() is also false when an ancestor is hidden, but stays true for a row that is
    // merely scrolled out of sight.
    QList<QQuickItem*> shownRows() const
    {
        QList<QQuickItem*> rows;
        for (QQuickItem* row : all(QStringLiteral("taskRow")))
            if (row->isVisible())
                rows << row;
        return rows;
    }

    // The warnings belong to the current harness, so call this before the next show(), which
    // discards them with the old page.
    void expectNoWarnings() const
    {
        EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join(u'\n').toStdString();
    }

};

TEST_F(TasksViewQmlTest, TheGeneralListInBothSchemesAndLanguages)
{
    writeThreeWeeks();
    start();
    ASSERT_TRUE(model->addTask(QStringLiteral("Comprar café"), std::nullopt));
    // The name labels both the failure trace and the grabbed picture, so it has to be unique among
    // the cases.
    struct Case {
        const char* name;
        bool dark;
        AppLanguage::Value language;
        const char* title;
    };
    const std::vector<Case> cases{
        {"tasks-general-light-es", false, AppLanguage::spanish, "Pendientes"},
        {"tasks-general-dark-es", true, AppLanguage::spanish, "Pendientes"},
        {"tasks-general-light-en", false, AppLanguage::english, "To-dos"},
        {"tasks-general-dark-en", true, AppLanguage::english, "To-dos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Language and translator are in place before show() builds the page; the title check then
        // tells which language it really used.
        AppLanguage::setCurrent(c.language);
        AppLanguage::installTranslator();
        TasksViewModel* vm = show(QStringLiteral("tasks"), {}, c.dark);
        ASSERT_NE(vm, nullptr);
        QQuickItem* title = harness->find(QStringLiteral("tasksTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->property("text").toString(), QString::fromUtf8(c.title));
        EXPECT_TRUE(harness->find(QStringLiteral("newTaskField"))->isVisible());
        EXPECT_FALSE(harness->find(QStringLiteral("emptyTasks"))->isVisible());
        EXPECT_FALSE(harness->find(QStringLiteral("backLink"))->isVisible());
        EXPECT_TRUE(harness->find(QStringLiteral("thisWeekSection"))->isVisible());
        EXPECT_TRUE(harness->find(QStringLiteral("earlierSection"))->isVisible());
        const QImage image = harness->grab(QString::fromUtf8(c.name));
        EXPECT_FALSE(image.isNull());
        expectNoWarnings();
    }
}

TEST_F(TasksViewQmlTest, SeriesProjectAndEmptyLists)
{
    writeThreeWeeks();
    start();
    // The project is registered under its display name and addressed by the key that comes back:
    // the page is opened with "atlas" while its back link reads "#Atlas".
    ASSERT_EQ(model->projects().registerName(QStringLiteral("Atlas")), QStringLiteral("atlas"));
    const QString seriesKey = *MeetingSeries::seriesKey(QStringLiteral("Plan semanal"));

    show(QStringLiteral("seriesTasks"), seriesKey);
    QQuickItem* back = harness->find(QStringLiteral("backLink"));
    ASSERT_TRUE(back && back->isVisible());
    EXPECT_FALSE(harness->find(QStringLiteral("newTaskField"))->isVisible());
    EXPECT_TRUE(harness->find(QStringLiteral("seriesButton"))->isVisible());
    // The string form of SIGNAL is needed because a signal declared in QML has no C++ member to
    // point to. The spy is tied to this page's root, so the project page below gets its own.
    QSignalSpy series(harness->root(), SIGNAL(openSeries(QString)));
    harness->click(back);
    ASSERT_EQ(series.size(), 1);
    EXPECT_EQ(series[0][0].toString(), seriesKey);
    harness->grab(QStringLiteral("tasks-series"));
    expectNoWarnings();

    show(QStringLiteral("projectTasks"), QStringLiteral("atlas"));
    back = harness->find(QStringLiteral("backLink"));
    ASSERT_TRUE(back && back->isVisible());
    EXPECT_EQ(back->property("title").toString(), QStringLiteral("#Atlas"));
    EXPECT_TRUE(harness->find(QStringLiteral("projectPicker"))->isVisible());
    QSignalSpy project(harness->root(), SIGNAL(openProject(QString)));
    harness->click(back);
    ASSERT_EQ(project.size(), 1);
    EXPECT_EQ(project[0][0].toString(), QStringLiteral("atlas"));
    harness->grab(QStringLiteral("tasks-project"));
    expectNoWarnings();

    // The model goes before its meetings folder is deleted, and start() then builds a new one with
    // no meetings and no user name. That gives the empty list, the name hint and the disabled
    // "mine" button in one page.
    model.reset();
    QDir(dataFolder + QStringLiteral("/meetings")).removeRecursively();
    start(QString());
    show();
    EXPECT_TRUE(harness->find(QStringLiteral("emptyTasks"))->isVisible());
    EXPECT_TRUE(harness->find(QStringLiteral("nameHint"))->isVisible());
    EXPECT_FALSE(harness->find(QStringLiteral("mineButton"))->isEnabled());
    harness->grab(QStringLiteral("tasks-empty"));
    expectNoWarnings();
}

// Without a user name the "Mías"/"Todas" picker is disabled, yet its two
// words still say what the list can show: they read at 4.5:1 on the
// segments as drawn, in both schemes, with and without a name.
TEST_F(TasksViewQmlTest, ThePickersWordsReadInBothSchemesEvenWhenItIsOff)
{
    // Written once for both rounds: only the model is rebuilt when the user name changes.
    writeThreeWeeks();
    for (const QString& name : {QString(), QStringLiteral("Ana")}) {
        model.reset();
        start(name);
        for (const TextScheme& scheme : textSchemes()) {
            SCOPED_TRACE(std::string(scheme.name) + (name.isEmpty() ? " without a name" : " with a name"));
            ASSERT_NE(show(QStringLiteral("tasks"), {}, scheme.dark), nullptr);
            const QImage image = harness->grab(QStringLiteral("tasks-picker-%1%2")
                                                   .arg(QString::fromLatin1(scheme.name), name.isEmpty() ? QStringLiteral("-off") : QString()));
            // The grab is in device pixels while item positions are in logical units, so positions
            // are scaled first: at a ratio of 2, point (100, 20) is read at pixel (200, 40).
            const qreal ratio = harness->window()->devicePixelRatio();
            for (const char* objectName : {"mineButton", "allButton"}) {
                SCOPED_TRACE(objectName);
                QQuickItem* button = harness->find(QString::fromLatin1(objectName));
                ASSERT_NE(button, nullptr);
                EXPECT_EQ(button->isEnabled(), !name.isEmpty());
                auto* label = button->property("contentItem").value<QQuickItem*>();
                ASSERT_NE(label, nullptr);
                const QColor text = label->property("color").value<QColor>();
                // The segment's own fill, beside its word.
                const QPointF inside = button->mapToScene(QPointF(4, button->height() / 2));
                const QColor fill = image.pixelColor((inside * ratio).toPoint());
                // The word's colour may be translucent, so it is blended over the fill before
                // measuring. Black at half opacity on white ends up mid grey, at about 4:1, and
                // would fail, although opaque black reaches 21:1.
                const QColor shown = over(text, text.alphaF(), fill);
                EXPECT_GE(contrast(shown, fill), 4.5) << text.name(QColor::HexArgb).toStdString() << " on "
                                                      << fill.name().toStdString();
            }
            expectNoWarnings();
        }
    }
}

TEST_F(TasksViewQmlTest, TickingAGroupRowAndOpeningItsSimilarOnes)
{
    // The same to-do in three meetings, at 9, 10 and 11 o'clock, folds into one row; the other two
    // make the "+2" checked below.
    for (int i = 0; i < 3; ++i)
        put(QStringLiteral("m%1").arg(i), local(2026, 3, 2, 9 + i),
            QStringLiteral("- [ ] Mandar la propuesta revisada al cliente — Ana\n"));
    start();
    TasksViewModel* vm = show();
    ASSERT_NE(vm, nullptr);
    ASSERT_EQ(shownRows().size(), 1);
    QQuickItem* count = harness->find(QStringLiteral("similarCount"));
    ASSERT_TRUE(count && count->isVisible());
    // The expected text is Spanish, so this holds only while the application language is Spanish.
    EXPECT_EQ(count->property("text").toString(), QStringLiteral("+2 parecidas"));
    harness->click(count);
    derived(vm);
    ASSERT_EQ(shownRows().size(), 3);
    EXPECT_TRUE(all(QStringLiteral("notSameButton")).last()->isVisible());
    // Each caption part starts after all that the one before it draws: the
    // "·" before the count and before "No es la misma" stays in view.
    for (QQuickItem* row : shownRows()) {
        // Only visible parts are compared, in child order, which has to be their order from left
        // to right for the check against the previous part to mean anything.
        QList<QQuickItem*> parts;
        for (QQuickItem* part : harness->find(QStringLiteral("caption"), row)->childItems())
            if (part->isVisible())
                parts << part;
        ASSERT_EQ(parts.size(), 3);
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QQuickItem* before = parts[i - 1];
            qreal end = before->x() + before->width();
            // A part may draw wider than its own box, so the further of the two ends counts. With
            // x 50 and width 40 the box ends at 90, but content at offset 0 with children 60 wide
            // reaches 110, and the next part must start there or later.
            if (auto* content = before->property("contentItem").value<QQuickItem*>())
                end = std::max(end, before->x() + content->x() + content->childrenRect().width());
            EXPECT_GE(parts[i]->x(), end) << "part " << i;
        }
    }
    harness->grab(QStringLiteral("tasks-group-open"));

    // Cleared so that the count below covers the tick alone: one click on the group's first row
    // closes all three to-dos and sends one event for each.
    telemetry.events.clear();
    harness->click(harness->find(QStringLiteral("checkbox"), shownRows().first()));
    derived(vm);
    EXPECT_EQ(telemetry.events.size(), 3u);
    for (const ActionItem& item : vm->items())
        EXPECT_EQ(model->tasks().status(item), ActionStatus::done);
    EXPECT_TRUE(harness->find(QStringLiteral("allDone"))->isVisible());

    // Shown again, struck through.
    harness->click(harness->find(QStringLiteral("showClosedToggle")));
    derived(vm);
    // Fetched again after the toggle, because ticking and toggling both change which rows the list
    // holds.
    const QList<QQuickItem*> rows = shownRows();
    ASSERT_EQ(rows.size(), 3);
    QQuickItem* text = harness->find(QStringLiteral("taskText"), rows.first());
    EXPECT_TRUE(text->property("font").value<QFont>().strikeOut());
    harness->grab(QStringLiteral("tasks-closed-shown"));
    expectNoWarnings();
}

// The meetings start ten minutes apart from 08:00, so the last, 59 steps on, begins at 17:50 of
// the same day and all of them fall in a single week. Each number fills both of its places in a
// line, as in "Lote7 alfa7", which keeps the words unique.
TEST_F(TasksViewQmlTest, ALongListMakesRowsOnlyForWhatIsInSight)
{
    // Sixty meetings of last week, each with two to-dos that share no word
    // with any other, so none are grouped.
    for (int i = 0; i < 60; ++i)
        put(QStringLiteral("long%1").arg(i), local(2026, 2, 23, 8).addSecs(i * 600),
            QStringLiteral("- [ ] Lote%1 alfa%1 — Ana\n- [ ] Informe%1 beta%1 — Ana\n").arg(i));
    start();
    TasksViewModel* vm = show();
    ASSERT_NE(vm, nullptr);
    ASSERT_EQ(vm->page().value(QStringLiteral("earlierRows")).toList().size(), 120);
    // Counts every row the list has created, hidden ones included, so it measures creation rather
    // than visibility. Of the 120 rows in the model, fewer than half may exist.
    const qsizetype made = all(QStringLiteral("taskRow")).size();
    EXPECT_GT(made, 0);
    EXPECT_LT(made, 60) << "rows out of sight were made";

    // A review week's rows appear when it is opened and go when it is closed.
    QQuickItem* list = harness->find(QStringLiteral("tasksList"));
    ASSERT_NE(list, nullptr);
    // A header the list has made may lie in its cache, outside what it shows:
    // only one whose middle is inside the list can be clicked.
    const auto shownWeek = [&]() -> QQuickItem* {
        for (QQuickItem* header : all(QStringLiteral("reviewWeekHeader"))) {
            const QPointF middle = header->mapToItem(list, QPointF(header->width() / 2, header->height() / 2));
            if (header->isVisible() && list->contains(middle))
                return header;
        }
        return nullptr;
    };
    // Rows of unknown height are measured as they are made: the end moves
    // until the last ones are, so the list is sent there until it stays.
    QQuickItem* week = nullptr;
    // The condition does the scrolling as well as the test, once per poll. It assigns the header
    // afresh each time, since a header found in an earlier pass may no longer be the one in view.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        harness->settle();
        return (week = shownWeek()) != nullptr;
    }, 30000));
    // Taken while the week is closed: opening it must add exactly its 120 rows, and closing it
    // must bring the count back to this value.
    const qsizetype entries = vm->entryList().rowCount();
    harness->click(week);
    derived(vm);
    EXPECT_EQ(vm->entryList().rowCount(), entries + 120);
    // The week's heading is the last line before its rows.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // With the week closed its heading was the last entry, at index entries - 1, so its rows
        // now run from index entries to entries + 119. Scrolling the heading to the top makes it
        // clickable again. The mode is passed as a plain int because the call goes by name.
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, int(entries) - 1), Q_ARG(int, 0 /* Beginning */));
        harness->settle();
        return (week = shownWeek()) != nullptr;
    }, 30000));
    harness->click(week);
    derived(vm);
    EXPECT_EQ(vm->entryList().rowCount(), entries);
    expectNoWarnings();
}

// The week's figures come from a worker after the rows: the card they show
// grows the list's header, which must not push the page's title out of sight.
TEST_F(TasksViewQmlTest, TheTitleStaysInSightWhenTheWeekCardArrivesLate)
{
    // Only earlier weeks, and nothing owed: no card at first.
    put(QStringLiteral("old"), local(2026, 2, 17), QStringLiteral("## Tareas\n- [ ] Revisar el presupuesto — Ana\n"));
    start();
    // Short enough that the rows below can be scrolled.
    TasksViewModel* vm = show(QStringLiteral("tasks"), {}, false, QSize(700, 300));
    ASSERT_NE(vm, nullptr);
    QQuickItem* list = harness->find(QStringLiteral("tasksList"));
    QQuickItem* title = harness->find(QStringLiteral("tasksTitle"));
    QQuickItem* slot = harness->find(QStringLiteral("weekCardSlot"));
    ASSERT_TRUE(list && title && slot);
    ASSERT_FALSE(slot->isVisible());
    // Measured against the list's own box, so a negative value means the title has moved above the
    // visible top.
    const auto titleTop = [&] { return title->mapToItem(list, QPointF(0, 0)).y(); };
    const double before = titleTop();
    EXPECT_GE(before, 0);

    Meeting m;
    m.id = QStringLiteral("today");
    m.title = QStringLiteral("Llamada de hoy");
    m.appName = QStringLiteral("Zoom");
    m.startedAt = clock.now().addSecs(-3600);
    m.endedAt = m.startedAt.addSecs(1800);
    m.status = MeetingStatus::done;
    m.summary = QStringLiteral("## Tareas\n- [ ] Escribir el informe — Ana\n");
    // Saved through the running model's store while the page is already up, unlike the meeting
    // written before start(). It began an hour ago and lasted thirty minutes, so it counts as
    // finished today and gives the card something to show.
    model->store().save(m);
    // Waits for the card itself first: right after the save the view model may not have begun
    // deriving, and derived() alone could return on the old state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return slot->isVisible(); }, 60000)) << "the card never came";
    derived(vm);
    EXPECT_NEAR(titleTop(), before, 1.0) << "the header grew over the title";
    expectNoWarnings();
}

TEST_F(TasksViewQmlTest, ReturnInTheFieldAddsAndClearsIt)
{
    start();
    TasksViewModel* vm = show();
    ASSERT_NE(vm, nullptr);
    QQuickItem* input = harness->find(QStringLiteral("taskInput"));
    ASSERT_NE(input, nullptr);
    // Key events are sent to the window, which hands them to the item with active focus, so the
    // field must hold it before typing starts.
    input->forceActiveFocus();
    for (const char c : std::string("Llamar al banco"))
        QTest::keyClick(harness->window(), c);
    QTest::keyClick(harness->window(), Qt::Key_Return);
    derived(vm);
    // No meetings were written for this test, so the typed to-do is the only entry.
    ASSERT_EQ(vm->weeks().thisWeek.size(), 1u);
    EXPECT_EQ(vm->weeks().thisWeek[0].text, QStringLiteral("Llamar al banco"));
    EXPECT_TRUE(input->property("text").toString().isEmpty());
    EXPECT_EQ(shownRows().size(), 1);
    expectNoWarnings();
}

TEST_F(TasksViewQmlTest, TheBackLinkStaysOnOneLineWithTheWholeTitleInItsTip)
{
    start();
    const QString title = QStringLiteral("Revisión trimestral del presupuesto de marketing con todas las agencias externas y el equipo de ventas");
    harness = std::make_unique<QmlHarness>();
    // Loads the link alone at a width of 300 instead of through show(), as it has no view model to
    // wait for.
    ASSERT_TRUE(harness->load(QStringLiteral("qrc:/kavu/tasks/BackLink.qml"), {{QStringLiteral("title"), title}}, 300))
        << harness->warnings().join(u'\n').toStdString();
    QQuickItem* link = harness->root();
    QQuickItem* label = harness->find(QStringLiteral("backLinkTitle"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->property("lineCount").toInt(), 1);
    // Together with the line count this shows that the title was cut to fit, rather than wrapped
    // or left to overflow.
    EXPECT_TRUE(label->property("truncated").toBool());
    EXPECT_LE(link->width(), 300);
    // The tip's text carries "Volver a " and the whole title, as plain text.
    QObject* tip = link->findChild<QObject*>(QStringLiteral("backLinkTip"));
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->property("text").toString(), QStringLiteral("Volver a ") + title);
    harness->grab(QStringLiteral("back-link-long"));
    expectNoWarnings();
}

} // namespace
