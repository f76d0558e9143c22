// The tray window: its status table, the download row, the error notice and
// its close button, the record button, the quit alert and both answers; and
// the commands' shortcuts. QML loads under offscreen with no warning, and the
// states are grabbed into build/shots for inspection.
#include "FakeShellModel.h"
#include "QmlTestSupport.h"

#include "foundation/Settings.h"
#include "shell/AppDelegate.h"
#include "shell/KavuCommands.h"
#include "shell/LibraryWindow.h"
#include "shell/MenuBarViewModel.h"
#include "shell/PermissionsBannerViewModel.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kavu;

namespace {

class Tray : public ::testing::Test {
protected:
    void SetUp() override { AppDelegate::allowsQuit = false; }
    void TearDown() override { AppDelegate::allowsQuit = false; }

    MenuBarViewModel::Actions actions()
    {
        return {[this] { ++libraryOpens; }, [this] { ++settingsOpens; }, [this] { ++terminations; }};
    }

    FakeShellModel model;
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("settings.json"))};
    int libraryOpens = 0;
    int settingsOpens = 0;
    int terminations = 0;
};

QQuickItem* child(QQuickItem* root, const char* name)
{
    return root->findChild<QQuickItem*>(QString::fromLatin1(name));
}

} // namespace

TEST_F(Tray, StatusLine)
{
    MenuBarViewModel view(model, actions());
    const QDateTime start = QDateTime::fromString(QStringLiteral("2026-12-13T10:00:00Z"), Qt::ISODate);
    struct Case {
        const char* name;
        std::optional<QString> recording;
        std::optional<QDateTime> startedAt;
        std::optional<QString> meeting;
        QString kind;
        QString title;
        QString symbol;
        std::optional<QString> step = {};
        std::optional<QString> modelError = {};
        QString detail = {};
    };
    const QString noConnection = QStringLiteral("No hay conexión a internet o no se encuentra el servidor.");
    const Case cases[] = {
        {"recording alone", "r1", start, std::nullopt, "recording", "Grabando", ""},
        {"recording a call", "r1", start, "Zoom", "recording", "Grabando Zoom", ""},
        {"started time not yet set, call", "r1", std::nullopt, "Zoom", "detected", "Reunión detectada: Zoom", "person.2.wave.2"},
        {"started time not yet set", "r1", std::nullopt, std::nullopt, "waiting", "Esperando una reunión…", "waveform"},
        {"call detected", std::nullopt, std::nullopt, "Teams", "detected", "Reunión detectada: Teams", "person.2.wave.2"},
        {"waiting", std::nullopt, std::nullopt, std::nullopt, "waiting", "Esperando una reunión…", "waveform"},
        // A meeting in work: its page's progress line, not "waiting".
        {"processing", std::nullopt, std::nullopt, std::nullopt, "processing", "Transcribiendo tu voz…", "waveform",
         "Transcribiendo tu voz…"},
        {"recording beats processing", "r1", start, std::nullopt, "recording", "Grabando", "", "Transcribiendo tu voz…"},
        // Nothing can be transcribed, and the reason says what to fix.
        {"model missing", std::nullopt, std::nullopt, std::nullopt, "noModel", "Falta el modelo de transcripción",
         "exclamationmark.triangle.fill", std::nullopt, noConnection, noConnection},
        {"processing beats a missing model", std::nullopt, std::nullopt, std::nullopt, "processing", "En cola",
         "waveform", "En cola", noConnection},
        {"call beats a missing model", std::nullopt, std::nullopt, "Zoom", "detected", "Reunión detectada: Zoom",
         "person.2.wave.2", std::nullopt, noConnection},
    };
    for (const Case& c : cases) {
        model.recording = c.recording;
        model.startedAt = c.startedAt;
        model.meeting = c.meeting;
        model.step = c.step;
        model.modelError = c.modelError;
        EXPECT_EQ(view.statusKind(), c.kind) << c.name;
        EXPECT_EQ(view.statusTitle(), c.title) << c.name;
        EXPECT_EQ(view.statusSymbol(), c.symbol) << c.name;
        EXPECT_EQ(view.statusDetail(), c.detail) << c.name;
        EXPECT_EQ(view.recordButtonTitle(), c.recording ? QStringLiteral("Detener y resumir") : QStringLiteral("Grabar ahora")) << c.name;
    }
    // The recording page's count: minutes and seconds, hours once there are some.
    EXPECT_EQ(MenuBarViewModel::elapsedText(start, start.addSecs(54)), QStringLiteral("00:54"));
    EXPECT_EQ(MenuBarViewModel::elapsedText(start, start.addSecs(3725)), QStringLiteral("1:02:05"));
    EXPECT_EQ(MenuBarViewModel::elapsedText(start, start.addSecs(-5)), QStringLiteral("00:00"));
}

