#pragma once

#include "LoginItem.h"

namespace kavu {

// An XDG autostart entry: $XDG_CONFIG_HOME/autostart/local.kavu.Kavu.desktop
// running the command that starts Kavu as the user does. Enabled when the
// entry exists and is not switched off; approval is never asked here.
class AutostartLoginItem final : public LoginItem {
public:
    // `command` is the program to run, unquoted; default: the launcher named
    // by KAVU_LAUNCHER, else this executable.
    explicit AutostartLoginItem(QString command = defaultCommand(), QString folder = defaultFolder());

    static QString defaultCommand();
    static QString defaultFolder();
    QString entryPath() const;

    Status status() const override;
    std::expected<void, QString> registerItem() override;
    std::expected<void, QString> unregisterItem() override;

private:
    QString m_command;
    QString m_folder;
};

} // namespace kavu
