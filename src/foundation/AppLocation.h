#pragma once

#include <QString>

namespace kavu {

// Where the running program lives and how it is started again. An
// application folder starts the program through its own loader, so this
// process's executable names the loader; the folder's launcher says where
// the folder is in KAVU_APP_DIR and names itself in KAVU_LAUNCHER.
class AppLocation {
public:
    static constexpr const char* markName = "kavu.relocatable";

    // The application folder given by KAVU_APP_DIR when it carries the mark,
    // symbolic links resolved; else empty.
    static QString folder();
    // The command that starts Kavu as the user does: KAVU_LAUNCHER, else
    // this executable.
    static QString launcher();
    // A helper program shipped with Kavu: the folder's bin/<name> in an
    // application folder, else <name> beside this executable when it is
    // there, else `fallback`.
    static QString helper(const QString& name, const QString& fallback);
};

} // namespace kavu
