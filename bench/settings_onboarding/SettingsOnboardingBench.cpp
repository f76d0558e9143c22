// Opens the settings window's content and the onboarding's, their real QML
// drawn off screen over a generated data folder whose meetings form one long
// weekly series and one project, and shows each settings tab and each
// onboarding step in turn. Every row gives the longest turn of the main
// thread from the step to the first frame that shows it (wall and
// main-thread processor time), the best of the runs.
//
// The model download the onboarding starts waits on a loopback server that
// never answers, as a slow one would; the keyring is kept in memory and the
// desktop's permissions are faked, so nothing of the user's is read.
//
//   settings_onboarding_bench [meetings=1000] [segments=1000] [runs=3]
#include "backend/Account.h"
#include "backend/FakeSecretBackend.h"
#include "backend/KeychainStore.h"
#include "foundation/Clock.h"
#include "model/AppModel.h"
#include "models/WhisperModel.h"
#include "platform/FakePermissions.h"
#include "platform/UrlOpener.h"
#include "shell/Theme.h"
#include "support/QuickFrames.h"
#include "support/QuietModel.h"
#include "support/Turns.h"
#include "ui/onboarding/OnboardingQml.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/settings/PermissionsSectionViewModel.h"
#include "ui/settings/SettingsQml.h"
#include "ui/settings/SettingsViewModel.h"

#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>

using namespace kavu;

