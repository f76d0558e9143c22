// Stands for a running Kavu: relaunches itself with the launcher given as
// its argument, writes its process id, and lingers a moment after its event
// loop ended so a launcher started too early would see it alive. Further
// arguments are the windows it has open.
#include "model/AppRelaunch.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QPoint>
#include <QThread>
#include <QTimer>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    QFile pidFile(QString::fromLocal8Bit(argv[2]));
    if (!pidFile.open(QIODevice::WriteOnly))
        return 3;
    pidFile.write(QByteArray::number(QCoreApplication::applicationPid()));
    pidFile.close();
    const QString launcher = QString::fromLocal8Bit(argv[1]);
    // A window given as "name@x,y" stands at that place.
    QStringList open;
    QHash<QString, QPoint> places;
    for (const QString& window : QCoreApplication::arguments().mid(3)) {
        const QStringList parts = window.split(u'@');
        open << parts[0];
        if (parts.size() == 2) {
            const QStringList xy = parts[1].split(u',');
            places.insert(parts[0], QPoint(xy.value(0).toInt(), xy.value(1).toInt()));
        }
    }
    if (!open.isEmpty())
        kavu::AppRelaunch::openWindows = [open] { return open; };
    kavu::AppRelaunch::windowPlace = [places](const QString& window) -> std::optional<QPoint> {
        if (places.contains(window))
            return places.value(window);
        return std::nullopt;
    };
    QTimer::singleShot(0, [&] { kavu::AppRelaunch::relaunch(nullptr, launcher); });
    const int code = app.exec();
    QThread::msleep(500);
    return code;
}
