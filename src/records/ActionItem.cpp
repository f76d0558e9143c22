/*
 * Builds the list of to-dos from meetings by joining the task lines of the minutes with the tasks
 * the user typed. extract() turns both sources into ActionItems and drops repeats by id(), which
 * is the key plus the owner. The keys and owner labels are lower-cased on both sides of a
 * comparison, so a change to one normalizing step has to be matched in the others.
 * addedTaskFromTyped() reads typed text through the same taskParts() as the minutes.
 */
#include "ActionItem.h"

#include "foundation/AppLanguage.h"
#include "records/TaskLine.h"

#include <QHash>

namespace kavu {

QString actionStatusText(ActionStatus status)
{
    switch (status) {
    case ActionStatus::done: return QStringLiteral("done");
    case ActionStatus::dismissed: return QStringLiteral("dismissed");
    case ActionStatus::open: break;
    }
    return QStringLiteral("open");
}

std::optional<ActionStatus> actionStatusFromText(const QString& text)
{
    // The match is exact and case-sensitive: "Done" gives nothing.
    if (text == u"open")
        return ActionStatus::open;
    if (text == u"done")
        return ActionStatus::done;
    if (text == u"dismissed")
        return ActionStatus::dismissed;
    return std::nullopt;
}

QString ActionItem::id() const
{
    // A missing owner and an empty one give the same id, ending in "|".
    return key + u'|' + (owner ? owner->toLower() : QString());
}

QString ActionItem::taskKey(const QString& meetingID, const QString& text)
{
    // For meeting "m1", "  Call   Ana " becomes "m1|call ana", so spacing and case do not make a
    // new task. Changing this would detach statuses stored under the old keys.
    return meetingID + u'|' + text.toLower().simplified();
}

QString ActionItem::ownKey(const QUuid& taskID)
{
    // Built from the identifier, not the text, so two tasks of the same wording keep separate
    // states and rewording one keeps its key.
    return QStringLiteral("own|") + uuidText(taskID);
}

QSet<QString> ActionItem::myLabels(const QString& userName)
{
    QSet<QString> labels{QStringLiteral("yo"), QStringLiteral("me")};
    const QString name = trimHorizontal(userName).toLower();
    // A blank name must stay out: ownerName() turns "(x)" into an empty string, which would then
    // count as the user.
    if (!name.isEmpty())
        labels.insert(name);
    return labels;
}

QString ActionItem::ownerName(const QString& owner)
{
    QString text = owner;
    // "Equipo Legal (externo)": the tail from the first "(" goes when the
    // text ends with ")".
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    if (end > 0 && text.at(end - 1) == u')') {
        // Cutting at the first "(" removes several groups at once: "Ana (a) (b)" gives "ana". A
        // text ending in ")" without any "(" stays whole.
        qsizetype open = text.indexOf(u'(');
        if (open >= 0 && open < end - 1) {
            while (open > 0 && text.at(open - 1).isSpace())
                --open;
            text = text.left(open);
        }
    }
    return trimHorizontal(text).toLower();
}

QString ActionItem::defaultOwner(const QString& userName)
{
    return defaultOwner(userName, AppLanguage::isEnglish());
}

QString ActionItem::defaultOwner(const QString& userName, bool english)
{
    if (!userName.isEmpty())
        return userName;
    return english ? QStringLiteral("Me") : QStringLiteral("Yo");
}

QStringList minutesLines(const QString& minutes)
{
    QStringList lines;
    QString current;
    for (const QChar c : minutes) {
        const char16_t u = c.unicode();
        // The range 0x0A to 0x0D covers line feed, vertical tab, form feed and carriage return;
        // the others are next line, line separator and paragraph separator.
        if ((u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029) {
            lines.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    lines.append(current);
    return lines;
}

std::vector<ActionItem> ActionItem::extract(const std::vector<Meeting>& meetings, const QString& userName)
{
    std::vector<ActionItem> out;
    for (const Meeting& meeting : meetings) {
        std::vector<ActionItem> items = extract(meeting, userName);
        out.insert(out.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    }
    return out;
}

std::vector<ActionItem> ActionItem::extract(const Meeting& meeting, const QString& userName)
{
    return extract(meeting, userName, AppLanguage::isEnglish());
}

std::vector<ActionItem> ActionItem::extract(const Meeting& meeting, const QString& userName, bool english)
{
    const QSet<QString> labels = myLabels(userName);
    std::vector<ActionItem> out;
    // A title that is set wins even when it is an empty string; only an absent one falls through
    // to the next.
    const QString title = meeting.customTitle ? *meeting.customTitle
        : meeting.autoTitle                   ? *meeting.autoTitle
                                              : meeting.appName;

    // Built before the minutes are read but appended after them, so a minutes line wins over a
    // typed task with the same id.
    std::vector<ActionItem> added;
    if (meeting.addedTasks) {
        for (const AddedTask& task : *meeting.addedTasks) {
            ActionItem item;
            // A task in a meeting is keyed by its text, the way minutes lines are, so the two can
            // be recognized as one; a task of no meeting uses its own identifier.
            item.key = meeting.id.isEmpty() ? ownKey(task.id) : taskKey(meeting.id, task.text);
            item.meetingID = meeting.id;
            item.meetingTitle = title;
            item.meetingDate = meeting.startedAt;
            item.text = task.text;
            item.owner = task.owner ? *task.owner : defaultOwner(userName, english);
            // A typed task without an owner belongs to the user, whereas a minutes line without
            // one, further down, belongs to nobody in particular.
            item.isMine = !task.owner || labels.contains(ownerName(*task.owner));
            item.addedID = task.id;
            added.push_back(std::move(item));
        }
    }

    if (!meeting.summary)
        return added;

    QSet<QString> kept;
    for (const QString& line : minutesLines(*meeting.summary)) {
        const auto parts = taskParts(line);
        if (!parts || parts->text.isEmpty())
            continue;
        ActionItem item;
        item.key = taskKey(meeting.id, parts->text);
        item.meetingID = meeting.id;
        item.meetingTitle = title;
        item.meetingDate = meeting.startedAt;
        item.text = parts->text;
        item.owner = parts->owner;
        item.isMine = parts->owner && labels.contains(ownerName(*parts->owner));
        // The id includes the owner, so one text assigned to "Luis" and to "Eva" gives two items,
        // while a repeat for "Luis" is skipped.
        if (kept.contains(item.id()))
            continue;
        kept.insert(item.id());
        out.push_back(std::move(item));
    }
    // A typed task dropped here takes its addedID with it; the item kept from the minutes has
    // none.
    for (ActionItem& item : added) {
        if (kept.contains(item.id()))
            continue;
        kept.insert(item.id());
        out.push_back(std::move(item));
    }
    return out;
}

std::optional<AddedTask> addedTaskFromTyped(const QString& typed, const Clock& clock)
{
    const QString trimmed = typed.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    AddedTask task{QUuid::createUuid(), trimmed, std::nullopt, clock.now()};
    // The checkbox prefix makes the typed text look like a task line of the minutes, so both are
    // split into text and owner by the same rules. When that yields no text, the whole trimmed
    // input stays as the task, without an owner.
    if (const auto parts = taskParts(QStringLiteral("- [ ] ") + trimmed); parts && !parts->text.isEmpty()) {
        task.text = parts->text;
        task.owner = parts->owner;
    }
    return task;
}

} // namespace kavu
