#pragma once

#include "foundation/Clock.h"
#include "records/AddedTask.h"
#include "records/Meeting.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <map>
#include <optional>
#include <vector>

namespace kavu {

// What the user did with a to-do; every key without a stored status is open.
enum class ActionStatus { open, done, dismissed };

// A to-do's stored state, by its key (`ActionItem::taskKey`); a key not
// stored is open.
struct TaskEntry {
    ActionStatus status = ActionStatus::open;
    QDateTime updatedAt;
    friend bool operator==(const TaskEntry&, const TaskEntry&) = default;
};
using TaskStates = std::map<QString, TaskEntry>;

QString actionStatusText(ActionStatus status);
// Nothing for any text but "open", "done" and "dismissed".
std::optional<ActionStatus> actionStatusFromText(const QString& text);

// One to-do of a meeting's minutes or added tasks, or of the user's own list.
// Built afresh from the meetings whenever a list is needed; never stored.
struct ActionItem {
    QString key;
    QString meetingID;   // empty for a task of no meeting
    QString meetingTitle;
    QDateTime meetingDate;
    QString text;
    std::optional<QString> owner;
    bool isMine = false;
    std::optional<QUuid> addedID;

    friend bool operator==(const ActionItem&, const ActionItem&) = default;

    // Identity in lists and the unit of de-duplication: the key, "|" and the
    // owner lower-cased. One text with two owners shares one key.
    QString id() const;

    // Every meeting's to-dos in the order given: the task lines of its
    // minutes, then its added tasks, each item once per meeting.
    static std::vector<ActionItem> extract(const std::vector<Meeting>& meetings, const QString& userName);
    // One meeting's, as extract({meeting}) gives them.
    static std::vector<ActionItem> extract(const Meeting& meeting, const QString& userName);
    // The same on any thread: `english` is the interface language, read
    // before on the main thread.
    static std::vector<ActionItem> extract(const Meeting& meeting, const QString& userName, bool english);

    // The meeting identifier, "|" and the text lower-cased with white space
    // collapsed. Diacritics and punctuation are kept.
    static QString taskKey(const QString& meetingID, const QString& text);
    // The key of a typed task that belongs to no meeting.
    static QString ownKey(const QUuid& taskID);

    // The labels that make an owner the user's: the whole name, "yo", "me".
    static QSet<QString> myLabels(const QString& userName);
    // An owner without its parenthesised tail, trimmed and lower-cased.
    static QString ownerName(const QString& owner);

    // The owner shown for a typed task without one: the user's name, else
    // "Yo" ("Me" when the interface is English).
    static QString defaultOwner(const QString& userName);
    static QString defaultOwner(const QString& userName, bool english);
};

// The minutes cut at every line-break character (a CR LF pair gives an
// empty line between them).
QStringList minutesLines(const QString& minutes);

// A task from what the user typed, with its owner read after a dash;
// nothing when the text is blank.
std::optional<AddedTask> addedTaskFromTyped(const QString& typed, const Clock& clock = Clock::system());

} // namespace kavu
