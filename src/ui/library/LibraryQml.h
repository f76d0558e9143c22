#pragma once

#include <QStringList>

namespace kavu {

// Makes the library window's types known to QML under `import Kavu.Library`.
// Once per process; the QML files themselves live under qrc:/kavu/library.
void registerLibraryQml();

// The views the library loads by address when it opens on a meeting, with
// the rows its header loads so: compiled ahead at start, an opening makes
// them without compiling them first.
QStringList libraryPartsCompiledAhead();

} // namespace kavu
