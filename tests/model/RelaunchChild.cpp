// Stands for a running Kavu: relaunches itself with the launcher given as
// its argument, writes its process id, and lingers a moment after its event
// loop ended so a launcher started too early would see it alive. Further
// arguments are the windows it has open.
#include "model/AppRelaunch.h"

#include <QCoreApplication>
#include <QFile>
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
    const QStringList open = QCoreApplication::arguments().mid(3);
    if (!open.isEmpty())
        kavu::AppRelaunch::openWindows = [open] { return open; };
    QTimer::singleShot(0, [&] { kavu::AppRelaunch::relaunch(nullptr, launcher); });
    const int code = app.exec();
    QThread::msleep(500);
    return code;
}
