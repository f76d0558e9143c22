/*
 * Merges the open to-dos of a recurring series and answers questions about them. The merge puts
 * each head once in `open` and files its other copies in `repeats` under the head's id. The const
 * methods only read what the brief holds, and repeats are found for an item only when its id is a
 * key of that map.
 */
#include "model/MeetingBrief.h"

#include "records/TaskGrouping.h"

#include <QCoreApplication>

#include <algorithm>
#include <iterator>

namespace kavu {

MeetingBrief::Merged MeetingBrief::merged(const std::vector<ActionItem>& items, const QSet<QString>& notSame,
                                          const QSet<QString>& sameAs)
{
    Merged result;
    // Head signature -> the id of the open item that first had it.
    std::map<QString, QString> heads;
    // Groups are taken in the order they come, so the first head with a signature is the one that
    // stays. "ANA" with "Send report" after "Ana" with "send report" gives the same signature and
    // joins the earlier head's repeats.
    for (const TaskGrouping::Group& group : TaskGrouping::groups(items, notSame, sameAs)) {
        // A line break cannot occur in an owner, so two signatures never
        // run into each other.
        const QString signature = group.head.owner.value_or(QString()).toLower() + u'\n' + group.head.text.toLower();
        // A head equal to an earlier one apart from letter case joins that
        // one's repeats.
        if (const auto earlier = heads.find(signature); earlier != heads.end()) {
            // operator[] starts an empty list here when the earlier head had no repeats of its
            // own.
            auto& repeats = result.repeats[earlier->second];
            repeats.push_back(group.head);
            repeats.insert(repeats.end(), group.others.begin(), group.others.end());
            continue;
        }
        const QString id = group.head.id();
        heads.emplace(signature, id);
        result.open.push_back(group.head);
        if (!group.others.empty())
            result.repeats[id] = group.others;
    }
    return result;
}

// isMine is tested before the owner in all three splits, so they never share an item and together
// cover `open`.
std::vector<ActionItem> MeetingBrief::mine() const
{
    std::vector<ActionItem> out;
    std::ranges::copy_if(open, std::back_inserter(out), [](const ActionItem& item) { return item.isMine; });
    return out;
}

std::vector<ActionItem> MeetingBrief::owed() const
{
    std::vector<ActionItem> out;
    std::ranges::copy_if(open, std::back_inserter(out),
                         [](const ActionItem& item) { return !item.isMine && item.owner.has_value(); });
    return out;
}

std::vector<ActionItem> MeetingBrief::unassigned() const
{
    std::vector<ActionItem> out;
    std::ranges::copy_if(open, std::back_inserter(out),
                         [](const ActionItem& item) { return !item.isMine && !item.owner.has_value(); });
    return out;
}

std::vector<ActionItem> MeetingBrief::copies(const ActionItem& item) const
{
    std::vector<ActionItem> out{item};
    if (const auto found = repeats.find(item.id()); found != repeats.end())
        out.insert(out.end(), found->second.begin(), found->second.end());
    return out;
}

// The comparison is strict: with meetings starting on days 1, 8 and 15 and copies dated the same
// as days 15 and 1, `first` is day 1 and the result is 2.
int MeetingBrief::sessionsOpen(const ActionItem& item) const
{
    QDateTime first = item.meetingDate;
    for (const ActionItem& copy : copies(item))
        if (copy.meetingDate < first)
            first = copy.meetingDate;
    return int(std::ranges::count_if(earlier, [&](const Meeting& meeting) { return meeting.startedAt > first; }));
}

// A zero count drops its part: 2, 0 and 3 give "Debes 2 pendientes · 3 sin responsable".
QString MeetingBrief::countsLine() const
{
    const int own = int(mine().size());
    const int others = int(owed().size());
    const int nobody = int(unassigned().size());
    QStringList parts;
    if (own == 1)
        parts << QCoreApplication::translate("Kavu", "Debes 1 pendiente");
    else if (own > 1)
        parts << QCoreApplication::translate("Kavu", "Debes %n pendientes", nullptr, own);
    if (others > 0)
        parts << QCoreApplication::translate("Kavu", "Te deben %n", nullptr, others);
    if (nobody > 0)
        parts << QCoreApplication::translate("Kavu", "%n sin responsable", nullptr, nobody);
    return parts.join(QStringLiteral(" · "));
}

} // namespace kavu
