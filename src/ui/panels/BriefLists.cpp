/*
 * Sorts a brief's open to-dos into three lists that never overlap and turns the sizes of those
 * lists into a one-line summary. It also joins a to-do with its older copies, which the session
 * count needs to find where the to-do first appeared. The functions keep no state between calls:
 * they read the brief and return new values, so they can be called in any order.
 */
#include "BriefLists.h"

#include "foundation/AppLanguage.h"

#include <QStringList>

namespace kavu::BriefLists {

namespace {

QString counted(const char* singular, const char* plural, qsizetype n)
{
    if (n == 1)
        return kavu::tr(singular);
    return kavu::tr(plural).replace(QStringLiteral("%lld"), QString::number(n));
}

} // namespace

std::vector<ActionItem> mine(const MeetingBrief& brief)
{
    std::vector<ActionItem> out;
    for (const ActionItem& item : brief.open)
        if (item.isMine)
            out.push_back(item);
    return out;
}

std::vector<ActionItem> owed(const MeetingBrief& brief)
{
    std::vector<ActionItem> out;
    // An item marked as the user's stays out even when it names an owner, so each open to-do lands
    // in exactly one of the three lists.
    for (const ActionItem& item : brief.open)
        if (!item.isMine && item.owner)
            out.push_back(item);
    return out;
}

std::vector<ActionItem> unassigned(const MeetingBrief& brief)
{
    std::vector<ActionItem> out;
    for (const ActionItem& item : brief.open)
        if (!item.isMine && !item.owner)
            out.push_back(item);
    return out;
}

std::vector<ActionItem> copies(const MeetingBrief& brief, const ActionItem& item)
{
    std::vector<ActionItem> out{item};
    if (const auto it = brief.repeats.find(item.key); it != brief.repeats.end())
        out.insert(out.end(), it->second.begin(), it->second.end());
    return out;
}

int sessionsOpen(const MeetingBrief& brief, const ActionItem& item)
{
    // The oldest copy sets the start, whatever order the copies come in. With copies from 1 and 8
    // March and earlier meetings on 1, 8 and 15 March, the strict comparison below skips the first
    // meeting and gives 2.
    QDateTime first = item.meetingDate;
    for (const ActionItem& copy : copies(brief, item))
        if (copy.meetingDate < first)
            first = copy.meetingDate;
    int later = 0;
    for (const Meeting& meeting : brief.earlier)
        if (meeting.startedAt > first)
            ++later;
    return later;
}

QString countsLine(const MeetingBrief& brief)
{
    QStringList parts;
    // A count of zero fails the condition, so its part and its separator are both left out.
    if (const qsizetype n = mine(brief).size())
        parts << counted("Debes 1 pendiente", "Debes %lld pendientes", n);
    if (const qsizetype n = owed(brief).size())
        parts << kavu::tr("Te deben %lld").replace(QStringLiteral("%lld"), QString::number(n));
    if (const qsizetype n = unassigned(brief).size())
        parts << kavu::tr("%lld sin responsable").replace(QStringLiteral("%lld"), QString::number(n));
    return parts.join(QStringLiteral(" · "));
}

} // namespace kavu::BriefLists
