// kavu_calendar_read_holder SETTINGS FOLDER READER: reads the calendars of
// FOLDER with the reading program READER and waits for the read.
#include "calendar/IcsCalendarSource.h"
#include "foundation/Settings.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4)
        return 2;
    kavu::Settings settings(args[1]);
    settings.setString(QString::fromLatin1(kavu::IcsCalendarSource::folderKey), args[2]);
    kavu::IcsCalendarSource source(settings);
    source.setReaderProgram(args[3]);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    source.events(now, now.addDays(1)).waitForFinished();
    return 0;
}
