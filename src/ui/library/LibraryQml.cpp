/*
 * Registers the library's QML types and lists the QML files to compile ahead. Registration gathers
 * the view models, the view types and the main view in one step.
 */
#include "ui/library/LibraryQml.h"

#include "ui/library/AskAllViewModel.h"
#include "ui/library/LibraryViewModel.h"
#include "ui/library/LibraryViewTypes.h"
#include "ui/library/MeetingPageViewModel.h"

#include <QQmlEngine>

namespace kavu {

void registerLibraryQml()
{
    // The initializer of a function-local static runs on the first call only, so repeated calls
    // register nothing twice.
    static const bool registered = [] {
        qmlRegisterType<LibraryViewModel>("Kavu.Library", 1, 0, "LibraryViewModel");
        MeetingPageViewModel::registerQmlType();
        registerLibraryViewTypes();
        registerAskAllQml();
        qmlRegisterType(QUrl(QStringLiteral("qrc:/kavu/library/LibraryView.qml")), "Kavu.Library", 1, 0, "LibraryView");
        return true;
    }();
    (void)registered;
}

QStringList libraryPartsCompiledAhead()
{
    return {QStringLiteral("qrc:/kavu/library/MeetingDetailView.qml"), QStringLiteral("qrc:/kavu/panels/SummaryTab.qml"),
            QStringLiteral("qrc:/kavu/panels/MeetingProjectsRow.qml"),
            QStringLiteral("qrc:/kavu/tasks/NotificationsBanner.qml")};
}

} // namespace kavu
