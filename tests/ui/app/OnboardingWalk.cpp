// The whole onboarding walked with the keyboard on a real X server: the
// application's shell opens the onboarding window at start, Return moves on,
// Tab and Space reach "Omitir por ahora" and "Terminar sin probar", and the
// run ends with the onboarding completed in the settings file and the
// window closed. Prints PASS, or FAIL with the reason.
#include "shell/ShellApplication.h"
#include "shell/StartupChecks.h"
#include "shell/Symbols.h"
#include "ui/library/LibraryQml.h"
#include "ui/onboarding/OnboardingQml.h"
#include "ui/settings/SettingsQml.h"
#include "ui/tasks/TasksQml.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/panels/PanelViewTypes.h"

#include "foundation/AppLanguage.h"
#include "foundation/Settings.h"
#include "records/MeetingStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cstdio>

namespace {

int failures = 0;
QString shots;

void check(bool ok, const char* what)
{
    if (!ok) {
        std::printf("FAIL: %s\n", what);
        ++failures;
    }
}

QQuickItem* content(QQuickWindow* window)
{
    auto* loader = window->findChild<QQuickItem*>(QStringLiteral("onboardingContent"));
    return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
}

kavu::OnboardingView* flow(QQuickWindow* window)
{
    QQuickItem* view = content(window);
    return view ? qobject_cast<kavu::OnboardingView*>(view->property("flow").value<QObject*>()) : nullptr;
}

void settle(int ms = 150)
{
    QTest::qWait(ms);
}

void grab(QQuickWindow* window, const QString& name)
{
    QDir().mkpath(shots);
    window->grabWindow().save(shots + QStringLiteral("/onboarding-walk-") + name + QStringLiteral(".png"));
}

void key(QQuickWindow* window, Qt::Key k)
{
    QTest::keyClick(window, k);
    settle();
}

// Tabs until the focused control has `name`; false after `limit` presses.
bool tabTo(QQuickWindow* window, const QString& name, int limit = 40)
{
    for (int i = 0; i < limit; ++i) {
        QQuickItem* focused = window->activeFocusItem();
        if (focused && focused->objectName() == name)
            return true;
        key(window, Qt::Key_Tab);
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavu"));
    shots = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();

    kavu::AppLanguage::installTranslator();
    kavu::Symbols::useIconTheme();
    kavu::registerLibraryQml();
    kavu::registerPanelViewTypes();
    kavu::registerOnboardingQml();
    kavu::registerSettingsQml();
    kavu::registerTasksQml();
    const bool needed = kavu::StartupChecks::needsOnboarding(
        kavu::Settings::shared(), kavu::MeetingStore::rootURL() + QStringLiteral("/meetings"));
    check(needed, "a fresh data folder needs the onboarding");

    {
        kavu::ShellApplication::Options options;
        options.showOnboarding = needed;
        options.libraryContent = QStringLiteral("qrc:/kavu/library/LibraryView.qml");
        options.settingsContent = QStringLiteral("qrc:/kavu/settings/SettingsScene.qml");
        options.onboardingContent = QStringLiteral("qrc:/kavu/onboarding/OnboardingView.qml");
        kavu::ShellApplication shell(options);
        QQuickWindow* window = nullptr;
        for (int i = 0; i < 50 && !(window && window->isExposed()); ++i) {
            settle(100);
            window = shell.window(QStringLiteral("onboarding"));
        }
        check(window && window->isVisible(), "the onboarding window opens at start");
        if (!window)
            return 1;
        check(window->title() == QStringLiteral("Bienvenida a Kavu"), "the window's title");
        check(window->width() == 600 && window->height() == 640, "the window is 600 x 640");
        window->requestActivate();
        check(QTest::qWaitForWindowActive(window, 3000), "the window becomes active");
        kavu::OnboardingView* onboarding = flow(window);
        check(onboarding != nullptr, "the steps fill the window");
        if (!onboarding)
            return 1;

        grab(window, QStringLiteral("welcome"));
        key(window, Qt::Key_Return);
        check(onboarding->step() == 1, "Return leaves the welcome step");
        grab(window, QStringLiteral("about"));
        settle();
        {
            QQuickItem* focused = window->activeFocusItem();
            if (!focused || focused->objectName() != QStringLiteral("nameField"))
                std::printf("focus is on %s (%s)\n", focused ? qPrintable(focused->objectName()) : "nothing",
                            focused ? focused->metaObject()->className() : "");
            check(focused && focused->objectName() == QStringLiteral("nameField"),
                  "the name field has the focus as the about step shows");
        }
        for (const QChar c : QStringLiteral("Marta")) {
            QTest::sendKeyEvent(QTest::Press, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        settle();
        key(window, Qt::Key_Return);
        check(onboarding->step() == 2, "Return leaves the about step");
        settle(500);
        grab(window, QStringLiteral("permissions"));
        if (onboarding->showsSkip()) {
            check(tabTo(window, QStringLiteral("skipButton")), "Tab reaches \"Omitir por ahora\"");
            key(window, Qt::Key_Space);
        } else {
            key(window, Qt::Key_Return);
        }
        check(onboarding->step() == 3, "the permissions step is left");
        auto* primary = window->findChild<QQuickItem*>(QStringLiteral("primaryButton"));
        check(primary && primary->property("text").toString() == QStringLiteral("Continuar sin API key"),
              "the cloud step offers \"Continuar sin API key\"");
        grab(window, QStringLiteral("cloud"));
        key(window, Qt::Key_Return);
        check(onboarding->step() == 4, "Return continues without an account");
        grab(window, QStringLiteral("done"));
        check(tabTo(window, QStringLiteral("finishWithoutTest")), "Tab reaches \"Terminar sin probar\"");
        key(window, Qt::Key_Space);
        settle(300);
        check(!window->isVisible(), "the window is closed");

        // Opened again (as the settings do), it starts at the welcome step.
        shell.openWindow(QStringLiteral("onboarding"));
        settle(300);
        kavu::OnboardingView* again = flow(window);
        check(window->isVisible() && again && again != onboarding && again->step() == 0,
              "opened again, the onboarding starts at the welcome step");

        // "Abrir Configuración" of the calendar row opens the settings at the
        // calendar, whatever tab was shown last.
        kavu::Settings::shared().setString(QStringLiteral("settingsTab"), QStringLiteral("general"));
        QMetaObject::invokeMethod(content(window), "calendarSettingsRequested");
        QQuickWindow* settingsWindow = nullptr;
        for (int i = 0; i < 100 && !(settingsWindow && settingsWindow->isVisible()); ++i) {
            settle(100);
            settingsWindow = shell.window(QStringLiteral("settings"));
        }
        check(settingsWindow && settingsWindow->isVisible(), "the calendar's settings open");
        check(kavu::Settings::shared().string(QStringLiteral("settingsTab"), QString()) == QStringLiteral("recording"),
              "the settings show the recording tab, where the calendar folder is");
        if (settingsWindow) {
            settle(300);
            grab(settingsWindow, QStringLiteral("calendar-settings"));
            settingsWindow->close();
        }
        window->close();
        settle(300);
    }

    QFile file(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/Kavu/settings.json"));
    const QJsonObject stored =
        file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    check(stored.value(QStringLiteral("hasCompletedOnboarding")).toBool(), "the settings file says completed");
    check(stored.value(QStringLiteral("userName")).toString() == QStringLiteral("Marta"), "the typed name is kept");
    if (failures == 0)
        std::printf("PASS\n");
    return failures == 0 ? 0 : 1;
}
