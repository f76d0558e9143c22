#pragma once

namespace kavu {

// Makes the settings window's types known to QML under
// `import Kavu.Settings`, the sign-in controls among them. Once per process.
void registerSettingsQml();

} // namespace kavu
