#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace kavu {

class Pasteboard;

// The one reader and renderer of minutes: "## " headings, bullets, to-do lines
// ("- [ ] to-do — owner") and bold text. Stateless but for copy(), which
// writes to a pasteboard, and Credit::isOn(), which reads one setting.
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

    // One line of text from the first section after a heading that has
    // lines, without its first bullet or box and without bold markers.
    static std::optional<QString> recap(const QString& minutes);
    // An HTML fragment: headings as bold paragraphs, bullets as (nested)
    // lists, to-dos as divs starting with a box, sections apart by an empty
    // paragraph. The text is escaped.
    static QString html(const std::vector<Section>& sections);
    // Plain text: bullets with "• ", to-dos with their box, sub-bullets
    // indented by four spaces, an empty line before each owner but the first.
    static QString plainText(const std::vector<Section>& sections);

    // The credit line that copies may carry, naming where Kavu comes from.
    struct Credit {
        static constexpr const char* siteAddress = "https://kavu.app";
        static constexpr const char* siteHost = "kavu.app";
        // The "creditLine" setting; on when absent or not a boolean.
        static bool isOn();
        static QString text();
    };

    // Puts the sections on the pasteboard as HTML, RTF when it can be made,
    // and plain text, with the credit line when asked and the setting allows.
    static void copy(const std::vector<Section>& sections, bool credit, Pasteboard& pasteboard);
    // Same, on the process-wide pasteboard; nothing when none is set.
    static void copy(const std::vector<Section>& sections, bool credit);

private:
    static std::vector<Section> rawSections(const QString& minutes);
    static QString inlineHTML(const QString& text);
    static std::optional<QString> listItem(const QString& trimmedLine);
};

} // namespace kavu
