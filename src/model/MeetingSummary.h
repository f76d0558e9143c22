#pragma once

#include "foundation/Clock.h"
#include "foundation/TelemetrySink.h"
#include "records/CalendarEvent.h"
#include "records/Meeting.h"
#include "summaries/Summarizer.h"
#include "summaries/SummaryEngine.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <functional>

namespace kavu {

class MeetingStore;
class ProjectStore;
class TaskStore;

// Turns a meeting's stored transcript into minutes and writes what follows
// from them into the meeting as stored after the wait. Main thread.
class MeetingSummary : public QObject {
    Q_OBJECT

public:
    struct Preferences {
        QString userName;
        QString userRole;
        QString userContext;
        QString summaryStyle;
        SummaryEngine engine = SummaryEngine::automatic;
        int audioRetentionDays = 7;
        QStringList vocabulary;
    };
    struct Hooks {
        std::function<Preferences()> preferences;
        // The names of the event's invitees other than the user.
        std::function<QStringList(const CalendarEvent&)> invitees;
        std::function<QString(const Meeting&)> seriesHistory;
        std::function<QString(const Meeting&)> projectPending;
        // Starts the two to-do passes without waiting for them.
        std::function<void(const QString& id)> startTaskPasses;
        std::function<void()> cleanUpAudio;
    };

    MeetingSummary(MeetingStore& store, TaskStore& tasks, ProjectStore& projects, TelemetrySink& telemetry, Hooks hooks,
                   Summarizer::Engines engines = {}, const Clock& clock = Clock::system(), QObject* parent = nullptr);

    // Never throws; writes the meeting's final status itself.
    QCoro::Task<void> summarize(QString id);

private:
    MeetingStore& m_store;
    TaskStore& m_tasks;
    ProjectStore& m_projects;
    TelemetrySink& m_telemetry;
    Hooks m_hooks;
    Summarizer::Engines m_engines;
    const Clock& m_clock;
};

} // namespace kavu
