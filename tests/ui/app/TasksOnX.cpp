// The to-do list under a real X server, for what the offscreen platform does
// not exercise: a right click opening a row's menu, a hover tooltip, keyboard
// focus and Return in the entry field.
#include "QmlHarness.h"
#include "TasksFixture.h"

#include "shell/Theme.h"
#include "ui/tasks/TasksQml.h"
#include "ui/tasks/TasksViewModel.h"
#include "ui/tasks/WeekSummaryCardModel.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavu;
using namespace kavu::test;

namespace {

class TasksOnX : public TasksFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X server";
        TasksFixture::SetUp();
        registerTasksQml();
    }
    void TearDown() override
    {
        harness.reset();
        if (QGuiApplication::platformName() == QStringLiteral("xcb"))
            TasksFixture::TearDown();
    }

    TasksViewModel* show()
    {
        harness = std::make_unique<QmlHarness>();
        const bool loaded = harness->loadFixed(QStringLiteral("qrc:/kavu/tasks/TasksView.qml"),
                                               {{QStringLiteral("appModel"), QVariant::fromValue<QObject*>(model.get())}},
                                               QSize(820, 900));
        EXPECT_TRUE(loaded) << harness->warnings().join(u'\n').toStdString();
        if (!loaded)
            return nullptr;
        harness->window()->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(harness->window()));
        auto* vm = qobject_cast<TasksViewModel*>(harness->root()->property("viewModel").value<QObject*>());
        // The rows arrive from a worker.
        EXPECT_TRUE(vm && QTest::qWaitFor([vm] { return !vm->deriving(); }, 60000));
        // So are the week card's figures.
        QQuickItem* card = harness->find(QStringLiteral("weekSummaryCard"));
        auto* figures = card ? qobject_cast<WeekSummaryCardModel*>(card->property("viewModel").value<QObject*>()) : nullptr;
        EXPECT_TRUE(!figures || QTest::qWaitFor([figures] { return !figures->deriving(); }, 60000));
        harness->settle();
        return vm;
    }

    // Waits up to thirty seconds for `test`.
    static bool eventually(const std::function<bool()>& test)
    {
        return QTest::qWaitFor(test, 30000);
    }

    QPoint centre(QQuickItem* item) const
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

    std::unique_ptr<QmlHarness> harness;
};

TEST_F(TasksOnX, ARightClickOpensTheGroupsMenuAndDismissesTheWholeGroup)
{
    for (int i = 0; i < 3; ++i)
        put(QStringLiteral("m%1").arg(i), local(2026, 3, 2, 9 + i),
            QStringLiteral("- [ ] Mandar la propuesta revisada al cliente — Ana\n"));
    start();
    TasksViewModel* vm = show();
    ASSERT_NE(vm, nullptr);
    QQuickItem* row = harness->find(QStringLiteral("taskText"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(harness->window(), Qt::RightButton, Qt::NoModifier, centre(row));
    QQuickItem* dismiss = nullptr;
    ASSERT_TRUE(eventually([&] {
        // The menu's items live in the window's overlay once it opens.
        dismiss = harness->find(QStringLiteral("menu_dismissed"), harness->window()->contentItem());
        return dismiss && dismiss->isVisible() && dismiss->height() > 0;
    }));
    QQuickItem* reopen = harness->find(QStringLiteral("menu_open"), harness->window()->contentItem());
    ASSERT_NE(reopen, nullptr);
    EXPECT_FALSE(reopen->isVisible()) << "an open to-do offers no reopening";
    harness->grab(QStringLiteral("tasks-menu-x11"));
    QTest::mouseClick(harness->window(), Qt::LeftButton, Qt::NoModifier, centre(dismiss));
    ASSERT_TRUE(eventually([&] { return model->tasks().status(vm->items()[0]) == ActionStatus::dismissed; }));
    for (const ActionItem& item : vm->items())
        EXPECT_EQ(model->tasks().status(item), ActionStatus::dismissed);
    EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join(u'\n').toStdString();
}

TEST_F(TasksOnX, HoveringTheCountShowsItsTip)
{
    for (int i = 0; i < 2; ++i)
        put(QStringLiteral("m%1").arg(i), local(2026, 3, 2, 9 + i),
            QStringLiteral("- [ ] Mandar la propuesta revisada al cliente — Ana\n"));
    start();
    ASSERT_NE(show(), nullptr);
    QQuickItem* count = harness->find(QStringLiteral("similarCount"));
    ASSERT_TRUE(count && count->isVisible());
    QTest::mouseMove(harness->window(), centre(count) + QPoint(-5, 0));
    QTest::mouseMove(harness->window(), centre(count));
    EXPECT_TRUE(eventually([&] { return count->property("hovered").toBool(); }));
    EXPECT_TRUE(eventually([&] {
        return QQmlProperty::read(count, QStringLiteral("ToolTip.visible"), qmlContext(count)).toBool();
    }));
    EXPECT_EQ(QQmlProperty::read(count, QStringLiteral("ToolTip.text"), qmlContext(count)).toString(),
              QStringLiteral("Se dijo algo muy parecido en otra reunión. Al marcarla, se marcan todas."));
    harness->grab(QStringLiteral("tasks-tip-x11"));
}

TEST_F(TasksOnX, ClickingTheFieldGivesItFocusAndReturnAdds)
{
    start();
    TasksViewModel* vm = show();
    ASSERT_NE(vm, nullptr);
    QQuickItem* input = harness->find(QStringLiteral("taskInput"));
    ASSERT_NE(input, nullptr);
    QTest::mouseClick(harness->window(), Qt::LeftButton, Qt::NoModifier, centre(input));
    ASSERT_TRUE(eventually([&] { return input->hasActiveFocus(); }));
    for (const char c : std::string("Pagar la luz"))
        QTest::keyClick(harness->window(), c);
    QTest::keyClick(harness->window(), Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return vm->weeks().thisWeek.size() == 1; }));
    EXPECT_EQ(vm->weeks().thisWeek[0].text, QStringLiteral("Pagar la luz"));
    EXPECT_TRUE(input->property("text").toString().isEmpty());
}

} // namespace
