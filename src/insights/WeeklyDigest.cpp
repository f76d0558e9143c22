#include "insights/WeeklyDigest.h"

#include "foundation/AppLanguage.h"
#include "model/AppModel.h"
#include "platform/Notifications.h"
#include "records/MeetingStore.h"

#include <QCoreApplication>
#include <QTimeZone>

namespace kavu {

namespace {
const QTime kFireTime(16, 0);
} // namespace

WeeklyDigest::WeeklyDigest(AppModel& model, QObject* parent) : QObject(parent), m_model(&model) {}

void WeeklyDigest::start()
{
    m_timer = new QTimer(this);
    m_timer->setInterval(timerSeconds * 1000);
    connect(m_timer, &QTimer::timeout, this, &WeeklyDigest::refresh);
    m_timer->start();
    refresh();
}

void WeeklyDigest::refresh()
{
    schedule(); // runs on; the last call to reach the centre decides
}

std::optional<QDateTime> WeeklyDigest::nextFire(const QDateTime& now)
{
    const QDate today = now.toLocalTime().date();
    for (int days = 0; days <= 14; ++days) {
        const QDate day = today.addDays(days);
        if (day.dayOfWeek() != Qt::Friday)
            continue;
        // Of a repeated hour the first; in a skipped one the first moment
        // that exists after it, which is where the clock jumped.
        QDateTime fire(day, kFireTime, QTimeZone::LocalTime, QDateTime::TransitionResolution::Reject);
        if (fire.isValid()) {
            fire = QDateTime(day, kFireTime, QTimeZone::LocalTime, QDateTime::TransitionResolution::PreferBefore);
        } else {
            const QTimeZone zone = QTimeZone::systemTimeZone();
            const QDateTime dayStart(day, QTime(0, 0), QTimeZone::LocalTime,
                                     QDateTime::TransitionResolution::RelativeToAfter);
            const QTimeZone::OffsetData jump = zone.nextTransition(dayStart.addSecs(-1));
            fire = jump.atUtc.isValid() ? jump.atUtc.toLocalTime() : QDateTime();
        }
        if (fire.isValid() && fire > now)
            return fire;
    }
    return std::nullopt;
}

QString WeeklyDigest::body(const WeekSummary& summary)
{
    QStringList sentences;
    if (!summary.mine.empty())
        sentences << QCoreApplication::translate("Kavu", "Quedaste en %n cosas (%1 hechas).", nullptr,
                                                 int(summary.mine.size()))
                         .arg(summary.mineDone);
    QStringList names;
    for (const WeekSummary::Person& person : summary.owedByPerson())
        names << person.owner;
    if (!names.isEmpty()) {
        if (names.size() > 3)
            names = {names[0], names[1],
                     QCoreApplication::translate("Kavu", "%n más", nullptr, int(names.size() - 2))};
        const QString list = AppLanguage::locale().createSeparatedList(names);
        sentences << QCoreApplication::translate("Kavu", "Te deben %n: %1.", nullptr, int(summary.owed.size()))
                         .arg(list);
    }
    return sentences.join(u' ');
}

QCoro::Task<> WeeklyDigest::schedule()
{
    QPointer<AppModel> model = m_model;
    if (!model)
        co_return; // the notification centre went with the model
    Notifications& centre = model->notifications();
    if (!model->weeklyDigestEnabled()) {
        centre.remove(requestIdentifier);
        co_return;
    }
    const std::optional<QDateTime> fire = nextFire(model->clock().now());
    if (!fire) {
        centre.remove(requestIdentifier);
        co_return;
    }
    const WeekSummary summary = WeekSummary::make(model->store().meetings(), model->tasks(), model->userName(), *fire);
    if (summary.mine.empty() && summary.owed.empty()) {
        centre.remove(requestIdentifier);
        co_return;
    }
    NotificationRequest request;
    request.identifier = requestIdentifier;
    request.title = kavu::tr("Tu semana");
    request.body = body(summary);
    request.sound = true;
    request.userInfo = {{QStringLiteral("openTask"), true}};
    request.fireAt = *fire;
    co_await centre.add(std::move(request)); // a failure waits for the next pass
}

} // namespace kavu
