#pragma once

namespace kavu {

// Makes the to-do list's types known to QML under `import Kavu.Tasks`. Once
// per process; the QML files live under qrc:/kavu/tasks.
void registerTasksQml();

} // namespace kavu
