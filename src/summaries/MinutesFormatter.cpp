/*
 * Turns the Markdown of minutes into sections and renders those for the pasteboard. Text is split
 * at its headings, all-checklist sections are regrouped by owner, and html() and plainText() each
 * walk the resulting lines, sharing listItem() to tell bullets, boxes and paragraphs apart. The
 * owner lines that grouping inserts are ordinary bold text, which the renderers then treat as
 * such. copy() joins both renderings with an RTF made from the HTML; recap() reads the raw text on
 * its own.
 */
#include "MinutesFormatter.h"

#include "foundation/AppLanguage.h"
#include "foundation/Log.h"
#include "foundation/Settings.h"
#include "platform/Pasteboard.h"
#include "records/TaskLine.h"

#include <QRegularExpression>

namespace kavu {

std::optional<QString> MinutesFormatter::headingTitle(const QString& line)
{
    // Needs a space and some text after the marks, so "##" alone and "#### x" are no headings and
    // a returned title is never empty.
    static const QRegularExpression heading(QStringLiteral("^#{1,3}\\s+\\S"));
    const QString trimmed = line.trimmed();
    if (!heading.match(trimmed).hasMatch())
        return std::nullopt;
    qsizetype start = 0;
    while (start < trimmed.size() && trimmed.at(start) == u'#')
        ++start;
    return trimmed.mid(start).trimmed();
}

std::optional<MinutesFormatter::Task> MinutesFormatter::parseTask(const QString& line)
{
    const auto parts = parseTaskLine(line.trimmed());
    if (!parts)
        return std::nullopt;
    return Task{parts->text.trimmed(), parts->owner};
}

std::optional<MinutesFormatter::Task> MinutesFormatter::taskParts(const QString& line)
{
    // Qualified because the member of the same name hides the free function; unqualified, this
    // would call itself.
    const auto parts = kavu::taskParts(line.trimmed());
    if (!parts)
        return std::nullopt;
    return Task{parts->text.trimmed(), parts->owner};
}

std::vector<MinutesFormatter::Section> MinutesFormatter::rawSections(const QString& minutes)
{
    // Matches "\r\n" as one break, as well as a lone "\n" or "\r".
    static const QRegularExpression lineBreaks(QStringLiteral("\\R"));
    std::vector<Section> result;
    QString title;
    QStringList body;
    for (const QString& line : minutes.split(lineBreaks)) {
        const QString trimmed = line.trimmed();
        if (const auto heading = headingTitle(trimmed)) {
            // A section is stored only once it has lines, so a heading directly followed by
            // another one disappears with its title.
            if (!body.isEmpty())
                result.push_back(Section{title, body});
            title = *heading;
            body.clear();
        } else if (!trimmed.isEmpty()) {
            // The untrimmed line is kept because the renderers read nesting from its leading
            // spaces; with tabs turned into four spaces, a tabbed bullet counts as nested too.
            body.append(QString(line).replace(u'\t', QStringLiteral("    ")));
        }
    }
    if (!body.isEmpty())
        result.push_back(Section{title, body});
    return result;
}

std::vector<MinutesFormatter::Section> MinutesFormatter::sections(const QString& minutes)
{
    auto result = rawSections(minutes);
    for (Section& section : result)
        section.lines = groupedByOwner(section.lines);
    return result;
}

// Works in two passes: the first parses every line and collects the distinct owners, the second
// gathers each owner's tasks in their original order. Tasks of Ana, nobody, Luis and Ana come out
// as Ana with two, Luis with one, then the unowned one.
QStringList MinutesFormatter::groupedByOwner(const QStringList& lines)
{
    if (lines.size() < 2)
        return lines;
    std::vector<Task> tasks;
    for (const QString& line : lines) {
        auto task = parseTask(line);
        // One line that is no task leaves the whole section as it was, so no text is lost or moved
        // away from its context.
        if (!task)
            return lines;
        tasks.push_back(std::move(*task));
    }
    QStringList owners;
    bool anyUnowned = false;
    for (const Task& task : tasks) {
        if (!task.owner)
            anyUnowned = true;
        else if (!owners.contains(*task.owner))
            owners.append(*task.owner);
    }
    QStringList result;
    for (const QString& owner : owners) {
        result.append(QStringLiteral("**") + owner + QStringLiteral("**"));
        for (const Task& task : tasks)
            if (task.owner == owner)
                result.append(task.line);
    }
    if (anyUnowned) {
        result.append(QStringLiteral("**") + tr("Sin responsable") + QStringLiteral("**"));
        for (const Task& task : tasks)
            if (!task.owner)
                result.append(task.line);
    }
    return result;
}

namespace {

bool isChecklistItem(const QString& item)
{
    return item.startsWith(u'☐') || item.startsWith(u'☑');
}

} // namespace

std::optional<QString> MinutesFormatter::recap(const QString& minutes)
{
    static const QRegularExpression lineBreaks(QStringLiteral("\\R"));
    static const QRegularExpression firstMarker(QStringLiteral("^[-*]\\s+(\\[[ xX]\\]\\s+)?"));
    QStringList collected;
    bool collecting = false;
    for (const QString& line : minutes.split(lineBreaks)) {
        const QString trimmed = line.trimmed();
        if (headingTitle(trimmed)) {
            // A heading ends the search only once text was collected; headings with nothing under
            // them are passed over, and text before the first heading is ignored.
            if (!collected.isEmpty())
                break;
            collecting = true;
        } else if (collecting && !trimmed.isEmpty()) {
            collected.append(trimmed);
        }
    }
    QString text = collected.join(u' ');
    // The pattern is anchored to the start of the joined text, so only the first line loses its
    // marker: "- [ ] a" and "- b" give "a - b".
    text.remove(firstMarker);
    text.remove(QStringLiteral("**"));
    text.remove(QStringLiteral("__"));
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString MinutesFormatter::inlineHTML(const QString& text)
{
    static const QRegularExpression bold(QStringLiteral("\\*\\*(.+?)\\*\\*"));
    static const QRegularExpression code(QStringLiteral("`(.+?)`"));
    QString out = text;
    // The ampersand goes first, or the "&" of a fresh "&lt;" would be escaped again. Tags are
    // added after all escaping so that they survive it. Quotes stay as they are, so the result
    // belongs between tags, not inside an attribute.
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    out.replace(bold, QStringLiteral("<b>\\1</b>"));
    out.replace(code, QStringLiteral("<code>\\1</code>"));
    return out;
}

// Replaces the Markdown marker of a list line with what the renderers need: a box character for
// to-dos, nothing for bullets. isChecklistItem() later recognises to-dos by that box alone.
std::optional<QString> MinutesFormatter::listItem(const QString& trimmedLine)
{
    const QString& t = trimmedLine;
    // Boxes are tested before plain bullets, since "- [ ] x" also starts with "- " and would
    // otherwise become a bullet reading "[ ] x".
    if (t.startsWith(QStringLiteral("- [ ]")))
        return QStringLiteral("☐ ") + t.mid(5).trimmed();
    if (t.startsWith(QStringLiteral("- [x]")) || t.startsWith(QStringLiteral("- [X]")))
        return QStringLiteral("☑ ") + t.mid(5).trimmed();
    if (t.startsWith(QStringLiteral("- ")) || t.startsWith(QStringLiteral("* ")) || t.startsWith(QStringLiteral("• ")))
        return t.mid(2);
    return std::nullopt;
}

QString MinutesFormatter::html(const std::vector<Section>& sections)
{
    QString out;
    for (std::size_t k = 0; k < sections.size(); ++k) {
        const Section& section = sections[k];
        if (k > 0)
            out += QStringLiteral("<p><br></p>");
        if (!section.title.isEmpty())
            out += QStringLiteral("<p><b>") + inlineHTML(section.title) + QStringLiteral("</b></p>");

        // To-dos wait in `pending` while bullets are written at once. Each kind of line first
        // flushes or closes the other kind, which keeps the output in the order of the lines.
        QStringList pending;
        bool listOpen = false;
        bool sublistOpen = false;
        const auto flushChecklist = [&] {
            for (const QString& item : pending)
                out += QStringLiteral("<div>") + item + QStringLiteral("</div>");
            pending.clear();
        };
        const auto closeSublist = [&] {
            if (sublistOpen)
                out += QStringLiteral("</ul>");
            sublistOpen = false;
        };
        // The inner list is closed before the outer one, and closing what is not open adds
        // nothing, so callers need not check.
        const auto closeLists = [&] {
            closeSublist();
            if (listOpen)
                out += QStringLiteral("</ul>");
            listOpen = false;
        };

        for (qsizetype j = 0; j < section.lines.size(); ++j) {
            const QString& line = section.lines[j];
            qsizetype indent = 0;
            while (indent < line.size() && line.at(indent) == u' ')
                ++indent;
            const QString t = line.trimmed();
            const auto item = listItem(t);
            if (!item) {
                flushChecklist();
                closeLists();
                out += QStringLiteral("<p>") + inlineHTML(t) + QStringLiteral("</p>");
            } else if (isChecklistItem(*item)) {
                closeLists();
                pending.append(inlineHTML(*item));
            } else {
                flushChecklist();
                if (!listOpen) {
                    out += QStringLiteral("<ul>");
                    listOpen = true;
                }
                // Two or more leading spaces mean a nested bullet, and there is a single nested
                // level however deep the indent. "- a", "  - b", "- c" give an outer list with a,
                // an inner list with b, then c in the outer list again.
                if (indent < 2) {
                    closeSublist();
                } else if (!sublistOpen) {
                    out += QStringLiteral("<ul>");
                    sublistOpen = true;
                }
                out += QStringLiteral("<li>") + inlineHTML(*item) + QStringLiteral("</li>");
                // No later line would close the lists when the section ends in a bullet.
                if (j == section.lines.size() - 1)
                    closeLists();
            }
        }
        // Writes the to-dos of a section that ends in them.
        flushChecklist();
    }
    // Declares the encoding so that a reader of the fragment does not misread accents and boxes.
    return QStringLiteral("<meta charset=\"utf-8\">") + out;
}

QString MinutesFormatter::plainText(const std::vector<Section>& sections)
{
    static const QRegularExpression bold(QStringLiteral("\\*\\*(.+?)\\*\\*"));
    static const QRegularExpression code(QStringLiteral("`(.+?)`"));
    QStringList blocks;
    for (const Section& section : sections) {
        QStringList lines;
        if (!section.title.isEmpty())
            lines.append(section.title);
        for (qsizetype j = 0; j < section.lines.size(); ++j) {
            const QString& line = section.lines[j];
            // Five characters are the least that hold text between two pairs of asterisks. The
            // first line is left out so that no gap opens under the title.
            if (j > 0 && line.size() >= 5 && line.startsWith(QStringLiteral("**")) && line.endsWith(QStringLiteral("**"))) {
                lines.append(u'\n' + line); // an empty line before an owner
                continue;
            }
            // Any indent of two or more spaces becomes exactly four.
            const QString pad = line.startsWith(QStringLiteral("  ")) ? QStringLiteral("    ") : QString();
            const QString t = line.trimmed();
            if (const auto item = listItem(t))
                lines.append(pad + (isChecklistItem(*item) ? *item : QStringLiteral("• ") + *item));
            else
                lines.append(pad + t);
        }
        // Markers are removed last, from titles and owner lines too, because the test for owner
        // lines above depends on them.
        for (QString& line : lines) {
            line.replace(bold, QStringLiteral("\\1"));
            line.replace(code, QStringLiteral("\\1"));
        }
        blocks.append(lines.join(u'\n'));
    }
    return blocks.join(QStringLiteral("\n\n"));
}

bool MinutesFormatter::Credit::isOn()
{
    return Settings::shared().boolValue(QStringLiteral("creditLine"), true);
}

QString MinutesFormatter::Credit::text()
{
    return tr("Notas tomadas con Kavu · %1").arg(QLatin1StringView(siteHost));
}

void MinutesFormatter::copy(const std::vector<Section>& sections, bool credit, Pasteboard& pasteboard)
{
    pasteboard.clear();
    // Read once, so the HTML and the plain text agree even if the setting
    // changes meanwhile.
    const bool withCredit = credit && Credit::isOn();
    PasteboardContents contents;
    contents.html = html(sections);
    if (withCredit) {
        contents.html += QStringLiteral("<p style=\"color:#888888;font-size:12px\">— <a href=\"")
            + QLatin1StringView(Credit::siteAddress) + QStringLiteral("\">") + Credit::text().toHtmlEscaped()
            + QStringLiteral("</a></p>");
    }
    // Converted after the credit is appended, so the RTF carries it as well; the plain text gets
    // its own below.
    contents.rtf = pasteboard.rtfFromHtml(contents.html);
    contents.plainText = plainText(sections);
    if (withCredit)
        contents.plainText += QStringLiteral("\n\n— ") + Credit::text();
    pasteboard.write(contents);
}

void MinutesFormatter::copy(const std::vector<Section>& sections, bool credit)
{
    Pasteboard* pasteboard = Pasteboard::general();
    if (!pasteboard) {
        logWarning(QStringLiteral("no hay portapapeles para copiar el resumen"));
        return;
    }
    copy(sections, credit, *pasteboard);
}

} // namespace kavu