TEST_F(Tray, RecordButtonStartsManuallyAndStops)
{
    MenuBarViewModel view(model, actions());
    view.recordOrStop();
    view.recordOrStop(); // a second press while starting: the model ignores it
    EXPECT_EQ(model.starts, (QStringList{QStringLiteral("Grabación manual/manual"), QStringLiteral("Grabación manual/manual")}));
    model.recording = QStringLiteral("r1");
    view.recordOrStop();
    EXPECT_EQ(model.stops, 1);
}

TEST_F(Tray, QuitWhileIdleAndBusy)
{
    struct Case { const char* name; bool recording; bool starting; bool processing; bool busy; };
    const Case cases[] = {
        {"idle", false, false, false, false},
        {"recording", true, false, false, true},
        {"starting", false, true, false, true},
        {"processing", false, false, true, true},
    };
    for (const Case& c : cases) {
        AppDelegate::allowsQuit = false;
        terminations = 0;
        model.recording = c.recording ? std::optional<QString>(QStringLiteral("r1")) : std::nullopt;
        model.starting = c.starting;
        model.processing = c.processing;
        MenuBarViewModel view(model, actions());
        QSignalSpy alerts(&view, &MenuBarViewModel::quitAlertRequested);
        view.quit();
        if (!c.busy) {
            EXPECT_EQ(alerts.size(), 0) << c.name;
            EXPECT_EQ(terminations, 1) << c.name;
            EXPECT_TRUE(AppDelegate::allowsQuit) << c.name;
            continue;
        }
        EXPECT_EQ(alerts.size(), 1) << c.name;
        EXPECT_EQ(terminations, 0) << c.name;
        view.answerQuitAlert(false); // "Seguir en Kavu"
        EXPECT_EQ(terminations, 0) << c.name;
        EXPECT_FALSE(AppDelegate::allowsQuit) << c.name;
        view.answerQuitAlert(true); // "Salir de todos modos"
        EXPECT_EQ(terminations, 1) << c.name;
        EXPECT_TRUE(AppDelegate::allowsQuit) << c.name;
    }
}

TEST_F(Tray, WindowStatesOnScreen)
{
    model.microphone = Access::authorized;
    model.heard = true;
    MenuBarViewModel view(model, actions());
    PermissionsBannerViewModel banner(model, settings, true, {});
    QmlHarness qml;
    qml.engine.rootContext()->setContextProperty(QStringLiteral("trayModel"), &view);
    qml.engine.rootContext()->setContextProperty(QStringLiteral("trayBanner"), &banner);
    QQuickItem* root = qml.load(R"(
        import QtQuick
        import Kavu
        MenuBarView { viewModel: trayModel; bannerModel: trayBanner }
    )");
    ASSERT_TRUE(root);
    qml.window->resize(300, int(root->height()) + 40);
    QQuickItem* download = child(root, "download");
    QQuickItem* error = child(root, "error");
    ASSERT_TRUE(download && error);

    // Idle: no download row, no error notice.
    EXPECT_FALSE(download->isVisible());
    EXPECT_FALSE(error->isVisible());
    qml.save(QStringLiteral("tray-idle"));

    model.meeting = QStringLiteral("Zoom");
    model.update();
    qml.save(QStringLiteral("tray-call-detected"));

    model.recording = QStringLiteral("r1");
    model.startedAt = QDateTime::currentDateTimeUtc().addSecs(-75);
    model.update();
    QTest::qWait(50);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^01:1[4-6]$")).match(child(root, "elapsed")->property("text").toString()).hasMatch())
        << child(root, "elapsed")->property("text").toString().toStdString();
    qml.save(QStringLiteral("tray-recording"));

    model.recording.reset();
    model.meeting.reset();
    model.download = 0.4;
    model.update();
    EXPECT_TRUE(download->isVisible());
    qml.save(QStringLiteral("tray-downloading"));

    model.download.reset();
    model.step = QStringLiteral("Transcribiendo tu voz…");
    model.update();
    EXPECT_EQ(child(root, "statusTitle")->property("text").toString(), QStringLiteral("Transcribiendo tu voz…"));
    qml.save(QStringLiteral("tray-processing"));

    model.step.reset();
    model.modelError = QStringLiteral("No hay conexión a internet o no se encuentra el servidor.");
    model.update();
    QQuickItem* detail = child(root, "statusDetail");
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->isVisible());
    EXPECT_EQ(detail->property("text").toString(), *model.modelError);
    qml.window->resize(300, int(root->height()) + 40);
    qml.save(QStringLiteral("tray-no-model"));
    model.modelError.reset();
    model.update();
    EXPECT_FALSE(detail->isVisible());

    model.error = QStringLiteral("No se pudo iniciar la grabación porque el servidor de sonido no respondió a tiempo. "
                                 "Revisa que PipeWire o PulseAudio estén en marcha e inténtalo de nuevo.");
    model.update();
    EXPECT_FALSE(download->isVisible());
    EXPECT_TRUE(error->isVisible());
    QQuickItem* text = child(root, "errorText");
    QQuickItem* close = child(root, "closeError");
    ASSERT_TRUE(text && close);
    qml.grab(); // lets the layouts settle
    // The long text wraps inside the 300 px window; the close button stays
    // at the top right of the notice.
    EXPECT_GT(text->property("lineCount").toInt(), 1);
    EXPECT_LE(text->mapToItem(root, QPointF(text->width(), 0)).x(), 300 - 14 + 0.5);
    EXPECT_LE(close->mapToItem(root, QPointF(close->width(), 0)).x(), 300 - 14 + 0.5);
    EXPECT_NEAR(close->mapToItem(error, QPointF()).y(), 0, 0.5);
    qml.window->resize(300, int(root->height()) + 40);
    qml.save(QStringLiteral("tray-error"));

    QMetaObject::invokeMethod(close, "clicked");
    EXPECT_EQ(model.error, std::nullopt);
    EXPECT_FALSE(error->isVisible());

    // Missing permissions show the compact banner.
    model.microphone = Access::denied;
    banner.refreshMicrophone();
    model.heard = false;
    model.update();
    qml.window->resize(300, int(root->height()) + 40);
    qml.save(QStringLiteral("tray-banner"));

    // The busy quit opens the alert; its destructive answer ends the app.
    model.recording = QStringLiteral("r1");
    model.update();
    QMetaObject::invokeMethod(child(root, "quit"), "clicked");
    QObject* alert = root->findChild<QObject*>(QStringLiteral("quitAlert"));
    ASSERT_TRUE(alert);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert->property("visible").toBool(); }, 30000));
    qml.save(QStringLiteral("tray-quit-alert"));
    EXPECT_TRUE(qml.warnings.isEmpty()) << qml.warnings.join('\n').toStdString();
}

