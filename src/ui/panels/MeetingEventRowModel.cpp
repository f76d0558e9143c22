/*
 * Backs a row that shows one meeting's calendar event and a chooser for replacing it. The meeting
 * is not cached: the getters look it up in the store by id, and the store's change signal is
 * passed on as changed so that QML reads them again. The chooser's list is held here; load() fills
 * it asynchronously, and choose() takes an index into it, so a choice made before a load has
 * landed does nothing. Choices go out through the model, and the row itself keeps no copy of the
 * chosen event.
 */
#include "MeetingEventRowModel.h"

#include "calendar/CalendarService.h"
#include "foundation/AppLanguage.h"
#include "model/AppModel.h"
#include "records/MeetingStore.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QQmlEngine>
#include <QVariantMap>

namespace kavu {

namespace {

// The Spanish text is itself the lookup key in the "Kavu" context, so rewording it at a call
// detaches it from its translations; without a translation Qt returns the text unchanged.
QString kavuText(const char* text)
{
    return QCoreApplication::translate("Kavu", text);
}

} // namespace

MeetingEventRowModel::MeetingEventRowModel(QObject* parent) : QObject(parent) {}

QString MeetingEventRowModel::timeRange(const CalendarEvent& event)
{
    // Both times are converted to the local zone first, then written without a date, so an event
    // that runs past midnight shows an end earlier than its start.
    const QLocale locale = AppLanguage::locale();
    return locale.toString(event.start.toLocalTime().time(), QLocale::ShortFormat) + QStringLiteral(" – ")
        + locale.toString(event.end.toLocalTime().time(), QLocale::ShortFormat);
}

MeetingEventRowModel::Content MeetingEventRowModel::content(const Meeting& meeting)
{
    // The order decides: a linked event wins even if the pending flag is still set, and a flag
    // that was never set counts as false.
    if (meeting.calendarEvent)
        return Content::event;
    if (meeting.eventChoicePending.value_or(false))
        return Content::pending;
    return Content::none;
}

std::pair<QDateTime, QDateTime> MeetingEventRowModel::window(const Meeting& meeting, const QDateTime& now)
{
    return {meeting.startedAt, meeting.endedAt.value_or(now)};
}

QObject* MeetingEventRowModel::modelObject() const
{
    return m_model.data();
}

void MeetingEventRowModel::setModelObject(QObject* object)
{
    // The cast gives null for a null object or one of another type, so assigning either detaches
    // the row from its model.
    auto* model = qobject_cast<AppModel*>(object);
    if (model == m_model)
        return;
    // This must come before m_model is replaced, as afterwards the old store is out of reach and
    // its signals would go on redrawing the row.
    if (m_model)
        disconnect(&m_model->store(), nullptr, this, nullptr);
    m_model = model;
    if (m_model)
        connect(&m_model->store(), &MeetingStore::meetingsChanged, this, &MeetingEventRowModel::changed);
    emit changed();
}

void MeetingEventRowModel::setMeetingID(const QString& id)
{
    if (id == m_meetingID)
        return;
    m_meetingID = id;
    // The list was fetched around the previous meeting's times, so loaded turns false again until
    // another load lands.
    m_choices.reset();
    emit changed();
}

std::optional<Meeting> MeetingEventRowModel::meeting() const
{
    if (!m_model || m_meetingID.isEmpty())
        return std::nullopt;
    return m_model->store().meeting(m_meetingID);
}

QString MeetingEventRowModel::content() const
{
    const std::optional<Meeting> found = meeting();
    // A meeting that is not found reads the same as one without an event.
    switch (found ? content(*found) : Content::none) {
    case Content::event:
        return QStringLiteral("event");
    case Content::pending:
        return QStringLiteral("pending");
    case Content::none:
        break;
    }
    return QStringLiteral("none");
}

QString MeetingEventRowModel::eventTitle() const
{
    const std::optional<Meeting> found = meeting();
    return found && found->calendarEvent ? found->calendarEvent->title : QString();
}

QString MeetingEventRowModel::eventTime() const
{
    const std::optional<Meeting> found = meeting();
    return found && found->calendarEvent ? timeRange(*found->calendarEvent) : QString();
}

QString MeetingEventRowModel::inviteeCount() const
{
    const std::optional<Meeting> found = meeting();
    // No invitees gives an empty text, not a count of zero.
    if (!found || !found->calendarEvent || found->calendarEvent->invitees.empty())
        return {};
    // Spanish is the source language and has no table of its own, so its
    // singular is written out.
    const int count = int(found->calendarEvent->invitees.size());
    if (count == 1)
        return QCoreApplication::translate("Kavu", "1 invitado");
    return QCoreApplication::translate("Kavu", "%n invitados", nullptr, count);
}

QString MeetingEventRowModel::inviteeNames() const
{
    const std::optional<Meeting> found = meeting();
    if (!found || !found->calendarEvent)
        return {};
    QStringList names;
    for (const CalendarEvent::Invitee& invitee : found->calendarEvent->invitees)
        names.append(invitee.name);
    return names.join(QStringLiteral(", "));
}

QString MeetingEventRowModel::buttonTitle() const
{
    // A pending choice still reads "Elegir", because there is no linked event to change yet.
    const std::optional<Meeting> found = meeting();
    return found && found->calendarEvent ? kavuText("Cambiar") : kavuText("Elegir");
}

QVariantList MeetingEventRowModel::choiceValues() const
{
    QVariantList list;
    // The list is empty both before a load and after one that found nothing; loaded tells the two
    // apart.
    if (!m_choices)
        return list;
    const std::optional<Meeting> found = meeting();
    // By identity: two occurrences of one repeating event are two rows.
    const QString current = found && found->calendarEvent ? found->calendarEvent->id() : QString();
    // With no linked event current is empty, and the extra test keeps an event whose id is empty
    // from being ticked.
    for (const CalendarEvent& event : *m_choices)
        list.append(QVariantMap{{QStringLiteral("id"), event.id()},
                                {QStringLiteral("title"), event.title},
                                {QStringLiteral("time"), timeRange(event)},
                                {QStringLiteral("checked"), !current.isEmpty() && event.id() == current}});
    return list;
}

bool MeetingEventRowModel::offersNoEvent() const
{
    // Choosing no event makes sense when there is something to clear, be it a linked event or an
    // open question.
    const std::optional<Meeting> found = meeting();
    return found && (found->calendarEvent || found->eventChoicePending.value_or(false));
}

void MeetingEventRowModel::load()
{
    const std::optional<Meeting> found = meeting();
    if (!found)
        return;
    // m_model needs no check of its own here: meeting() returns nothing without a model.
    const auto [around, end] = window(*found, m_model->clock().now());
    // The result lands only while this row lives and the chooser that asked
    // is still open.
    const quint64 generation = ++m_generation;
    // The values go in as parameters, not captures: a coroutine keeps its parameters in its frame,
    // while captures would end with this temporary lambda. The QPointers turn null if the row or
    // the model goes during the wait.
    [](QPointer<MeetingEventRowModel> self, QPointer<AppModel> model, QDateTime around, QDateTime end,
       quint64 generation) -> QCoro::Task<void> {
        if (!model)
            co_return;
        std::vector<CalendarEvent> events = co_await model->calendar().events(around, end);
        // If load() made the generation 1 and cancelLoad() or a second load() has since made it 2,
        // the result of the first is dropped here.
        if (!self || self->m_generation != generation)
            co_return;
        self->m_choices = std::move(events);
        emit self->changed();
        emit self->choicesLoaded();
    }(this, m_model, around, end, generation);
}

void MeetingEventRowModel::choose(int index)
{
    // The index comes from QML and may be stale or negative, so it is checked against the list
    // held now.
    if (!m_model || !m_choices || index < 0 || index >= int(m_choices->size()))
        return;
    m_model->setEvent((*m_choices)[size_t(index)], m_meetingID);
}

void MeetingEventRowModel::chooseNone()
{
    // No list is needed, so this works while a load is still running.
    if (m_model)
        m_model->setEvent(std::nullopt, m_meetingID);
}

void registerEventRowType()
{
    static const bool done = [] {
        qmlRegisterType<MeetingEventRowModel>("Kavu.Panels", 1, 0, "MeetingEventRowModel");
        return true;
    }();
    (void)done;
}

} // namespace kavu
