// Kavu's entry: the start-up checks before anything is loaded, then the
// application shell on the event loop.
#include "shell/AppAbout.h"
#include "shell/RunningInstance.h"
#include "shell/ShellApplication.h"
#include "shell/StartupChecks.h"
#include "shell/Symbols.h"
#include "ui/library/LibraryQml.h"
#include "ui/onboarding/OnboardingQml.h"
#include "ui/panels/PanelViewTypes.h"
#include "ui/settings/SettingsQml.h"
#include "ui/tasks/TasksQml.h"

#include "foundation/AppLanguage.h"
#include "model/AppRelaunch.h"
#include "foundation/Log.h"
#include "foundation/Settings.h"
#include "foundation/StartupTrace.h"
#include "records/MeetingStore.h"
#include "records/MeetingStorePreload.h"

#include <QApplication>
#include <QLocale>
#include <QQuickWindow>

int main(int argc, char** argv)
{
    kavu::StartupTrace::begin();
    QApplication app(argc, argv);
    kavu::StartupTrace::step("application object");
    QApplication::setApplicationName(QStringLiteral("Kavu"));
    // An application folder may say it is another version than the build.
    QApplication::setApplicationVersion(kavu::AppAbout::running().version);
    QApplication::setDesktopFileName(QStringLiteral("local.kavu.Kavu"));

    QStringList urls;
    for (const QString& argument : QApplication::arguments().mid(1))
        if (argument.startsWith(QStringLiteral("kavu://")))
            urls << argument;

    // A second copy hands its messages to the running one and leaves before
    // the data folder is read or any window exists.
    const QString appId = kavu::RunningInstance::applicationId();
    const QString runtime = kavu::RunningInstance::runtimeFolder();
    QStringList messages{QStringLiteral("activate")};
    messages << urls;
    if (kavu::RunningInstance::check(runtime, appId, messages) == kavu::RunningInstance::Outcome::yield) {
        kavu::logLine(QStringLiteral("another copy is running; handed over and leaving"));
        return 0;
    }

    // Before any window exists, which fixes the renderer for the process.
    if (kavu::StartupChecks::drawsInSoftware()) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        kavu::logLine(QStringLiteral("no graphics device: Qt Quick draws in software"));
    }
    kavu::StartupChecks::migrateSettings(kavu::Settings::shared(), kavu::StartupChecks::formerSettingsPath());
    const bool showOnboarding = kavu::StartupChecks::needsOnboarding(
        kavu::Settings::shared(), kavu::MeetingStore::rootURL() + QStringLiteral("/meetings"));

    kavu::AppLanguage::installTranslator();
    // QML's Qt.locale() and every QLocale() follow the language shown.
    QLocale::setDefault(kavu::AppLanguage::locale());
    kavu::Symbols::useIconTheme();
    // The meetings load on other threads while the shell and its QML start.
    kavu::preloadMeetings(kavu::MeetingStore::rootURL());
    kavu::StartupTrace::step("checks, language, icons");

    kavu::registerLibraryQml();
    kavu::registerPanelViewTypes();
    kavu::registerSettingsQml();
    kavu::registerOnboardingQml();
    kavu::registerTasksQml();
    kavu::StartupTrace::step("QML types registered");
    kavu::ShellApplication shell({showOnboarding,
                                  appId.isEmpty() ? QString() : kavu::RunningInstance::socketPath(runtime, appId), urls,
                                  QStringLiteral("qrc:/kavu/library/LibraryView.qml"),
                                  QStringLiteral("qrc:/kavu/settings/SettingsScene.qml"),
                                  QStringLiteral("qrc:/kavu/onboarding/OnboardingView.qml"),
                                  kavu::AppRelaunch::windowsToReopen(QApplication::arguments().mid(1)),
                                  kavu::libraryPartsCompiledAhead()});
    kavu::StartupTrace::step("shell made");
    const int status = QApplication::exec();
    return status;
}
