/*
 * Registers the to-do page's C++ models and QML files as types of one QML module; a page importing
 * it needs this call first.
 */
#include "ui/tasks/TasksQml.h"

#include "ui/tasks/NotificationsBannerModel.h"
#include "ui/tasks/TasksViewModel.h"
#include "ui/tasks/WeekSummaryCardModel.h"

#include <QQmlEngine>
#include <QUrl>

namespace kavu {

void registerTasksQml()
{
    // The static's initialiser runs on the first call, so later calls register nothing.
    static const bool registered = [] {
        const char* uri = "Kavu.Tasks";
        qmlRegisterType<TasksViewModel>(uri, 1, 0, "TasksViewModel");
        qmlRegisterType<NotificationsBannerModel>(uri, 1, 0, "NotificationsBannerModel");
        qmlRegisterType<WeekSummaryCardModel>(uri, 1, 0, "WeekSummaryCardModel");
        // Each name serves as both file name and type name, so the two must match.
        for (const char* name : {"TasksView", "TaskRow", "BackLink", "NotificationsBanner", "WeekSummaryCard"})
            qmlRegisterType(QUrl(QStringLiteral("qrc:/kavu/tasks/%1.qml").arg(QLatin1String(name))), uri, 1, 0, name);
        return true;
    }();
    (void)registered;
}

} // namespace kavu
