#pragma once

#include <QString>

namespace kavu {

class Settings;

// The checks that run before the application model exists: settings kept
// under the former identifier, and whether onboarding opens.
class StartupChecks {
public:
    // The settings file the application kept under its former identifier
    // "local.velkor.app", beside the current one. Read, never written.
    static QString formerSettingsPath();

    // Copies every key of the former file that `settings` lacks, once; see
    // the flag "migratedFromLocalVelkor".
    static void migrateSettings(Settings& settings, const QString& formerPath);

    // True when onboarding should open: the flag is unset and the meetings
    // folder holds no visible entry. Sets the flag when it finds one.
    static bool needsOnboarding(Settings& settings, const QString& meetingsFolder);

    // True when Qt Quick should draw in software: no graphics device in
    // `driFolder` (a virtual machine, a server's X display), where OpenGL
    // would be emulated by a software rasteriser that costs far more memory
    // and processor time than Qt Quick's own software renderer. A backend
    // the user names in the environment is left alone.
    static bool drawsInSoftware(const QString& driFolder = QStringLiteral("/dev/dri"));
};

} // namespace kavu
