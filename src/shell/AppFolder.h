#pragma once

#include <QString>

namespace kavu {

// Where the running application lives. Only a relocatable application
// folder (the install step writes the mark "kavu.relocatable" beside the
// executable) may be moved or updated in place; a packaged copy or a build
// tree has no such folder.
class AppFolder {
public:
    static constexpr const char* markName = "kavu.relocatable";

    // The folder of the running executable, symbolic links resolved, when it
    // carries the mark; else empty.
    static QString current();
    // The same test for a given executable path.
    static QString of(const QString& executablePath);

    // Starts `executable` about one second from now, detached, once this
    // process has gone. The path is passed as an argument, never as shell text.
    static bool relaunchLater(const QString& executable);
};

} // namespace kavu
