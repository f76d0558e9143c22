/*
 * Splits a line of the minutes into to-do text and owner, by looking for a check box at its start
 * and for the last dash with white space on both sides. taskParts builds on parseTaskLine and only
 * drops the box, so both agree on what is a to-do and on who owns it.
 */
#include "TaskLine.h"

#include "foundation/TextUnits.h"

#include <QStringList>

namespace kavu {

namespace {

bool isDash(QChar c)
{
    return c == QChar(0x2014) || c == QChar(0x2013);
}

} // namespace

QString trimHorizontal(const QString& text)
{
    // Unicode space separators (no-break and thin spaces too) and the tab.
    const auto horizontal = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && horizontal(text.at(from)))
        ++from;
    while (to > from && horizontal(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

std::optional<TaskLineParts> parseTaskLine(const QString& line)
{
    const QString trimmed = trimHorizontal(line);
    const QStringList boxes = {QStringLiteral("- [ ]"), QStringLiteral("- [x]"), QStringLiteral("- [X]")};
    bool isTask = false;
    for (const QString& box : boxes)
        isTask = isTask || trimmed.startsWith(box);
    if (!isTask)
        return std::nullopt;

    // The owner follows the last "white space, dash, white space".
    qsizetype split = -1;
    // Scanned from the end so that earlier dashes stay in the text. isDash leaves out the plain
    // hyphen, so the box's own never splits. In "- [ ] Send it — Ana" the dash is at 14, split
    // becomes 13, the text is the first 13 characters and the owner starts at 16.
    for (qsizetype i = trimmed.size() - 2; i >= 1; --i) {
        if (isDash(trimmed.at(i)) && trimmed.at(i - 1).isSpace() && trimmed.at(i + 1).isSpace()) {
            split = i - 1;
            break;
        }
    }

    TaskLineParts parts;
    QString text = trimmed;
    if (split >= 0) {
        text = trimmed.left(split);
        QString owner = trimCharacters(trimHorizontal(trimmed.mid(split + 3)), u"*_.");
        const QString lowered = owner.toLower();
        // These words are cut from the text all the same; only the owner stays unset.
        const bool none = owner.isEmpty() || lowered == u"sin responsable" || lowered == u"unassigned"
            || lowered == u"nadie" || lowered == u"none";
        if (!none)
            parts.owner = owner;
    }
    parts.text = trimHorizontal(text);
    return parts;
}

std::optional<TaskLineParts> taskParts(const QString& line)
{
    auto parts = parseTaskLine(line);
    if (!parts)
        return std::nullopt;
    // A line such as "- [ ] — Ana" ends with an empty text and an owner, so callers must expect an
    // empty text.
    for (const QString& box : {QStringLiteral("- [ ]"), QStringLiteral("- [x]"), QStringLiteral("- [X]")}) {
        if (parts->text.startsWith(box))
            parts->text = parts->text.mid(box.size());
    }
    parts->text = trimHorizontal(parts->text);
    return parts;
}

} // namespace kavu
