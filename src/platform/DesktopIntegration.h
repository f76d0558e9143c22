#pragma once

#include <QString>

#include <expected>

namespace kavu {

// Kavu in the desktop's application menu and as the handler of kavu://
// links: the user's entry (applications folder) starts the application
// folder's launcher, and mimeapps.list names that entry as the scheme's
// default handler, as `xdg-mime default` does.
class DesktopIntegration {
public:
    struct Places {
        QString applications; // ~/.local/share/applications
        QString config;       // ~/.config, where mimeapps.list lives
    };
    static Places userPlaces();

    static constexpr const char* scheme = "x-scheme-handler/kavu";

    // The entry's text for a folder and its launcher.
    static QString entryText(const QString& appFolder, const QString& launcher);

    // Writes the entry (only when it changed) and registers the handler. A
    // mimeapps.list that exists but cannot be read is left alone.
    static std::expected<void, QString> install(const QString& appFolder, const QString& launcher,
                                                const Places& places = userPlaces());

    // `text` of a mimeapps.list with `key` set to `value` in [group]; every
    // other line kept.
    static QString withKey(const QString& text, const QString& group, const QString& key, const QString& value);
};

} // namespace kavu
