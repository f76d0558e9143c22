#pragma once

namespace kavu {

// Makes the library window's types known to QML under `import Kavu.Library`.
// Once per process; the QML files themselves live under qrc:/kavu/library.
void registerLibraryQml();

} // namespace kavu
