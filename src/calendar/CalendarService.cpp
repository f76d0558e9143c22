/*
 * Gathers events from a set of calendar sources and narrows them for three questions: what
 * surrounds a meeting, which event may be starting now, and what comes next. Each query goes
 * through collect(), which awaits the sources one after another and yields nothing while the
 * switch is off or no source is authorized. The queries then filter and sort that list,
 * candidates() building on events().
 */
#include "CalendarService.h"

#include "IcsCalendarSource.h"
#include "foundation/Settings.h"

#include <QCoroFuture>

#include <algorithm>
#include <cmath>

namespace kavu {

namespace {

std::vector<std::unique_ptr<CalendarSource>> icsSource(Settings& settings)
{
    std::vector<std::unique_ptr<CalendarSource>> sources;
    sources.push_back(std::make_unique<IcsCalendarSource>(settings));
    return sources;
}

double secondsBetween(const QDateTime& a, const QDateTime& b)
{
    return std::abs(static_cast<double>(a.msecsTo(b))) / 1000.0;
}

} // namespace

CalendarService::CalendarService(Settings& settings, QObject* parent)
    : CalendarService(settings, icsSource(settings), parent)
{
}

CalendarService::CalendarService(Settings& settings, std::vector<std::unique_ptr<CalendarSource>> sources,
                                 QObject* parent)
    : QObject(parent), m_settings(settings), m_sources(std::move(sources))
{
    m_isEnabled = m_settings.boolValue(QString::fromLatin1(enabledKey), false);
    for (const auto& source : m_sources) {
        // The unique_ptr owns the source; a QObject parent would delete it a second time.
        source->setParent(nullptr);
        connect(source.get(), &CalendarSource::storeChanged, this, &CalendarService::eventsChanged);
    }
}

void CalendarService::setEnabled(bool enabled)
{
    // Set before the signal, so a slot calling isEnabled() gets the new value.
    m_isEnabled = enabled;
    emit isEnabledChanged(enabled);
    m_settings.setBool(QString::fromLatin1(enabledKey), enabled);
}

bool CalendarService::isAuthorized() const
{
    return std::ranges::any_of(m_sources, [](const auto& source) { return source->isAuthorized(); });
}

QCoro::Task<bool> CalendarService::requestAccess()
{
    bool granted = false;
    for (const auto& source : m_sources) {
        // No early exit: one grant must not keep the remaining sources from being asked.
        if (co_await source->requestAccess())
            granted = true;
    }
    emit changed();
    co_return granted;
}

// The dates are taken by value because the coroutine can outlive the caller's arguments while it
// is suspended.
QCoro::Task<std::vector<CalendarEvent>> CalendarService::collect(QDateTime from, QDateTime to)
{
    std::vector<CalendarEvent> out;
    if (!m_isEnabled || !isAuthorized())
        co_return out;
    for (const auto& source : m_sources) {
        if (!source->isAuthorized())
            continue;
        std::vector<CalendarEvent> events = co_await source->events(from, to);
        std::ranges::move(events, std::back_inserter(out));
    }
    co_return out;
}

QCoro::Task<std::vector<CalendarEvent>> CalendarService::events(QDateTime around, QDateTime end)
{
    std::vector<CalendarEvent> events = co_await collect(around.addSecs(-1800), end.addSecs(900));
    std::ranges::stable_sort(events, {}, [&](const CalendarEvent& e) { return secondsBetween(e.start, around); });
    co_return events;
}

double CalendarService::score(const CalendarEvent& event, const QDateTime& at)
{
    // With a link and invitees, 15 minutes away: 2 + 1 - 0.25 = 2.75.
    return (event.hasVideoLink ? 2.0 : 0.0) + (event.invitees.empty() ? 0.0 : 1.0) - secondsBetween(event.start, at) / 3600.0;
}

QCoro::Task<std::vector<CalendarEvent>> CalendarService::candidates(QDateTime at)
{
    std::vector<CalendarEvent> events = co_await this->events(at, at);
    std::erase_if(events, [&](const CalendarEvent& e) {
        if (e.start > at.addSecs(900) || e.end <= at)
            return true;
        // A bare event must start within 10 minutes either way: at 10:00, one from 9:48 (720 s) is
        // dropped, one from 9:52 stays.
        return e.invitees.empty() && !e.hasVideoLink && secondsBetween(e.start, at) > 600.0;
    });
    // Stable, so equal scores keep the nearest-first order from events().
    std::ranges::stable_sort(events, std::greater<>{}, [&](const CalendarEvent& e) { return score(e, at); });
    co_return events;
}

QCoro::Task<std::vector<CalendarEvent>> CalendarService::upcoming(QDateTime from, double hours)
{
    std::vector<CalendarEvent> events =
        co_await collect(from, from.addMSecs(static_cast<qint64>(std::llround(hours * 3600.0 * 1000.0))));
    // Drops events already under way at the start of the range.
    std::erase_if(events, [&](const CalendarEvent& e) { return e.start < from; });
    std::ranges::stable_sort(events, {}, &CalendarEvent::start);
    co_return events;
}

} // namespace kavu
