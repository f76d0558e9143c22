#pragma once

#include "model/MeetingBrief.h"
#include "records/Meeting.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kavu {

class MeetingStore;
class ProjectStore;
class TaskItems;
class TaskStore;

// What happened before a meeting, read from the stores on every call: the
// series' earlier minutes, the projects' open to-dos, and a series' brief.
// Main thread; writes nothing.
class SeriesContext {
public:
    SeriesContext(const MeetingStore& meetings, const TaskStore& tasks, const ProjectStore& projects,
                  MeetingBrief::Merger merger = &MeetingBrief::merged);

    // The minutes of earlier meetings with the same custom title.
    QString seriesHistory(const Meeting& meeting) const;
    // One checklist line per open to-do that other meetings of the same
    // projects left, newest first, at most 150.
    QString projectPending(const Meeting& meeting, const QString& userName) const;
    // The brief of series `key` before `date`; nothing when no earlier
    // meeting of the series has minutes.
    std::optional<MeetingBrief> brief(const QString& key, const QDateTime& date, const QString& userName) const;

    // What a brief is made from, copied on the main thread so that the brief
    // can be built on another one while the stores change.
    struct BriefInput {
        QString key;
        // The series' meetings with minutes before the date, newest first:
        // their titles, times, minutes, added to-dos and notes only.
        std::vector<Meeting> earlier;
        std::map<QString, ActionStatus> closed; // to-dos not open, by key
        QSet<QString> notSame;
        QSet<QString> sameAs;
        QString userName;
        bool english = false; // the interface language, for to-dos without an owner
        QString none;         // the minutes' word for "nothing" in that language
        std::shared_ptr<TaskItems> kept; // each meeting's to-dos between builds; none: derived afresh
        MeetingBrief::Merger merger;
    };
    // Main thread.
    BriefInput briefInput(const QString& key, const QDateTime& date, const QString& userName,
                          std::shared_ptr<TaskItems> kept = nullptr) const;
    // Any thread; nothing when no earlier meeting of the series has minutes.
    static std::optional<MeetingBrief> brief(BriefInput input);

    static constexpr qsizetype historyLimit = 60000;
    static constexpr std::size_t maxPendingLines = 150;

private:
    const MeetingStore& m_meetings;
    const TaskStore& m_tasks;
    const ProjectStore& m_projects;
    MeetingBrief::Merger m_merger;
};

} // namespace kavu
