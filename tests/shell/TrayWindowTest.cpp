// The tray window: its status table, the download row, the error notice and
// its close button, the record button, the quit alert and both answers; and
// the commands' shortcuts. QML loads under offscreen with no warning, and the
// states are grabbed into build/shots for inspection.
#include "FakeShellModel.h"
#include "QmlTestSupport.h"

#include "foundation/AppLanguage.h"
#include "foundation/Settings.h"
#include "model/ModelTestSupport.h"
#include "support/PublishedProperties.h"
#include "shell/AppDelegate.h"
#include "shell/AppModelShell.h"
#include "shell/KavuCommands.h"
#include "shell/LibraryWindow.h"
#include "shell/MenuBarViewModel.h"
#include "shell/PermissionsBannerViewModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QMetaProperty>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QQmlContext>
#include <QQuickItem>
#include <QScopeGuard>
#include <QStyleHints>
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

// The tray window's view models, named as the window reads them.
void exposeTray(QmlHarness& qml, MenuBarViewModel& view, PermissionsBannerViewModel& banner)
{
    qml.engine.rootContext()->setContextProperty(QStringLiteral("trayModel"), &view);
    qml.engine.rootContext()->setContextProperty(QStringLiteral("trayBanner"), &banner);
}

// The tray's content at the tray window's width; null when it did not load.
QQuickItem* loadTrayView(QmlHarness& qml, MenuBarViewModel& view, PermissionsBannerViewModel& banner)
{
    exposeTray(qml, view, banner);
    QQuickItem* root = qml.load(R"(
        import QtQuick
        import Kavu
        MenuBarView { viewModel: trayModel; bannerModel: trayBanner }
    )");
    if (root)
        qml.window->resize(300, int(root->height()) + 40);
    return root;
}

