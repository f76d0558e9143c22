#pragma once

#include "records/ActionItem.h"
#include "records/Meeting.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <map>
#include <vector>

namespace kavu {

class LanguageServices;
class TaskStore;

// The figures of one week (Monday to the summary's moment): meetings held,
// the user's to-dos and how many are done, and what others owe the user.
struct WeekSummary {
    QDateTime start;
    int meetingCount = 0;
    std::vector<ActionItem> mine;
    int mineDone = 0;
    std::vector<ActionItem> owed; // last 30 days, one per group, newest first

    struct Person {
        QString owner; // the name as first written
        std::vector<ActionItem> items;
    };
    // The owed to-dos by person, in order of first appearance; "Marta
    // (ventas)" and "marta" are one person.
    std::vector<Person> owedByPerson() const;

    // The week that contains `now`, from the stored meetings and the task
    // store. Callers holding the application model pass its store's
    // meetings, its task store and the user's name.
    static WeekSummary make(const std::vector<Meeting>& meetings, const TaskStore& tasks, const QString& userName,
                            const QDateTime& now);
    static WeekSummary make(const std::vector<Meeting>& meetings, const TaskStore& tasks, const QString& userName,
                            const QDateTime& now, const LanguageServices& language);

    // What the summary reads of the task store, copied on the main thread
    // so that the summary can be made on another one while the store changes.
    struct Marks {
        std::map<QString, ActionStatus> closed; // by key; a key not here is open
        QSet<QString> notSame;
        QSet<QString> sameAs;
        std::vector<ActionItem> typed; // the user's typed to-dos
        static Marks of(const TaskStore& tasks, const QString& userName);
        ActionStatus status(const ActionItem& item) const;
    };
    // The same from copies, on any thread: the meetings need only what
    // to-do extraction reads, and `english` is the interface language.
    static WeekSummary make(const std::vector<Meeting>& meetings, const Marks& marks, const QString& userName,
                            bool english, const QDateTime& now, const LanguageServices& language);
    // The earliest start of a meeting the summary made at `now` reads.
    static QDateTime earliest(const QDateTime& now);

    // The first instant of the Monday-based week holding `now`, local time.
    static QDateTime weekStart(const QDateTime& now);
};

} // namespace kavu
