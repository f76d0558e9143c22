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
};

} // namespace kavu