// The tray window itself, as the application makes it; null (with the
// component's errors reported) when it did not load.
std::unique_ptr<QQuickWindow> makeTrayWindow(QmlHarness& qml, MenuBarViewModel& view, PermissionsBannerViewModel& banner)
{
    exposeTray(qml, view, banner);
    QQmlComponent component(&qml.engine, QUrl(QStringLiteral("qrc:/kavu/qml/TrayWindow.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (!window)
        ADD_FAILURE() << component.errorString().toStdString();
    return window;
}

// The contrast ratio of two colours, 1 to 21, as accessibility guidelines
// measure it.
double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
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
        std::optional<QString> missing = {};
    };
    const QString noKey = QStringLiteral("Falta una API key para los resúmenes en la nube: agrégala en Ajustes › Avanzado.");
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
        // Summaries that cannot be made: said while waiting, with the way to fix it.
        {"waiting without a key", std::nullopt, std::nullopt, std::nullopt, "waiting", "Esperando una reunión…",
         "waveform", std::nullopt, std::nullopt, noKey, noKey},
        {"recording keeps its own lines", "r1", start, std::nullopt, "recording", "Grabando", "", std::nullopt,
         std::nullopt, "", noKey},
    };
    for (const Case& c : cases) {
        model.recording = c.recording;
        model.startedAt = c.startedAt;
        model.meeting = c.meeting;
        model.step = c.step;
        model.modelError = c.modelError;
        model.missingSummaries = c.missing;
        model.update();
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

// QML reads the tray's lines many times a frame; over the application model
// the status line asks every meeting what is in work and the disk whether
// summaries can be made (the shell model's summariesMissing, which only the
// tray asks), so it is worked out once per change of the model. The update
// window picks its texts by its own state and reads no store: cheap by
// nature, it is left as it is.
TEST_F(Tray, TheWindowDerivesItsStateOncePerChangeHoweverOftenItIsRead)
{
    MenuBarViewModel view(model, actions());
    const auto readAll = [&] { return kavu::test::publishedProperties(view); };
    const quint64 first = view.derivations();
    const QVariantMap before = readAll();
    kavu::test::expectReadsAlike(readAll, before);
    EXPECT_EQ(view.derivations(), first) << "reading derived again";

    // Changed without telling: a summary route missing, a download, an error.
    model.missingSummaries = QStringLiteral("Falta una API key para los resúmenes en la nube: agrégala en Ajustes › Avanzado.");
    model.download = 0.5;
    model.error = QStringLiteral("No se pudo grabar.");
    model.autoRecordOn = false;
    const QVariantMap unannounced = readAll();
    kavu::test::expectNothingMoved(before, unannounced);

    model.update();
    EXPECT_EQ(view.derivations(), first + 1) << "one change, one derivation";
    const QVariantMap after = readAll();
    for (const char* name : {"statusDetail", "showsDownload", "downloadProgress", "showsError", "errorText", "autoRecord"})
        EXPECT_NE(after.value(QString::fromLatin1(name)), before.value(QString::fromLatin1(name))) << name;
    kavu::test::expectReadsAlike(readAll, after);
    EXPECT_EQ(view.derivations(), first + 1);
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
    QQuickItem* root = loadTrayView(qml, view, banner);
    ASSERT_TRUE(root);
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
    std::unique_ptr<QQuickWindow> window = makeTrayWindow(qml, view, banner);
    ASSERT_TRUE(window);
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

// The record button's symbol stands out from the button, to record and to
// stop: the window's main action must not look empty.
TEST_F(Tray, RecordButtonsSymbolStandsOut)
{
    for (const bool recording : {false, true}) {
        model.recording = recording ? std::optional<QString>(QStringLiteral("r1")) : std::nullopt;
        MenuBarViewModel view(model, actions());
        PermissionsBannerViewModel banner(model, settings, true, {});
        QmlHarness qml;
        QQuickItem* root = loadTrayView(qml, view, banner);
        ASSERT_TRUE(root);
        QQuickItem* button = child(root, "recordButton");
        ASSERT_TRUE(button);
        auto* label = button->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(label);
        const QImage image = qml.grab();
        const QPointF corner = button->mapToScene(QPointF(button->width() - 4, button->height() / 2));
        const QColor fill = pixelAt(image, corner);
        // The symbol sits at the left of the centred symbol and title.
        const qreal iconWidth = QQmlProperty::read(button, QStringLiteral("icon.width")).toReal();
        const QPointF from = label->mapToScene(QPointF((label->width() - label->implicitWidth()) / 2, 0));
        int standingOut = 0;
        for (qreal x = from.x(); x < from.x() + iconWidth; x += 1)
            for (qreal y = from.y(); y < from.y() + label->height(); y += 1)
                standingOut += contrast(pixelAt(image, QPointF(x, y)), fill) >= 3.0;
        EXPECT_GE(standingOut, 20) << (recording ? "stop" : "record") << " on " << fill.name().toStdString();
        qml.save(recording ? QStringLiteral("tray-record-button-stop") : QStringLiteral("tray-record-button"));
    }
}

// The record button's title is small bold text: white on the fill reads at
// 4.5:1 in both schemes, to record and to stop.
TEST_F(Tray, RecordButtonsTitleReadsOnItsFill)
{
    const auto setDark = [](bool dark) {
        QPalette palette;
        palette.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(246, 245, 244));
        QGuiApplication::setPalette(palette);
    };
    QGuiApplication::styleHints()->setColorScheme(Qt::ColorScheme::Unknown);
    const auto restore = qScopeGuard([&] { setDark(false); });
    for (const bool dark : {false, true}) {
        setDark(dark);
        for (const bool recording : {false, true}) {
            SCOPED_TRACE(std::string(dark ? "dark " : "light ") + (recording ? "stop" : "record"));
            model.recording = recording ? std::optional<QString>(QStringLiteral("r1")) : std::nullopt;
            MenuBarViewModel view(model, actions());
            PermissionsBannerViewModel banner(model, settings, true, {});
            QmlHarness qml;
            QQuickItem* root = loadTrayView(qml, view, banner);
            ASSERT_TRUE(root);
            QQuickItem* button = child(root, "recordButton");
            ASSERT_TRUE(button);
            auto* label = button->property("contentItem").value<QQuickItem*>();
            ASSERT_TRUE(label);
            const QImage image = qml.grab();
            const QColor fill = pixelAt(image, button->mapToScene(QPointF(button->width() - 4, button->height() / 2)));
            // The title follows the symbol and the spacing in the centred
            // symbol and title.
            const qreal iconWidth = QQmlProperty::read(button, QStringLiteral("icon.width")).toReal();
            const qreal spacing = button->property("spacing").toReal();
            const QPointF from = label->mapToScene(
                QPointF((label->width() - label->implicitWidth()) / 2 + iconWidth + spacing, 0));
            const qreal to = label->mapToScene(QPointF((label->width() + label->implicitWidth()) / 2, 0)).x();
            int reading = 0;
            for (qreal x = from.x(); x < to; x += 1)
                for (qreal y = from.y(); y < from.y() + label->height(); y += 1)
                    reading += contrast(pixelAt(image, QPointF(x, y)), fill) >= 4.5;
            EXPECT_GE(reading, 40) << "on " << fill.name().toStdString();
            qml.save(QStringLiteral("tray-record-title-%1-%2")
                         .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                              recording ? QStringLiteral("stop") : QStringLiteral("record")));
        }
    }
}

// Escape closes the tray window, as it does a menu; with the quit alert
// open it closes the alert first.
TEST_F(Tray, EscapeClosesTheWindowAndFirstTheAlert)
{
    model.recording = QStringLiteral("r1");
    MenuBarViewModel view(model, actions());
    PermissionsBannerViewModel banner(model, settings, true, {});
    QmlHarness qml;
    std::unique_ptr<QQuickWindow> window = makeTrayWindow(qml, view, banner);
    ASSERT_TRUE(window);
    const auto showActive = [&] {
        window->show();
        window->requestActivate();
        return QTest::qWaitForWindowActive(window.get());
    };

    ASSERT_TRUE(showActive());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 30000));

    ASSERT_TRUE(showActive());
    QObject* alert = window->findChild<QObject*>(QStringLiteral("quitAlert"));
    ASSERT_TRUE(alert);
    view.quit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert->property("visible").toBool(); }, 30000));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alert->property("visible").toBool(); }, 30000));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(terminations, 0);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 30000));
    EXPECT_TRUE(qml.warnings.isEmpty()) << qml.warnings.join('\n').toStdString();
}

