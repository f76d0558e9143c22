#pragma once

#include "Diagnostics.h"

#include <QString>

#include <optional>

namespace kavu {

// A fatal signal leaves a small marker file, written from the signal handler
// with async-signal-safe calls only; the next start turns it into a crash
// report.
class CrashMarker {
public:
    // Installs the handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and
    // SIGTRAP. The path is fixed here: the handler may not allocate.
    static bool install(const QString& path);
    // The marker a crashed run left, removed once read.
    static std::optional<CrashDiagnostic> takePending(const QString& path);
};

} // namespace kavu
