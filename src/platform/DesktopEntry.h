#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kavu {

// Kavu's desktop entries (the application menu's, the autostart one) and the
// Exec lines they carry.
class DesktopEntry {
public:
    static constexpr const char* fileName = "local.kavu.Kavu.desktop";

    // One argument in the form an Exec line needs, % doubled so no field
    // code is seen. One that holds a reserved character goes in double
    // quotes, with ", `, $ and \ escaped for the quoting, then every
    // backslash written twice for the value string; control characters take
    // the value string's escapes.
    static QString execArgument(const QString& argument);

    // The start of an Exec line that runs `program`: its argument, or, for a
    // path holding %, which GLib's launchers look up before they read %% as
    // %, the shell running that argument as its $0.
    static QString execProgram(const QString& program);

    // An Exec value read back into its arguments, the way a launcher reads
    // it: escapes of the value string first, then quoting; %% becomes %, and
    // a field code (%u, %f, …) stays as it is. Empty when the line is
    // malformed (an unclosed quote, a stray reserved character).
    static std::optional<QStringList> execArguments(const QString& value);

    // The program an Exec value runs (as execProgram writes it) and the
    // text after it, unchanged. Empty program when malformed.
    static std::pair<QString, QString> splitProgram(const QString& value);

    // The value of `key` in the [Desktop Entry] group of an entry's text.
    static QString value(const QString& text, const QString& key);
};

} // namespace kavu
