/*
 * Lists an event's invitees without the user, comparing names regardless of case, diacritics and
 * repeated spaces.
 */
#include "AppModel.h"

#include "foundation/NormalizedName.h"

namespace kavu {

namespace {
// Folded for case and diacritics, split at spaces, joined by one space.
QString folded(const QString& name)
{
    return foldCaseAndDiacritics(name).split(u' ', Qt::SkipEmptyParts).join(u' ');
}

bool isHorizontalBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}
} // namespace

std::vector<CalendarEvent::Invitee> AppModel::invitees(const CalendarEvent& event) const
{
    qsizetype begin = 0;
    qsizetype end = m_userName.size();
    while (begin < end && isHorizontalBlank(m_userName[begin]))
        ++begin;
    while (end > begin && isHorizontalBlank(m_userName[end - 1]))
        --end;
    const QString user = m_userName.mid(begin, end - begin);
    // Without a user name nobody can be recognised, so the full list is returned.
    if (user.isEmpty())
        return event.invitees;

    // A user named "Ana" matches invitee "Ana López" by the first word. A user named "Ana López"
    // needs the whole name to match, so invitee "Ana" stays.
    const bool wholeName = user.contains(u' ');
    const QString me = folded(user);
    std::vector<CalendarEvent::Invitee> others;
    for (const auto& invitee : event.invitees) {
        QString compared = invitee.name;
        if (!wholeName) {
            const QStringList words = invitee.name.split(u' ', Qt::SkipEmptyParts);
            if (!words.isEmpty())
                compared = words.first();
        }
        if (folded(compared) != me)
            others.push_back(invitee);
    }
    return others;
}

} // namespace kavu
