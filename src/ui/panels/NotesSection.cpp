/*
 * Holds the text of one notes editor and decides when it is written back. A keystroke marks a save
 * as pending and restarts the timer; the timeout, a change of meeting or leaving leads to save(),
 * which calls the save action if the text differs from the store's. Nothing is stored until show()
 * or load() has tied the text to a meeting.
 */
#include "NotesSection.h"

#include "records/MeetingStore.h"

namespace kavu {

namespace {
constexpr qint64 pauseMs = 800;
}

NotesSection::NotesSection(MeetingStore& store, SetNotes setNotes, QObject* parent)
    : QObject(parent), m_store(&store), m_setNotes(std::move(setNotes))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &NotesSection::runDueSave);
}

void NotesSection::setDraft(const QString& draft)
{
    if (draft == m_draft)
        return;
    m_draft = draft;
    emit draftChanged();
    m_pending = Pending{m_meetingID};
    m_timer.start(int(pauseMs)); // restarts the pause
}

void NotesSection::show(const QString& meetingID)
{
    if (m_loadedFor && meetingID == m_meetingID)
        return;
    // Must precede load(), which overwrites the draft and discards the pending save.
    if (m_loadedFor)
        save(m_meetingID);
    m_meetingID = meetingID;
    load();
}

void NotesSection::leave()
{
    save(m_meetingID);
}

void NotesSection::load()
{
    m_pending.reset();
    m_timer.stop();
    std::optional<Meeting> meeting = m_store ? m_store->meeting(m_meetingID) : std::nullopt;
    const QString notes = meeting ? meeting->notes.value_or(QString()) : QString();
    m_loadedFor = m_meetingID;
    if (notes != m_draft) {
        m_draft = notes;
        emit draftChanged();
    }
}

void NotesSection::save(const QString& meetingID)
{
    if (!m_loadedFor || *m_loadedFor != meetingID)
        return; // the editor holds another meeting's notes
    std::optional<Meeting> meeting = m_store ? m_store->meeting(meetingID) : std::nullopt;
    // A meeting that is gone reads as empty notes, so a non-empty draft still reaches the save
    // action.
    const QString stored = meeting ? meeting->notes.value_or(QString()) : QString();
    if (stored == m_draft)
        return;
    if (m_setNotes)
        m_setNotes(m_draft, meetingID);
}

void NotesSection::runDueSave()
{
    m_timer.stop();
    if (!m_pending)
        return;
    const QString meetingID = m_pending->meetingID;
    m_pending.reset();
    save(meetingID);
}

} // namespace kavu