TEST(Commands, ShortcutTogglesAndImportOpensThePanelOnce)
{
    FakeShellModel model;
    int opens = 0;
    KavuCommands commands(model, [&] { ++opens; });
    EXPECT_EQ(commands.recordTitle(), QStringLiteral("Grabar ahora"));
    commands.toggleRecording();
    EXPECT_EQ(model.starts, QStringList{QStringLiteral("Grabación manual/manual")});

    // While the start is under way the shortcut does nothing.
    model.starting = true;
    EXPECT_FALSE(commands.recordEnabled());
    commands.toggleRecording();
    EXPECT_EQ(model.starts.size(), 1);

    model.starting = false;
    model.recording = QStringLiteral("r1");
    EXPECT_TRUE(commands.recordEnabled());
    EXPECT_EQ(commands.recordTitle(), QStringLiteral("Detener y resumir"));
    commands.toggleRecording();
    EXPECT_EQ(model.stops, 1);
    EXPECT_EQ(model.starts.size(), 1);

    // Ctrl+O: the flag is left, the window asked for, the request posted;
    // the library takes the flag exactly once.
    LibraryWindow::pendingImport = false;
    QSignalSpy imports(&LibraryWindow::shared(), &LibraryWindow::importRequest);
    commands.importAudio();
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(imports.size(), 1);
    EXPECT_TRUE(LibraryWindow::takePendingImport());
    EXPECT_FALSE(LibraryWindow::takePendingImport());
}

// The tray window itself, as the application makes and shows it: frameless,
// 300 px wide, as tall as its content, and no QML warning when it shows.
TEST_F(Tray, TrayWindowShowsWithoutWarnings)
{
    model.microphone = Access::authorized;
    model.heard = true;
    MenuBarViewModel view(model, actions());
    PermissionsBannerViewModel banner(model, settings, true, {});
    QmlHarness qml;
    qml.engine.rootContext()->setContextProperty(QStringLiteral("trayModel"), &view);
    qml.engine.rootContext()->setContextProperty(QStringLiteral("trayBanner"), &banner);
    QQmlComponent component(&qml.engine, QUrl(QStringLiteral("qrc:/kavu/qml/TrayWindow.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::qWait(50);
    EXPECT_EQ(window->width(), 300);
    EXPECT_GT(window->height(), 100);
    EXPECT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint));
    // The switch's label fits the narrow window whole, not cut to "automáticame…".
    auto* autoRecord = window->findChild<QQuickItem*>(QStringLiteral("autoRecord"));
    ASSERT_TRUE(autoRecord);
    auto* label = autoRecord->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(label);
    EXPECT_FALSE(label->property("truncated").toBool());
    EXPECT_LE(autoRecord->x() + autoRecord->width(), window->width());
    EXPECT_TRUE(qml.warnings.isEmpty()) << qml.warnings.join('\n').toStdString();
}
