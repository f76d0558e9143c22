#pragma once

#include "model/MeetingBrief.h"
#include "records/Meeting.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace kavu {

class MeetingStore;
class ProjectStore;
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

    static constexpr qsizetype historyLimit = 60000;
    static constexpr std::size_t maxPendingLines = 150;

private:
    const MeetingStore& m_meetings;
    const TaskStore& m_tasks;
    const ProjectStore& m_projects;
    MeetingBrief::Merger m_merger;
};

} // namespace kavu
