#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace kavu {

// The one reader and renderer of minutes: "## " headings, bullets, to-do lines
// ("- [ ] to-do — owner") and bold text. Stateless.
class MinutesFormatter {
public:
    MinutesFormatter() = delete;

    struct Section {
        QString title;     // without the "#" marks; empty before the first heading
        QStringList lines; // non-blank lines as written, tabs as four spaces
        QUuid id = QUuid::createUuid();
    };

    struct Task {
        QString line; // the line without its owner, box kept
        std::optional<QString> owner;
        friend bool operator==(const Task&, const Task&) = default;
    };

    // The title of a heading of one to three "#", or nothing.
    static std::optional<QString> headingTitle(const QString& line);
    // A checklist line split at its last " — " (or en dash) into line and owner.
    static std::optional<Task> parseTask(const QString& line);
    // Like parseTask, with the box removed from the text.
    static std::optional<Task> taskParts(const QString& line);
    // The minutes as sections, to-dos grouped by owner.
    static std::vector<Section> sections(const QString& minutes);
    // A section made only of two or more checklist lines, regrouped under
    // "**owner**" lines in order of first appearance, the unowned last.
    static QStringList groupedByOwner(const QStringList& lines);

private:
    static std::vector<Section> rawSections(const QString& minutes);
};

} // namespace kavu
