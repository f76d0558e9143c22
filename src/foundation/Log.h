#pragma once

#include <QString>

namespace kavu {

// Writes one line to the system log, prefixed "Kavu: ".
void logLine(const QString& message);

// Same, for lines that report a failure.
void logWarning(const QString& message);

} // namespace kavu
