// Carrying statuses over to rewritten minutes.
#include "TaskStore.h"

#include "records/TaskLine.h"
#include "records/TaskWords.h"

namespace kavu {

namespace {

// The least word overlap at which a status follows a reworded task; exactly 0.5 still counts.
constexpr double kMinimumSimilarity = 0.5;

// Texts come in line order with duplicates kept, since carryOver pairs old and new tasks by
// position.
QStringList taskTexts(const QString& minutes)
{
    QStringList texts;
    for (const QString& line : minutesLines(minutes)) {
        if (const auto parts = taskParts(line); parts && !parts->text.isEmpty())
            texts.append(parts->text);
    }
    return texts;
}

} // namespace

// Entries are keyed by meeting and task text, so rewording a task would orphan its status. With
// sameOrder and equal counts, tasks are paired by position; otherwise each orphaned status goes to
// the free new task with the most similar words.
void TaskStore::carryOver(const QString& meetingID, const std::optional<QString>& oldMinutes,
                          const std::optional<QString>& newMinutes, bool sameOrder)
{
    if (!oldMinutes || !newMinutes || *oldMinutes == *newMinutes)
        return;

    const QStringList newTexts = taskTexts(*newMinutes);
    const QStringList oldTexts = taskTexts(*oldMinutes);
    QStringList newKeys;
    for (const QString& text : newTexts)
        newKeys.append(ActionItem::taskKey(meetingID, text));

    if (sameOrder && oldTexts.size() == newTexts.size()) {
        // Collect first and write back last, so a status can move to a line
        // another status has just left.
        std::map<QString, Entry> moved;
        for (qsizetype i = 0; i < oldTexts.size(); ++i) {
            if (oldTexts[i] == newTexts[i])
                continue;
            const auto it = m_entries.find(ActionItem::taskKey(meetingID, oldTexts[i]));
            if (it == m_entries.end())
                continue;
            // With old tasks A, B and new tasks B, C, A's entry is collected for B and B's for C.
            // Writing A's at once would overwrite B's before the loop reached it.
            moved[newKeys[i]] = it->second;
            m_entries.erase(it);
        }
        if (moved.empty())
            return;
        for (auto& [key, entry] : moved)
            m_entries[key] = entry;
        emit changed();
        save();
        return;
    }

    std::vector<QSet<QString>> newWords;
    for (const QString& text : newTexts)
        newWords.push_back(taskWords(text));

    bool removed = false;
    for (const QString& oldText : oldTexts) {
        const QString oldKey = ActionItem::taskKey(meetingID, oldText);
        const auto it = m_entries.find(oldKey);
        // A task whose text survives keeps its entry. A repeated old text finds nothing the second
        // time, as its entry was erased the first time.
        if (it == m_entries.end() || newKeys.contains(oldKey))
            continue;
        const QSet<QString> words = taskWords(oldText);
        std::optional<qsizetype> best;
        double bestSimilarity = 0;
        for (qsizetype i = 0; i < newTexts.size(); ++i) {
            // A new task that already has a status, its own or one moved in an earlier round, is
            // not offered again.
            if (m_entries.contains(newKeys[i]))
                continue;
            const double similarity = wordOverlap(words, newWords[i]);
            // Strictly greater, so on a tie the earlier line wins.
            if (!best || similarity > bestSimilarity) {
                best = i;
                bestSimilarity = similarity;
            }
        }
        // Copied first, because erasing invalidates the iterator.
        const Entry entry = it->second;
        m_entries.erase(it);
        removed = true;
        // Below the threshold the status is dropped, its old entry being erased already.
        if (best && bestSimilarity >= kMinimumSimilarity)
            m_entries[newKeys[*best]] = entry;
    }
    if (removed) {
        emit changed();
        save();
    }
}

} // namespace kavu
