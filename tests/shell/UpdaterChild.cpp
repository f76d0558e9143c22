// Stands for a running Kavu whose updater installs an update: checks the
// feed of its first argument, trusting the key of the second, and installs
// what it offers over the application folder of the third. The test kills
// it while tar unpacks.
#include "shell/Updates.h"

#include <QGuiApplication>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4)
        return 2;
    const kavu::UpdateEngine::Config config{QUrl(arguments.at(1)), arguments.at(2).toLatin1(), arguments.at(3),
                                            QStringLiteral("kavu"), QStringLiteral("1.0")};
    kavu::Updates updates;
    QObject model;
    updates.start(&model, [] { return true; }, config);
    kavu::UpdateEngine* engine = updates.controller();
    if (!engine)
        return 3;
    QObject::connect(engine, &kavu::UpdateEngine::showUpdate, engine,
                     [engine](const kavu::UpdateItem& item) { engine->install(item); });
    engine->checkForUpdates();
    return app.exec();
}
