#include "PanelViewTypes.h"

#include "ui/library/LibraryViewTypes.h"
#include "ui/panels/MeetingEventRowModel.h"
#include "ui/panels/ProjectRows.h"
#include "ui/panels/SummaryTabViewModel.h"

#include <QQmlEngine>

namespace kavu {

void registerPanelViewTypes()
{
    registerLibraryViewTypes();
    registerProjectRowTypes();
    registerEventRowType();
    static const bool done = [] {
        qmlRegisterType<SummaryTabViewModel>("Kavu.Panels", 1, 0, "SummaryTabViewModel");
        return true;
    }();
    (void)done;
}

} // namespace kavu
