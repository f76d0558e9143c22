#pragma once

#include <QString>

#include <optional>

namespace kavu {

// The user's freedesktop Trash ($XDG_DATA_HOME/Trash): the item is renamed
// into files/ with its .trashinfo beside, so the file manager can restore
// it. Qt's own moveToTrash refuses in some set-ups (a root session in a
// sandbox); this one keeps to the freedesktop Trash layout and nothing
// more. Items on another file system than the Trash are refused.
class Trash {
public:
    // The path the item now has in the Trash, or none when it could not go.
    static std::optional<QString> move(const QString& path);
};

} // namespace kavu
