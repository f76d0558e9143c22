#include "MinutesFormatter.h"

#include "foundation/AppLanguage.h"
#include "records/TaskLine.h"

#include <QRegularExpression>

namespace kavu {

std::optional<QString> MinutesFormatter::headingTitle(const QString& line)
{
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
    auto task = parseTask(line);
    if (!task)
        return std::nullopt;
    for (const QString& box : {QStringLiteral("- [ ]"), QStringLiteral("- [x]"), QStringLiteral("- [X]")}) {
        if (task->line.startsWith(box))
            task->line = task->line.mid(box.size());
    }
    task->line = task->line.trimmed();
    return task;
}

std::vector<MinutesFormatter::Section> MinutesFormatter::rawSections(const QString& minutes)
{
    static const QRegularExpression lineBreaks(QStringLiteral("\\R"));
    std::vector<Section> result;
    QString title;
    QStringList body;
    for (const QString& line : minutes.split(lineBreaks)) {
        const QString trimmed = line.trimmed();
        if (const auto heading = headingTitle(trimmed)) {
            if (!body.isEmpty())
                result.push_back(Section{title, body});
            title = *heading;
            body.clear();
        } else if (!trimmed.isEmpty()) {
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

QStringList MinutesFormatter::groupedByOwner(const QStringList& lines)
{
    if (lines.size() < 2)
        return lines;
    std::vector<Task> tasks;
    for (const QString& line : lines) {
        auto task = parseTask(line);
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

} // namespace kavu
