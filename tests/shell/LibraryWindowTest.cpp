// The library window's frame: its quit command and close button, with and
// without a tray host (with one they only hide, without one they end Kavu,
// asking first while a recording or a summary is under way), and its File
// menu.
#include "FakeShellModel.h"
#include "QmlTestSupport.h"

#include "foundation/Settings.h"
#include "shell/AppDelegate.h"
#include "shell/KavuCommands.h"
#include "shell/LibraryQuit.h"
#include "shell/LibraryWindow.h"
#include "shell/PermissionsBannerViewModel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kavu;

namespace {

class Shell : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString libraryContent MEMBER content CONSTANT)
public:
    QString content;
    Q_INVOKABLE void openWindow(const QString&) {}
};

class Quit : public ::testing::Test {
protected:
    void SetUp() override { AppDelegate::allowsQuit = false; }
    void TearDown() override { AppDelegate::allowsQuit = false; }

    LibraryQuit::Actions actions()
    {
        return {[this] { return trayHost; }, [this] { ++requests; }, [this] { ++terminations; }};
    }
    void busy(bool on)
    {
        model.recording = on ? std::optional<QString>(QStringLiteral("r1")) : std::nullopt;
        model.update();
    }

    FakeShellModel model;
    bool trayHost = false;
    int requests = 0;
    int terminations = 0;
};

} // namespace

TEST_F(Quit, CommandAndCloseWithAndWithoutATrayHost)
{
    struct Case {
        const char* name;
        bool trayHost;
        bool busy;
        bool viaClose;
        bool closes;      // the close button's answer
        int alerts;
        int requests;     // handed to the delegate, which hides
        int terminations; // before any answer
    };
    const Case cases[] = {
        {"tray, command", true, false, false, false, 0, 1, 0},
        {"tray, command while recording", true, true, false, false, 0, 1, 0},
        {"tray, close", true, false, true, true, 0, 0, 0},
        {"tray, close while recording", true, true, true, true, 0, 0, 0},
        {"no tray, command", false, false, false, false, 0, 0, 1},
        {"no tray, command while recording", false, true, false, false, 1, 0, 0},
        {"no tray, close", false, false, true, false, 0, 0, 1},
        {"no tray, close while recording", false, true, true, false, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        trayHost = c.trayHost;
        requests = terminations = 0;
        busy(c.busy);
        LibraryQuit quit(model, actions());
        QSignalSpy alerts(&quit, &LibraryQuit::alertRequested);
        if (c.viaClose)
            EXPECT_EQ(quit.mayClose(), c.closes) << c.name;
        else
            quit.quit();
        EXPECT_EQ(alerts.size(), c.alerts) << c.name;
        EXPECT_EQ(requests, c.requests) << c.name;
        EXPECT_EQ(terminations, c.terminations) << c.name;
        EXPECT_EQ(AppDelegate::allowsQuit, c.terminations > 0) << c.name;
        if (!c.alerts)
            continue;
        quit.answerAlert(false); // "Seguir en Kavu"
        EXPECT_EQ(terminations, 0) << c.name;
        EXPECT_FALSE(AppDelegate::allowsQuit) << c.name;
        quit.answerAlert(true); // "Salir de todos modos"
        EXPECT_EQ(terminations, 1) << c.name;
        EXPECT_TRUE(AppDelegate::allowsQuit) << c.name;
    }
}

TEST_F(Quit, AQuitUnderWayClosesTheWindowUnasked)
{
    busy(true);
    LibraryQuit quit(model, actions());
    QSignalSpy alerts(&quit, &LibraryQuit::alertRequested);
    // SIGTERM or a log-out while recording without a tray host.
    quit.ending();
    EXPECT_TRUE(quit.mayClose());
    // The updater's relaunch, once it allowed the quit.
    LibraryQuit relaunch(model, actions());
    AppDelegate::allowsQuit = true;
    EXPECT_TRUE(relaunch.mayClose());
    EXPECT_EQ(alerts.size(), 0);
    EXPECT_EQ(terminations, 0);
}

// The real window over a stand-in for the library view.
class LibraryWindowTest : public Quit {
protected:
    void SetUp() override
    {
        Quit::SetUp();
        ASSERT_TRUE(dir.isValid());
        QFile view(dir.filePath(QStringLiteral("Library.qml")));
        ASSERT_TRUE(view.open(QIODevice::WriteOnly));
        view.write("import QtQuick\nItem { property var appModel; property var bannerModel; property var updates; "
                   "property var account; property QtObject viewModel: QtObject { function appear() {} } }\n");
        view.close();
        shell.content = QUrl::fromLocalFile(view.fileName()).toString();
        QQmlContext* context = qml.engine.rootContext();
        context->setContextProperty(QStringLiteral("shell"), &shell);
        context->setContextProperty(QStringLiteral("libraryQuit"), &quit);
        context->setContextProperty(QStringLiteral("commands"), &commands);
        context->setContextProperty(QStringLiteral("libraryBanner"), &banner);
        context->setContextProperty(QStringLiteral("libraryRouting"), &LibraryWindow::shared());
        for (const char* unused : {"appModel", "updates", "account"})
            context->setContextProperty(QString::fromLatin1(unused), nullptr);
        QQmlComponent component(&qml.engine, QUrl(QStringLiteral("qrc:/kavu/qml/LibraryWindow.qml")));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("settings.json"))};
    Shell shell;
    LibraryQuit quit{model, actions()};
    KavuCommands commands{model, [] {}};
    PermissionsBannerViewModel banner{model, settings, false, {}};
    QmlHarness qml;
    std::unique_ptr<QQuickWindow> window;
};

