/*
 * Registers the QML types of the panels in one call, together with the library types they draw
 * with.
 */
#include "PanelViewTypes.h"

#include "ui/library/FlowRow.h"
#include "ui/library/LibraryViewTypes.h"
#include "ui/panels/FollowUpViewModel.h"
#include "ui/panels/MeetingBriefViewModel.h"
#include "ui/panels/MeetingEventRowModel.h"
#include "ui/panels/ProjectRows.h"
#include "ui/panels/SeriesChat.h"
#include "ui/panels/SeriesPageViewModel.h"
#include "ui/panels/SummaryTabViewModel.h"

#include <QQmlEngine>

namespace kavu {

void registerPanelViewTypes()
{
    registerLibraryViewTypes();
    // The series page's to-do buttons wrap in one.
    registerFlowRowType();
    registerProjectRowTypes();
    registerEventRowType();
    // The guard covers this block alone; the functions above run on every call, and the two for
    // the project and event rows carry guards of their own.
    static const bool done = [] {
        qmlRegisterType<SummaryTabViewModel>("Kavu.Panels", 1, 0, "SummaryTabViewModel");
        qmlRegisterType<FollowUpViewModel>("Kavu.Panels", 1, 0, "FollowUpViewModel");
        qmlRegisterType<SeriesPageViewModel>("Kavu.Panels", 1, 0, "SeriesPageViewModel");
        // QML can name this type and use its instances, but trying to create one fails with this
        // message.
        qmlRegisterUncreatableType<SeriesChat>("Kavu.Panels", 1, 0, "SeriesChat", QStringLiteral("made by the page"));
        qmlRegisterType<MeetingBriefViewModel>("Kavu.Panels", 1, 0, "MeetingBriefViewModel");
        return true;
    }();
    (void)done;
}

} // namespace kavu
