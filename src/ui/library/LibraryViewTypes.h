#pragma once

namespace kavu {

// Makes the meeting page's C++ view models creatable from QML under
// `import Kavu.Library`: LiveTranscriptViewModel, RecordingBannerViewModel
// and MeetingTipsViewModel. Safe to call more than once.
void registerLibraryViewTypes();

} // namespace kavu
