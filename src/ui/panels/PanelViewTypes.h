#pragma once

namespace kavu {

// Makes the meeting page panels' C++ view models creatable from QML under
// `import Kavu.Panels` (SummaryTabViewModel), and the library's under
// `import Kavu.Library`. Safe to call more than once.
void registerPanelViewTypes();

} // namespace kavu
