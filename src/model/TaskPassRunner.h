#pragma once

#include "foundation/Clock.h"
#include "foundation/Settings.h"
#include "foundation/TelemetrySink.h"
#include "summaries/Summarizer.h"

#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

namespace kavu {

class MeetingStore;
class TaskStore;

// Runs the two cloud passes over the minutes' to-dos: which are one
// commitment written twice, and a sentence of context for each. Main thread;
// only the cloud call is awaited, and the meeting is read again after it.
class TaskPassRunner : public QObject {
    Q_OBJECT

public:
    struct Cloud {
        std::function<bool()> hasRoute;   // a route exists; ClaudeClient's by default
        Summarizer::Converse converse;    // ClaudeClient::converse by default
    };

    TaskPassRunner(MeetingStore& store, TaskStore& tasks, Settings& settings, TelemetrySink& telemetry,
                   std::function<QString()> userName, Cloud cloud = {}, const Clock& clock = Clock::system(),
                   QObject* parent = nullptr);

    // False without a route or when the call failed; true otherwise.
    QCoro::Task<bool> linkSimilarTasks(std::optional<QString> around);
    QCoro::Task<void> addTaskContext(QString meetingID);

    // The one-time passes after launch, each unless its flag is set.
    QCoro::Task<void> backfillLinks();
    QCoro::Task<void> backfillContexts();
    // Starts both back-fills 60 s and 90 s from now.
    void scheduleBackfills();

    static QString linksFlag() { return QStringLiteral("taskLinksBackfilled"); }
    static QString contextFlag() { return QStringLiteral("taskContextBackfilled"); }

private:
    bool hasRoute() const;
    QCoro::Task<ClaudeClient::Reply> converse(QString system, QString user);
    void addUsage(const QString& meetingID, const ClaudeUsage& usage, const std::function<void(Meeting&)>& change = {});

    MeetingStore& m_store;
    TaskStore& m_tasks;
    Settings& m_settings;
    TelemetrySink& m_telemetry;
    std::function<QString()> m_userName;
    Cloud m_cloud;
    const Clock& m_clock;
};

} // namespace kavu
