// The settings window takes the size of the tab on show, growing and
// shrinking with it, without a binding loop on its size limits.
#include "QmlTestSupport.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class Shell : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString settingsContent MEMBER content CONSTANT)
public:
    QString content;
};

} // namespace

// The settings window over a stand-in tab of 560 × 560.
class SettingsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile tab(dir.filePath(QStringLiteral("Tab.qml")));
        ASSERT_TRUE(tab.open(QIODevice::WriteOnly));
        tab.write("import QtQuick\nItem { objectName: \"tab\"; implicitWidth: 560; implicitHeight: 560; function appear() {} "
                  "function disappear() {} }\n");
        tab.close();
        shell.content = QUrl::fromLocalFile(tab.fileName()).toString();
        qml.engine.rootContext()->setContextProperty(QStringLiteral("shell"), &shell);
        QQmlComponent component(&qml.engine, QUrl(QStringLiteral("qrc:/kavu/qml/SettingsWindow.qml")));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
    }

    QTemporaryDir dir;
    Shell shell;
    QmlHarness qml;
    std::unique_ptr<QQuickWindow> window;
};

TEST_F(SettingsWindow, FollowsTheTabsHeightBothWays)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QQuickItem* content = window->findChild<QQuickItem*>(QStringLiteral("tab"));
    ASSERT_TRUE(content);
    // What the screen leaves for the window below its title bar: a taller
    // tab is not followed past it, so the bottom stays in reach and the tab
    // scrolls inside.
    const int room = window->screen()->availableVirtualGeometry().height() - 48;
    EXPECT_EQ(window->size(), QSize(560, std::min(560, room)));

    for (const int height : {room - 60, 420, room + 300, 500}) {
        const int expected = std::min(height, room);
        content->setProperty("implicitHeight", height);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->height() == expected; }, 30000)) << height;
        EXPECT_EQ(window->minimumHeight(), expected);
        EXPECT_EQ(window->maximumHeight(), expected);
    }
    EXPECT_TRUE(qml.warnings.isEmpty()) << qml.warnings.join('\n').toStdString();
}

TEST_F(SettingsWindow, EscapeAndCtrlWCloseIt)
{
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Escape, Qt::NoModifier},
                                                              {Qt::Key_W, Qt::ControlModifier}};
    for (const auto& [key, modifiers] : keys) {
        window->show();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(window->isVisible());
        QTest::keyClick(window.get(), key, modifiers);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 30000)) << int(key);
    }
    EXPECT_TRUE(qml.warnings.isEmpty()) << qml.warnings.join('\n').toStdString();
}

#include "SettingsWindowTest.moc"
