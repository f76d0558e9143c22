#pragma once

#include "model/InsightSchedulers.h"
#include "model/MeetingBrief.h"
#include "platform/Notifications.h"
#include "records/ClaudeUsage.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoroTask>

#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace kavu {

class AppModel;
class CloudCancellation;

// Schedules a notification before each calendar event of a recurring series
// whose earlier meetings have minutes, publishes the nearest such event
// within the hour on the model, and asks the cloud model for a brief's
// insight. Main thread only.
class MeetingBriefs final : public QObject, public BriefScheduler {
    Q_OBJECT
public:
    static constexpr int timerSeconds = 300;
    static constexpr double windowHours = 3;
    static constexpr qint64 upcomingSeconds = 3600;
    static constexpr qint64 sentKeepSeconds = 172'800;
    static inline const QString sentKey = QStringLiteral("briefsSent");
    static inline const QString requestPrefix = QStringLiteral("brief:");

    explicit MeetingBriefs(AppModel& model, QObject* parent = nullptr);

    void start() override;
    void refresh() override;
    bool isScheduling() const { return m_isScheduling; }

    // "brief:" and the event's source, id and start in seconds.
    static QString requestIdentifier(const CalendarEvent& event);
    // The notification of a brief `minutes` before the event.
    static NotificationRequest content(const MeetingBrief& brief, const CalendarEvent& event, int minutes);

    // The cloud model's insight on a brief, cached for the UTC day; nothing
    // when no insight can be had or the request failed. The page showing the
    // brief may cancel it when it closes.
    QCoro::Task<std::optional<BriefInsight>> insight(MeetingBrief brief,
                                                     std::shared_ptr<CloudCancellation> cancellation = nullptr);
    // One request to the cloud model; throws the client's errors.
    static QCoro::Task<std::pair<BriefInsight, ClaudeUsage>> requestInsight(
        std::vector<ActionItem> open, QString material, int sessions, QDateTime now,
        std::shared_ptr<CloudCancellation> cancellation = nullptr);
    // The request's texts, open for tests.
    static QString insightSystemText(const QDateTime& now);
    static QString insightUserText(const std::vector<ActionItem>& open, const QString& material);
    // Reads the model's reply; never fails.
    static BriefInsight parseInsight(const QString& reply, const std::vector<ActionItem>& items, int sessions);
    // The cache key of a brief's insight on the UTC day of `now`.
    static QString insightKey(const MeetingBrief& brief, const QDateTime& now);

signals:
    // The last pass of a run of passes ended.
    void passesFinished();

private:
    QCoro::Task<> runPasses();
    QCoro::Task<> schedule();
    QCoro::Task<> removePending(QSet<QString> keeping);

    QPointer<AppModel> m_model;
    QTimer* m_timer = nullptr;
    QMetaObject::Connection m_calendarObserver;
    std::map<QString, BriefInsight> m_insights;
    bool m_isScheduling = false;
    bool m_needsAnotherPass = false;
};

} // namespace kavu