namespace {

// Makes `url` with `properties` in the window, filling it; null, with the
// reason on standard error, when it does not load.
std::unique_ptr<QQuickItem> make(QQmlEngine& engine, QQuickWindow& window, const QString& url,
                                 const QVariantMap& properties)
{
    QQmlComponent component(&engine, QUrl(url));
    std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
    if (!item) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return nullptr;
    }
    item->setParentItem(window.contentItem());
    item->setSize(window.size());
    return item;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Model files and every other desktop place in a temporary folder.
    QTemporaryDir places;
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, places.filePath(QString::fromLatin1(variable)).toUtf8());
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    const std::optional<bench::Arguments> args = bench::arguments(argc, argv, "runs", 3);
    if (!args)
        return 2;
    const int runs = args->count;
    const auto folder = bench::QuietLibrary::makeSeries(args->meetings, args->segments, QStringLiteral("Persona 2"));
    if (!folder || !places.isValid())
        return 1;
    AppModel& model = folder->model();

    QTcpServer silent;
    std::vector<std::unique_ptr<QTcpSocket>> held;
    if (!silent.listen(QHostAddress::LocalHost, 0))
        return 1;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = silent.nextPendingConnection())
            held.emplace_back(socket);
    });
    WhisperModel::setRepository(
        {QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())), QStringLiteral("owner")});
    test::FakeSecretBackend keyring;
    KeychainStore::setBackendForTesting(&keyring);
    FakePermissions permissions;
    Permissions::setShared(&permissions);
    QNetworkAccessManager network;
    FakeUrlOpener opener;
    // A backend configured on the same silent server, so the account tab is there.
    Account account(Account::Config{QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())),
                                    QStringLiteral("pk-bench")},
                    &network, Clock::system(), opener, &folder->quiet->telemetry);

    QQmlEngine engine;
    registerShellQml(engine);
    registerSettingsQml();
    registerOnboardingQml();
    QQuickWindow window;
    window.resize(800, 760);
    window.show();
    if (!bench::nextFrame(window)) {
        std::fprintf(stderr, "the window drew no frame\n");
        return 1;
    }
    // As a window made by QML does: a list makes the lines it keeps ready
    // beyond sight, and asynchronous loaders their items, while it idles.
    engine.setIncubationController(window.incubationController());
    std::printf("data folder: %d meetings of %d segments, one weekly series and one project; window 800x760\n",
                args->meetings, args->segments);
    std::printf("turn by turn, best of %d runs\n", runs);

    const auto row = [&](const char* page, const QString& step, const std::function<void()>& before,
                         const std::function<void()>& change, const std::function<bool()>& shown) {
        bench::report(page, qPrintable(step), bench::best(runs, [&] {
                          before();
                          bench::settle();
                          return bench::turns(change, bench::drawnWhen(window, shown));
                      }));
        bench::shot(window, QStringLiteral("%1 %2").arg(QLatin1StringView(page), step));
    };

    // The settings: the window's content made on the general tab, then each
    // tab from the one before it.
    SettingsViewModel::Actions actions;
    actions.relaunch = [] {};
    actions.openOnboarding = [] {};
    actions.hasUpdater = [] { return false; };
    actions.checkForUpdates = [] {};
    actions.openUrl = [](const QUrl&) {};
    actions.dropTelemetry = [] {};
    SettingsViewModel settings(model, account, actions);
    PermissionsSectionViewModel section(permissions, model, {});
    std::unique_ptr<QQuickItem> view;
    const auto tabShown = [&](const QString& tab) {
        return [&, tab] {
            QQuickItem* page = bench::named(view.get(), QStringLiteral("tabPage"));
            return settings.property("tab").toString() == tab && page && page->property("item").value<QQuickItem*>();
        };
    };
    const QVariantMap settingsProperties{{QStringLiteral("settings"), QVariant::fromValue<QObject*>(&settings)},
                                         {QStringLiteral("permissionsSection"), QVariant::fromValue<QObject*>(&section)}};
    row("settings", QStringLiteral("opened"),
        [&] {
            view.reset();
            settings.setTab(QStringLiteral("general"));
            bench::nextFrame(window);
        },
        [&] { view = make(engine, window, QStringLiteral("qrc:/kavu/settings/SettingsView.qml"), settingsProperties); },
        tabShown(QStringLiteral("general")));
    if (!view)
        return 1;
    QStringList tabs;
    for (const QVariant& tab : settings.tabs())
        tabs << tab.toMap().value(QStringLiteral("id")).toString();
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        const QString& tab = tabs[(i + 1) % tabs.size()];
        const QString& previous = tabs[i];
        row("settings", tab + QStringLiteral(" tab"),
            [&] {
                settings.setTab(previous);
                bench::framesUntil(window, tabShown(previous));
            },
            [&] { settings.setTab(tab); }, tabShown(tab));
    }
    view.reset();

    // The onboarding: made on its first step, then each step from the one
    // before it, as the footer's button moves.
    const auto flow = [&] { return qobject_cast<OnboardingView*>(view->property("flow").value<QObject*>()); };
    const auto stepShown = [&](int step) {
        return [&, step] {
            return flow()->step() == step && view->property("stepItem").value<QQuickItem*>();
        };
    };
    const QVariantMap onboardingProperties{{QStringLiteral("appModel"), QVariant::fromValue<QObject*>(&model)},
                                           {QStringLiteral("account"), QVariant::fromValue<QObject*>(&account)}};
    row("onboarding", QStringLiteral("opened"),
        [&] {
            view.reset();
            bench::nextFrame(window);
        },
        [&] { view = make(engine, window, QStringLiteral("qrc:/kavu/onboarding/OnboardingView.qml"), onboardingProperties); },
        [&] { return view && stepShown(OnboardingView::welcome)(); });
    if (!view)
        return 1;
    const char* const steps[] = {"welcome", "about", "permissions", "claude", "done"};
    for (int step = OnboardingView::about; step <= OnboardingView::done; ++step) {
        row("onboarding", QString::fromLatin1(steps[step]) + QStringLiteral(" step"),
            [&] {
                while (flow()->step() >= step)
                    flow()->move(-1);
                bench::framesUntil(window, stepShown(step - 1));
            },
            [&] { flow()->move(1); }, stepShown(step));
    }
    view.reset();
    for (const auto& socket : held)
        socket->abort();
    KeychainStore::setBackendForTesting(nullptr);
    Permissions::setShared(nullptr);
    return 0;
}
