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

WeeklyDigest::WeeklyDigest(AppModel& model, QObject* parent)
    : QObject(parent), m_model(&model), m_centre(&model.notifications())
{
}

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

namespace {

// The local wall-clock reading of an instant, labelled UTC so readings
// compare as plain numbers.
QDateTime reading(const QDateTime& instant)
{
    const QDateTime local = instant.toLocalTime();
    return QDateTime(local.date(), local.time(), QTimeZone::UTC);
}

// The instant the local clock reads `time` on `day`: the first of two when
// the hour repeats, and the moment the clock jumps past it when the hour
// is skipped. Kept in UTC: a local-time value would read a repeated hour
// back as its second occurrence.
QDateTime localMoment(const QDate& day, const QTime& time)
{
    const QDateTime wanted(day, time, QTimeZone::UTC);
    // The zone's offsets half a day either side; a day has at most one change.
    const auto offsetAt = [](const QDateTime& instant) { return int(instant.secsTo(reading(instant))); };
    const int before = offsetAt(wanted.addSecs(-12 * 3600));
    const int after = offsetAt(wanted.addSecs(12 * 3600));
    std::optional<QDateTime> first;
    for (const int offset : {before, after}) {
        const QDateTime instant = wanted.addSecs(-offset);
        if (reading(instant) == wanted && (!first || instant < *first))
            first = instant;
    }
    if (first)
        return *first;
    QDateTime low = wanted.addSecs(-std::max(before, after));
    QDateTime high = wanted.addSecs(-std::min(before, after));
    while (low.secsTo(high) > 1) {
        const QDateTime middle = low.addSecs(low.secsTo(high) / 2);
        (reading(middle) >= wanted ? high : low) = middle;
    }
    return high;
}

} // namespace

std::optional<QDateTime> WeeklyDigest::nextFire(const QDateTime& now)
{
    const QDate today = now.toLocalTime().date();
    for (int days = 0; days <= 14; ++days) {
        const QDate day = today.addDays(days);
        if (day.dayOfWeek() != Qt::Friday)
            continue;
        const QDateTime fire = localMoment(day, kFireTime);
        if (fire.isValid() && fire > now)
            return fire;
    }
    return std::nullopt;
}

QString WeeklyDigest::body(const WeekSummary& summary)
{
    QStringList sentences;
    // Spanish is the source language and has no table of its own, so its
    // singulars are written out.
    if (!summary.mine.empty()) {
        const QString done = summary.mineDone == 1 ? kavu::tr("1 hecha") : kavu::tr("%1 hechas").arg(summary.mineDone);
        sentences << (summary.mine.size() == 1
                          ? kavu::tr("Quedaste en 1 cosa (%1).")
                          : QCoreApplication::translate("Kavu", "Quedaste en %n cosas (%1).", nullptr,
                                                        int(summary.mine.size())))
                         .arg(done);
    }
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
    Notifications& centre = *m_centre;
    if (!model) {
        centre.remove(requestIdentifier);
        co_return;
    }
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
    request.staleAt = fire->addDays(1); // last week's news, not worth showing a day late
    co_await centre.add(std::move(request)); // a failure waits for the next pass
}

} // namespace kavu
