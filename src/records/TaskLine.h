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

// Nothing unless the line, trimmed of spaces and tabs, starts with a check box.
std::optional<TaskLineParts> taskParts(const QString& line);

// Trims spaces and tabs only (not line breaks).
QString trimHorizontal(const QString& text);

} // namespace kavu
