/*
 * Registers three view models with the QML type system as creatable types of one module, version
 * 1.0.
 */
#include "LibraryViewTypes.h"

#include "ui/library/LiveTranscriptViewModel.h"
#include "ui/library/MeetingTipsViewModel.h"
#include "ui/library/RecordingBannerViewModel.h"

#include <QQmlEngine>

namespace kavu {

void registerLibraryViewTypes()
{
    // The static's initializer runs once per process, so a later call registers nothing again.
    static const bool done = [] {
        qmlRegisterType<LiveTranscriptViewModel>("Kavu.Library", 1, 0, "LiveTranscriptViewModel");
        qmlRegisterType<RecordingBannerViewModel>("Kavu.Library", 1, 0, "RecordingBannerViewModel");
        qmlRegisterType<MeetingTipsViewModel>("Kavu.Library", 1, 0, "MeetingTipsViewModel");
        return true;
    }();
    (void)done;
}

} // namespace kavu