// Over the application's own model: an imported file being converted is in
// work on its page and in the sidebar before it reaches the queue, and the
// tray says the same.
class TrayOverTheModel : public kavu::test::ModelFixture {};

TEST_F(TrayOverTheModel, SaysWhatTheImportsPageSays)
{
    AppModel model(environment());
    AppModelShell shell(model);
    MenuBarViewModel view(shell, {});
    EXPECT_EQ(view.statusKind(), QStringLiteral("waiting"));

    // The importer's mark while it converts the file.
    auto meeting = model.store().create(QStringLiteral("Audio importado"));
    ASSERT_TRUE(meeting.has_value());
    meeting->status = MeetingStatus::transcribing;
    meeting->statusDetail = QStringLiteral("Preparando el audio…");
    QSignalSpy changes(&view, &MenuBarViewModel::changed);
    model.store().save(*meeting);
    EXPECT_GE(changes.size(), 1);
    EXPECT_EQ(view.statusKind(), QStringLiteral("processing"));
    EXPECT_EQ(view.statusTitle(), QStringLiteral("Preparando el audio…"));

    // A conversion that fails takes the meeting away.
    model.store().remove(meeting->id);
    EXPECT_EQ(view.statusKind(), QStringLiteral("waiting"));
}

// A step Kavu stored in Spanish reads in the language shown, as on the
// meeting's page.
TEST_F(TrayOverTheModel, SaysTheStepInTheLanguageShown)
{
    AppLanguage::setCurrent(AppLanguage::english);
    AppLanguage::installTranslator();
    AppModel model(environment());
    AppModelShell shell(model);
    MenuBarViewModel view(shell, {});

    auto meeting = model.store().create(QStringLiteral("Audio importado"));
    ASSERT_TRUE(meeting.has_value());
    meeting->status = MeetingStatus::summarizing;
    meeting->statusDetail = QStringLiteral("Resumiendo parte 2 de 3…");
    model.store().save(*meeting);
    const QString shown = view.statusTitle();
    AppLanguage::setCurrent(AppLanguage::spanish);
    AppLanguage::installTranslator();
    EXPECT_EQ(view.statusKind(), QStringLiteral("processing"));
    EXPECT_EQ(shown, QStringLiteral("Summarizing part 2 of 3…"));
}
