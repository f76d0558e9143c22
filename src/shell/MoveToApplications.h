#pragma once

#include <QString>

#include <expected>
#include <functional>

namespace kavu {

class Settings;

// The two alerts of the offer; the application shows dialogs, tests answer.
class MoveAlerts {
public:
    virtual ~MoveAlerts() = default;
    // "¿Mover Kavu a Aplicaciones?": true for "Mover a Aplicaciones".
    virtual bool askToMove() = 0;
    // "No se pudo mover Kavu".
    virtual void showFailure() = 0;
};

// The offer, at launch, to move a relocatable application folder started
// from elsewhere into the user's ~/Applications. Packaged copies and build
// trees have no such folder and get no offer.
class MoveToApplications {
public:
    struct Context {
        QString appFolder;      // the relocatable folder, symbolic links resolved; empty for none
        QString executableName; // inside it
        QString home;
        std::function<bool(const QString& executable)> relaunch;
        std::function<void()> exitNow;
    };

    static Context current();

    static void offerIfNeeded(Settings& settings, MoveAlerts& alerts, const Context& context = current());

    static bool isInApplications(const QString& path, const QString& home);

    // Copies `source` to a temporary name beside `destination`; only once the
    // copy is whole is an existing destination trashed and the copy renamed
    // into place. On failure the partial copy goes and the old one stays.
    // The source then goes to the Trash; failing that is ignored.
    static std::expected<void, QString> install(const QString& source, const QString& destination);

    // Points Kavu's own desktop entries (the kavu:// handler, the autostart
    // entry) at `executable`, so a move leaves none pointing into the Trash.
    static void pointDesktopEntriesAt(const QString& executable);
};

} // namespace kavu