// The real window: its close button and Ctrl+Q go through the quit, and the
// alert shows over the library.
TEST_F(LibraryWindowTest, AsksBeforeQuittingWhileRecording)
{
    QObject* alert = window->findChild<QObject*>(QStringLiteral("quitAlert"));
    ASSERT_TRUE(alert);

    // Without a tray host, while recording: the window stays and asks.
    busy(true);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert->property("visible").toBool(); }, 30000));
    QDir().mkpath(QStringLiteral(KAVU_SHOTS_DIR));
    window->grabWindow().save(QStringLiteral(KAVU_SHOTS_DIR "/library-quit-alert.png"));
    QMetaObject::invokeMethod(alert->findChild<QObject*>(QStringLiteral("stay")), "clicked");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alert->property("visible").toBool(); }, 30000));
    EXPECT_EQ(terminations, 0);
    EXPECT_TRUE(window->isVisible());

    // Ctrl+Q asks the same, and "Salir de todos modos" ends Kavu.
    QObject* command = window->findChild<QObject*>(QStringLiteral("quitCommand"));
    ASSERT_TRUE(command);
    QMetaObject::invokeMethod(command, "trigger");
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert->property("visible").toBool(); }, 30000));
    QMetaObject::invokeMethod(alert->findChild<QObject*>(QStringLiteral("quitAnyway")), "clicked");
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(AppDelegate::allowsQuit);
    // The quit's own close of every window goes through.
    EXPECT_TRUE(window->close());

    // With a tray host the window closes as before and nothing asks.
    AppDelegate::allowsQuit = false;
    trayHost = true;
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(alert->property("visible").toBool());
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(qml.warnings.isEmpty()) << qml.warnings.join('\n').toStdString();
}

// The File menu's entries leave room between the menu's edge and their text.
TEST_F(LibraryWindowTest, FileMenuLeavesRoomBeforeItsText)
{
    QObject* menu = window->findChild<QObject*>(QStringLiteral("fileMenu"));
    ASSERT_TRUE(menu);
    QMetaObject::invokeMethod(menu, "open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 30000));
    const int count = menu->property("count").toInt();
    int entries = 0;
    for (int i = 0; i < count; ++i) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
        ASSERT_TRUE(item);
        if (item->property("text").toString().isEmpty())
            continue; // a separator
        ++entries;
        auto* text = item->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(text);
        EXPECT_GE(text->x(), 12) << item->property("text").toString().toStdString();
        EXPECT_LE(text->x() + text->width(), item->width() - 12) << item->property("text").toString().toStdString();
        // The title keeps its distance from the shortcut.
        EXPECT_GE(text->width(), text->implicitWidth()) << item->property("text").toString().toStdString();
    }
    EXPECT_EQ(entries, 4);
    QDir().mkpath(QStringLiteral(KAVU_SHOTS_DIR));
    window->grabWindow().save(QStringLiteral(KAVU_SHOTS_DIR "/library-file-menu.png"));
    EXPECT_TRUE(qml.warnings.isEmpty()) << qml.warnings.join('\n').toStdString();
}

// The bar's title looks chosen only while its menu is open: a click opens
// the menu, a second click closes it, and the title, still current for the
// keyboard, no longer looks like a menu that is open.
TEST_F(LibraryWindowTest, TheMenuTitleLooksOpenOnlyWhileItsMenuIs)
{
    QObject* menu = window->findChild<QObject*>(QStringLiteral("fileMenu"));
    QQuickItem* title = nullptr;
    for (QQuickItem* item : window->findChildren<QQuickItem*>())
        if (item->inherits("QQuickMenuBarItem") && item->isVisible())
            title = item;
    ASSERT_TRUE(menu && title);
    const QPoint centre = title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint();
    // The title's own fill, beside its word.
    const auto fill = [&] {
        const QImage image = window->grabWindow();
        const QPointF corner = title->mapToScene(QPointF(2, 2)) * window->devicePixelRatio();
        return image.pixelColor(corner.toPoint());
    };

    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 30000));
    const QColor open = fill();
    EXPECT_NE(open, window->color()) << "the open menu's title is not drawn as chosen";

    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, 30000));
    EXPECT_NE(fill().name(), open.name()) << "the closed menu's title still looks open";
    QDir().mkpath(QStringLiteral(KAVU_SHOTS_DIR));
    window->grabWindow().save(QStringLiteral(KAVU_SHOTS_DIR "/library-menu-closed.png"));

    // It opens again on the next click.
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 30000));
    EXPECT_EQ(fill(), open);
    EXPECT_TRUE(qml.warnings.isEmpty()) << qml.warnings.join('\n').toStdString();
}

#include "LibraryWindowTest.moc"
