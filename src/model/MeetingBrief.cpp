#include "model/MeetingBrief.h"

#include "records/TaskGrouping.h"

namespace kavu {

MeetingBrief::Merged MeetingBrief::merged(const std::vector<ActionItem>& items, const QSet<QString>& notSame,
                                          const QSet<QString>& sameAs)
{
    Merged result;
    std::vector<QString> headSignatures;
    for (const TaskGrouping::Group& group : TaskGrouping::groups(items, notSame, sameAs)) {
        const QString signature = group.head.owner.value_or(QString()).toCaseFolded() + u'\n'
            + group.head.text.toCaseFolded();
        // A head equal to an earlier one joins that one's repeats.
        const auto earlier = std::ranges::find(headSignatures, signature);
        if (earlier != headSignatures.end()) {
            const QString& key = result.open[static_cast<std::size_t>(earlier - headSignatures.begin())].key;
            auto& repeats = result.repeats[key];
            repeats.push_back(group.head);
            repeats.insert(repeats.end(), group.others.begin(), group.others.end());
            continue;
        }
        headSignatures.push_back(signature);
        result.open.push_back(group.head);
        if (!group.others.empty())
            result.repeats[group.head.key] = group.others;
    }
    return result;
}

} // namespace kavu
