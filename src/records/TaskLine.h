#pragma once

#include <QString>
#include <optional>

namespace kavu {

// One to-do line of the minutes split into its text and owner:
// "- [ ] text — owner" (also "- [x]"/"- [X]", and an en dash).
struct TaskLineParts {
    QString text;
    std::optional<QString> owner;

    friend bool operator==(const TaskLineParts&, const TaskLineParts&) = default;
};

// A to-do line split into the line without its owner (box kept) and the
// owner; nothing unless the line, trimmed of spaces and tabs, starts with a
// check box. Owners meaning nobody ("sin responsable", "none", …) give none.
std::optional<TaskLineParts> parseTaskLine(const QString& line);

// Like parseTaskLine, with the box removed from the text.
std::optional<TaskLineParts> taskParts(const QString& line);

// Trims Unicode space separators and tabs only (not line breaks).
QString trimHorizontal(const QString& text);

} // namespace kavu
