#pragma once

#include "foundation/AppLocation.h"

#include <QString>

namespace kavu {

// Where the running application lives. Only a relocatable application
// folder (the install step writes the mark "kavu.relocatable" beside the
// executable) may be moved or updated in place; a packaged copy or a build
// tree has no such folder.
class AppFolder {
public:
    static constexpr const char* markName = AppLocation::markName;

    // The application folder the launcher named, else the folder of the
    // running executable when it carries the mark (symbolic links resolved);
    // else empty.
    static QString current();
    // The name, inside that folder, of what starts Kavu: the launcher, else
    // the executable.
    static QString startName();
    // The same test for a given executable path.
    static QString of(const QString& executablePath);

    // Starts `executable` about one second from now, detached, once this
    // process has gone. The path is passed as an argument, never as shell text.
    static bool relaunchLater(const QString& executable);
};

} // namespace kavu
