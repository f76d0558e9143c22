// Transcript and speaker operations of the meeting record.
#include "Meeting.h"

#include "foundation/Timestamp.h"
#include "records/Utterances.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <set>

namespace kavu {

namespace {

// Names, labels and keys compare under canonical equivalence.
bool sameText(const QString& a, const QString& b)
{
    // An accented letter may be one code point or a letter plus a combining mark; both forms
    // become the same under NFC, while upper and lower case stay different.
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

// Trims white space and line breaks at both ends.
QString trimmed(const QString& text)
{
    return text.trimmed();
}

// Removes every entry whose key matches canonically. It scans the whole map because two
// differently composed spellings can be separate keys, which a plain find would miss. A map left
// empty is reset to unset, so its key disappears from the JSON as well.
template <class T>
void eraseKey(std::optional<std::map<QString, T>>& map, const QString& key)
{
    if (!map)
        return;
    for (auto it = map->begin(); it != map->end();) {
        if (sameText(it->first, key))
            it = map->erase(it);
        else
            ++it;
    }
    if (map->empty())
        map.reset();
}

// Returns the stored name untrimmed, even if blank; givenName() is what rejects blank ones.
std::optional<QString> nameEntry(const std::optional<std::map<QString, QString>>& names, const Speaker& speaker)
{
    if (!names)
        return std::nullopt;
    const QString key = speaker.rawValue();
    for (const auto& [k, v] : *names) {
        if (sameText(k, key))
            return v;
    }
    return std::nullopt;
}

} // namespace

std::vector<Speaker> Meeting::speakers() const
{
    std::set<Speaker> seen;
    for (const TranscriptSegment& s : transcript)
        seen.insert(s.speaker);
    return {seen.begin(), seen.end()};
}

// A stored name counts only when something is left after trimming.
static std::optional<QString> givenName(const std::optional<std::map<QString, QString>>& names, const Speaker& speaker)
{
    auto name = nameEntry(names, speaker);
    if (!name || trimmed(*name).isEmpty())
        return std::nullopt;
    return trimmed(*name);
}

// Differs from label() only in the fallback for a speaker without a usable name: the localized
// label here, the default label there.
QString Meeting::displayLabel(const Speaker& speaker) const
{
    return givenName(speakerNames, speaker).value_or(speaker.localizedLabel());
}

QString Meeting::label(const Speaker& speaker) const
{
    return givenName(speakerNames, speaker).value_or(speaker.defaultLabel());
}

// An empty name, or one equal to the default label, removes the entry instead of storing it, so
// the speaker counts as unnamed again.
void Meeting::rename(const Speaker& speaker, const QString& name)
{
    // The old label and `wasNamed` have to be taken before the entry is erased, since both are
    // read from `speakerNames`.
    const QString oldLabel = label(speaker);
    const bool wasNamed = nameEntry(speakerNames, speaker).has_value();
    const QString newName = trimmed(name);

    eraseKey(speakerNames, speaker.rawValue());
    if (!newName.isEmpty() && !sameText(newName, speaker.defaultLabel())) {
        if (!speakerNames)
            speakerNames.emplace();
        speakerNames->insert_or_assign(speaker.rawValue(), newName);
    }

    const QString newLabel = label(speaker);
    // For the `others` kind only the name map changes; the summary text is left as it is.
    if (!sameText(newLabel, oldLabel) && speaker.kind() != Speaker::Kind::others)
        relabel(speaker, oldLabel, wasNamed, newLabel);
}

// Moves the segments, then drops the name and voice match of `speaker`; those of `target` stay.
// Both labels are read first, because the old one depends on the name entry erased below.
void Meeting::merge(const Speaker& speaker, const Speaker& target)
{
    if (speaker == target)
        return;
    const QString oldLabel = label(speaker);
    const QString targetLabel = label(target);

    for (TranscriptSegment& s : transcript) {
        if (s.speaker == speaker)
            s.speaker = target;
    }
    // Joining works on the list in order of start time; the stable sort keeps segments with equal
    // starts in their present order.
    std::stable_sort(transcript.begin(), transcript.end(),
                     [](const TranscriptSegment& a, const TranscriptSegment& b) { return a.start < b.start; });
    transcript = mergeIntoUtterances(transcript, 1.2, 30);

    // Must be read before the erase on the next line, or relabel() would treat each speaker as
    // unnamed.
    const bool wasNamed = nameEntry(speakerNames, speaker).has_value();
    eraseKey(speakerNames, speaker.rawValue());
    eraseKey(voiceMatches, speaker.rawValue());

    if (speaker.kind() != Speaker::Kind::others)
        relabel(speaker, oldLabel, wasNamed, targetLabel);
}

void Meeting::relabel(const Speaker& speaker, const QString& oldLabel, bool wasNamed, const QString& newLabel)
{
    if (!summary)
        return;
    QStringList candidates{oldLabel};
    // While a speaker is unnamed the summary may hold any of its default labels, so all are
    // replaced. Once named, only the old name is, which leaves default labels in the text alone.
    if (!wasNamed) {
        for (const QString& label : speaker.defaultLabels()) {
            if (!candidates.contains(label))
                candidates.append(label);
        }
    }
    for (const QString& candidate : candidates) {
        if (candidate == newLabel || candidate.isEmpty())
            continue;
        // Whole labels only: no letter or digit of any script on either side.
        const QRegularExpression pattern(QStringLiteral("(?<![\\p{L}\\p{N}])") + QRegularExpression::escape(candidate)
                                         + QStringLiteral("(?![\\p{L}\\p{N}])"));
        if (!pattern.isValid())
            continue;
        // Copies the gaps between matches and puts the new label in place of each match. With
        // "Speaker 1" as candidate and "Ana" as new label, "Speaker 1 met Speaker 10" becomes "Ana
        // met Speaker 10", since the 0 after the second hit fails the lookahead.
        QString replaced;
        qsizetype last = 0;
        auto matches = pattern.globalMatch(*summary);
        while (matches.hasNext()) {
            const auto match = matches.next();
            replaced += QStringView(*summary).mid(last, match.capturedStart() - last);
            replaced += newLabel; // taken literally
            last = match.capturedEnd();
        }
        // Adds the tail after the last match; with no match `last` is still 0 and the whole text
        // is copied unchanged.
        replaced += QStringView(*summary).mid(last);
        summary = replaced;
    }
}

// One "[time] label: text" line per segment, with no line break at the end; an empty transcript
// gives an empty string. `labelOf` is the only difference between the two public forms.
template <class LabelOf>
static QString transcriptLines(const std::vector<TranscriptSegment>& transcript, LabelOf labelOf)
{
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(transcript.size()));
    for (const TranscriptSegment& s : transcript)
        lines.append(u'[' + formatTimestamp(s.start) + QStringLiteral("] ") + labelOf(s.speaker) + QStringLiteral(": ") + s.text);
    return lines.join(u'\n');
}

// Being set decides, not the content: a custom title that is set but empty still wins.
QString Meeting::shownTitle() const
{
    if (customTitle)
        return *customTitle;
    if (autoTitle)
        return *autoTitle;
    return title;
}

QString Meeting::transcriptText() const
{
    return transcriptLines(transcript, [this](const Speaker& s) { return label(s); });
}

QString Meeting::displayTranscriptText() const
{
    return transcriptLines(transcript, [this](const Speaker& s) { return displayLabel(s); });
}

// The lookup goes through TaskContext::key(), so entries must be stored under that same key to be
// found.
std::optional<TaskContext> Meeting::context(const QString& taskText) const
{
    if (!taskContexts)
        return std::nullopt;
    const auto it = taskContexts->find(TaskContext::key(taskText));
    if (it == taskContexts->end())
        return std::nullopt;
    return it->second;
}

QString Meeting::timestamp(double seconds)
{
    return formatTimestamp(seconds);
}

} // namespace kavu
