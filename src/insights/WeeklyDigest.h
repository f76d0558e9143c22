#pragma once

#include "insights/WeekSummary.h"
#include "model/InsightSchedulers.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoroTask>

#include <optional>

namespace kavu {

class AppModel;
class Notifications;

// Keeps one "Tu semana" notification pending for Friday at 16:00, its text
// rebuilt every 600 s so it is current when it fires. Main thread only.
class WeeklyDigest final : public QObject, public DigestScheduler {
    Q_OBJECT
public:
    static constexpr int timerSeconds = 600;
    static inline const QString requestIdentifier = QStringLiteral("weekly-digest");

    explicit WeeklyDigest(AppModel& model, QObject* parent = nullptr);

    void start() override;
    void refresh() override;
    // One pass at the model's clock.
    QCoro::Task<> schedule();

    // The next Friday 16:00 local time strictly after `now`.
    static std::optional<QDateTime> nextFire(const QDateTime& now);
    static QString body(const WeekSummary& summary);

private:
    QPointer<AppModel> m_model;
    // The model's notification centre, kept for a pass after the model went:
    // it comes from the environment and outlives the model (a centre the
    // model owns goes after the digest the model owns).
    Notifications* m_centre;
    QTimer* m_timer = nullptr;
};

} // namespace kavu
