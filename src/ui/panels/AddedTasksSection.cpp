/*
 * Builds the rows for one meeting's added tasks and passes the user's edits on. items() joins the
 * stored tasks with the user's name, and makeRows() adds the statuses and turns them into maps for
 * QML. Edits go to the task store or the callbacks and never touch the rows directly; these are
 * rebuilt when either store signals a change.
 */
#include "AddedTasksSection.h"

#include "foundation/TextUnits.h"
#include "records/MeetingStore.h"
#include "records/TaskStore.h"

#include <QCoreApplication>
#include <QVariantMap>

namespace kavu {

AddedTasksSection::AddedTasksSection(MeetingStore& store, TaskStore& tasks, QString meetingID, Actions actions,
                                     QObject* parent)
    : QObject(parent), m_store(&store), m_tasks(&tasks), m_meetingID(std::move(meetingID)),
      m_actions(std::move(actions))
{
    connect(&store, &MeetingStore::meetingsChanged, this, &AddedTasksSection::refresh);
    connect(&tasks, &TaskStore::changed, this, &AddedTasksSection::refresh);
    // Filled here without a signal, so the first read by QML already finds the rows.
    m_rows = makeRows();
}

// The rows are made once per change of the stores: QML reads them again at
// every keystroke in the entry field, and each making copies the meeting.
void AddedTasksSection::refresh()
{
    m_rows = makeRows();
    emit changed();
}

std::vector<ActionItem> AddedTasksSection::items() const
{
    std::vector<ActionItem> items;
    if (!m_store)
        return items;
    const std::optional<Meeting> meeting = m_store->meeting(m_meetingID);
    if (!meeting || !meeting->addedTasks)
        return items;
    const QString userName = m_actions.userName ? m_actions.userName() : QString();
    // Made once before the loop, as the labels depend on the name alone.
    const QSet<QString> mine = ActionItem::myLabels(userName);
    for (const AddedTask& task : *meeting->addedTasks) {
        ActionItem item;
        // With a meeting id the key comes from that id and the task's text, so it follows the
        // wording; without one it comes from the task's own id.
        item.key = meeting->id.isEmpty() ? ActionItem::ownKey(task.id) : ActionItem::taskKey(meeting->id, task.text);
        item.meetingID = meeting->id;
        // The user's title wins, then the automatic one, then the application's name.
        item.meetingTitle = meeting->customTitle.value_or(meeting->autoTitle.value_or(meeting->appName));
        item.meetingDate = meeting->startedAt;
        item.text = task.text;
        item.owner = task.owner ? *task.owner : ActionItem::defaultOwner(userName);
        // A task without an owner belongs to the user; a named owner must match one of the user's
        // labels.
        item.isMine = !task.owner || mine.contains(ActionItem::ownerName(*task.owner));
        item.addedID = task.id;
        items.push_back(item);
    }
    return items;
}

QVariantList AddedTasksSection::makeRows() const
{
    QVariantList rows;
    for (const ActionItem& item : items()) {
        const ActionStatus status = m_tasks ? m_tasks->status(item) : ActionStatus::open;
        QVariantMap row;
        row[QStringLiteral("id")] = item.id();
        row[QStringLiteral("text")] = item.text;
        row[QStringLiteral("status")] = actionStatusText(status);
        row[QStringLiteral("symbol")] = status == ActionStatus::done ? QStringLiteral("checkmark.square.fill")
            : status == ActionStatus::dismissed                     ? QStringLiteral("minus.square")
                                                                     : QStringLiteral("square");
        // Done and dismissed are both struck through, and the help text offers to reopen either.
        row[QStringLiteral("struck")] = status != ActionStatus::open;
        row[QStringLiteral("help")] = status == ActionStatus::open
            ? QCoreApplication::translate("Kavu", "Marcar como hecha")
            : QCoreApplication::translate("Kavu", "Reabrir");
        // The name is shown only for somebody else's task; the user's own rows get an empty
        // string.
        row[QStringLiteral("owner")] = !item.isMine && item.owner ? *item.owner : QString();
        rows.push_back(row);
    }
    return rows;
}

void AddedTasksSection::setDraft(const QString& draft)
{
    if (draft == m_draft)
        return;
    m_draft = draft;
    emit changed();
}

bool AddedTasksSection::canAdd() const
{
    return !trimCharacters(m_draft, u" \t").isEmpty();
}

void AddedTasksSection::add()
{
    if (!m_actions.addTask)
        return;
    // The draft goes out as typed, untrimmed. On false it stays in the field, so the user loses
    // nothing.
    if (m_actions.addTask(m_draft, m_meetingID))
        setDraft(QString());
}

void AddedTasksSection::toggle(int index)
{
    // The index refers to the row order, which is the order of items(). The list is read afresh,
    // because the rows hold display values without the key, and the range check covers a list that
    // has become shorter.
    const std::vector<ActionItem> all = items();
    if (index < 0 || size_t(index) >= all.size() || !m_tasks)
        return;
    const ActionItem& item = all[size_t(index)];
    // A dismissed task goes back to open first, so it takes a second click to mark it done.
    m_tasks->set(m_tasks->status(item) == ActionStatus::open ? ActionStatus::done : ActionStatus::open, item.key);
}

void AddedTasksSection::remove(int index)
{
    const std::vector<ActionItem> all = items();
    if (index < 0 || size_t(index) >= all.size() || !m_actions.deleteAddedTask)
        return;
    // The callback gets the whole item, whose addedID tells apart two tasks with the same text.
    m_actions.deleteAddedTask(all[size_t(index)]);
}

} // namespace kavu
