// Stands for a running Kavu that records: the application model on the
// sound server of PULSE_SERVER and the data folder of XDG_DATA_HOME, with
// termination signals turned into a quit as the shell does. Prints the
// recording's id once both tracks run, and after the event loop ended how
// many meetings wait for processing.
#include "model/AppModel.h"
#include "platform/FakeLoginItem.h"
#include "platform/FakeNotifications.h"
#include "platform/FakeSleepWatcher.h"
#include "shell/SignalPipe.h"
#include "support/RecordingTelemetry.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    kavu::SignalPipe signalPipe;
    QObject::connect(&signalPipe, &kavu::SignalPipe::terminationRequested, &app, &QCoreApplication::quit);

    kavu::test::RecordingTelemetry telemetry;
    kavu::FakeNotifications notifications;
    kavu::FakeLoginItem loginItem;
    kavu::FakeSleepWatcher sleep;
    kavu::AppModel::Environment environment;
    environment.telemetry = &telemetry;
    environment.startTelemetry = [] {};
    environment.notifications = &notifications;
    environment.loginItem = &loginItem;
    environment.sleep = &sleep;
    environment.registerCredentials = false;
    kavu::AppModel model(std::move(environment));

    QTimer::singleShot(0, &model, [&] {
        QCoro::connect(model.startRecording(QStringLiteral("Grabación manual"), false), &model,
                       [&](const std::optional<QString>& id) {
                           if (!id || !model.micRecorder() || !model.systemTap()) {
                               std::printf("failed %s\n", qPrintable(model.lastError().value_or(QString())));
                               std::fflush(stdout);
                               QCoreApplication::exit(3);
                               return;
                           }
                           std::printf("recording %s\n", qPrintable(*id));
                           std::fflush(stdout);
                       });
    });
    const int code = QCoreApplication::exec();
    std::printf("queued %zu processing %d\n", model.processingQueue().size(), model.processingID() ? 1 : 0);
    std::fflush(stdout);
    return code;
}
