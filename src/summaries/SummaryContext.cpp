/*
 * Builds the part of the summary context that follows from a meeting and the user's details, and
 * answers two questions about it. fromMeeting leaves the other fields at their defaults, so
 * templateKind stays absent until a caller sets it.
 */
#include "SummaryContext.h"

#include "records/Meeting.h"

namespace kavu {

SummaryContext SummaryContext::fromMeeting(const Meeting& meeting, const QString& userName, const QString& userRole,
                                           const QString& userContext, const Clock& clock)
{
    SummaryContext c;
    c.words = SummaryWords::current();
    for (const Speaker& speaker : meeting.speakers()) {
        switch (speaker.kind()) {
        // This continue belongs to the for loop, so the user's own label never reaches
        // participants; the breaks below go on to the append.
        case Speaker::Kind::me: c.userSpoke = true; continue;
        case Speaker::Kind::others: c.othersUndiarized = true; break;
        case Speaker::Kind::person: break;
        }
        c.participants.append(meeting.label(speaker));
    }
    c.userName = userName;
    c.userRole = userRole;
    c.userContext = userContext.trimmed();
    // A meeting without an end is measured up to the clock's present time. 90,000 ms give 1.5
    // minutes, as the division keeps fractions.
    const QDateTime end = meeting.endedAt.value_or(clock.now());
    c.minutes = static_cast<double>(meeting.startedAt.msecsTo(end)) / 60000.0;
    c.imported = meeting.importedAt.has_value();
    return c;
}

QString SummaryContext::userDescription() const
{
    QString text = QStringLiteral("el usuario");
    if (!userName.isEmpty())
        text += QStringLiteral(", ") + userName;
    if (!userRole.isEmpty())
        text += QStringLiteral(" (") + userRole + QStringLiteral(")");
    return text;
}

bool SummaryContext::hasUnnamedParticipants() const
{
    const QString prefix = SummaryWords::current().personPrefix();
    for (const QString& label : participants) {
        if (label.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace kavu
