/*
 * Keeps two copies of one meeting's rating for QML: the one last read from the store, which drives
 * the prompt and thumbs, and a draft that exists only while the form is open. Pressing a thumb
 * makes the draft, the issue and comment setters edit it, and cancelling or sending clears it.
 * Sending leaves the stored copy alone; the thumbs move once the store reports a change.
 */
#include "SummaryFeedbackView.h"

#include "records/MeetingStore.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <algorithm>

namespace kavu {

namespace {

QString kavuText(const char* text)
{
    return QCoreApplication::translate("Kavu", text);
}

} // namespace

SummaryFeedbackView::SummaryFeedbackView(MeetingStore& store, QString meetingID, SaveFeedback save,
                                         const Clock& clock, QObject* parent)
    : QObject(parent), m_store(&store), m_meetingID(std::move(meetingID)), m_save(std::move(save)), m_clock(clock)
{
    // The stored copy is refreshed before the signal, since QML reads the getters in answer to it.
    // Only later changes arrive this way, hence the first read below.
    connect(&store, &MeetingStore::meetingsChanged, this, [this] {
        readStored();
        emit changed();
    });
    readStored();
}

// Once per change of the store: QML reads the prompt and both thumbs on every
// change, and each read would copy the meeting.
void SummaryFeedbackView::readStored()
{
    // When the store is destroyed or no longer has the meeting, the copy becomes empty and the
    // prompt returns to the question.
    const std::optional<Meeting> meeting = m_store ? m_store->meeting(m_meetingID) : std::nullopt;
    m_stored = meeting ? meeting->summaryFeedback : std::nullopt;
}

QString SummaryFeedbackView::prompt() const
{
    if (!m_stored)
        return kavuText("¿Te sirvió este resumen?");
    return m_stored->rating == SummaryFeedback::Rating::good ? kavuText("Gracias, te sirvió") : kavuText("Gracias, lo revisaremos");
}

bool SummaryFeedbackView::selected(SummaryFeedback::Rating rating) const
{
    return m_stored && m_stored->rating == rating;
}

QString SummaryFeedbackView::formRating() const
{
    return m_draft ? SummaryFeedback::rawValue(m_draft->rating) : QString();
}

QString SummaryFeedbackView::formHeading() const
{
    if (!m_draft)
        return {};
    return m_draft->rating == SummaryFeedback::Rating::good ? kavuText("¿Qué estuvo bien?") : kavuText("¿Qué falló?");
}

QString SummaryFeedbackView::commentPlaceholder() const
{
    if (!m_draft)
        return {};
    return m_draft->rating == SummaryFeedback::Rating::good ? kavuText("Comentario (opcional)")
                                                             : kavuText("Cuéntanos qué pasó (opcional)");
}

QVariantList SummaryFeedbackView::issueRows() const
{
    QVariantList rows;
    if (!m_draft || m_draft->rating != SummaryFeedback::Rating::bad)
        return rows;
    // Rows keep the order of allIssues(), because setIssue(int) uses a row's position as an index
    // into that same list.
    for (const SummaryFeedback::Issue issue : SummaryFeedback::allIssues()) {
        QVariantMap row;
        row[QStringLiteral("kind")] = SummaryFeedback::rawValue(issue);
        row[QStringLiteral("title")] = SummaryFeedback::title(issue);
        row[QStringLiteral("checked")] = std::ranges::find(m_draft->issues, issue) != m_draft->issues.end();
        rows.push_back(row);
    }
    return rows;
}

void SummaryFeedbackView::setComment(const QString& comment)
{
    if (!m_draft || m_draft->comment == comment)
        return;
    m_draft->comment = comment;
    emit changed();
}

void SummaryFeedbackView::press(const QString& rating)
{
    // Any text other than "good" counts as bad.
    press(rating == QStringLiteral("good") ? SummaryFeedback::Rating::good : SummaryFeedback::Rating::bad);
}

void SummaryFeedbackView::press(SummaryFeedback::Rating rating)
{
    SummaryFeedback draft;
    draft.rating = rating;
    // With a bad rating stored, pressing bad opens the form with its issues and comment, while
    // pressing good opens it blank. An unsent draft is replaced either way.
    if (m_stored && m_stored->rating == rating) {
        draft.issues = m_stored->issues;
        draft.comment = m_stored->comment;
    }
    draft.date = m_clock.now();
    if (m_store) {
        if (const std::optional<Meeting> meeting = m_store->meeting(m_meetingID))
            draft.model = meeting->summaryModel;
    }
    m_draft = draft;
    emit changed();
}

void SummaryFeedbackView::setIssue(int index, bool on)
{
    const auto& all = SummaryFeedback::allIssues();
    if (index < 0 || size_t(index) >= all.size())
        return;
    setIssue(all[size_t(index)], on);
}

void SummaryFeedbackView::setIssue(SummaryFeedback::Issue issue, bool on)
{
    if (!m_draft)
        return;
    // Removing first keeps an issue that is ticked twice from being listed twice.
    std::erase(m_draft->issues, issue);
    if (on)
        m_draft->issues.push_back(issue);
    emit changed();
}

void SummaryFeedbackView::cancel()
{
    if (!m_draft)
        return;
    m_draft.reset();
    emit changed();
}

void SummaryFeedbackView::send()
{
    if (!m_draft)
        return;
    SummaryFeedback feedback = *m_draft;
    // The moment of sending replaces the date set on press; the summary model stays the one read
    // on press.
    feedback.date = m_clock.now();
    // Cleared before the save runs, so a store change announced during the save already finds the
    // form closed.
    m_draft.reset();
    if (m_save)
        m_save(feedback, m_meetingID);
    emit changed();
}

} // namespace kavu
