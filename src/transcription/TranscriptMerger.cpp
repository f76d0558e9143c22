/*
 * Turns the segments of the two tracks into one list ordered by start time. System segments are
 * first given speakers word by word, tiny runs are folded into their neighbours, and both tracks
 * are joined into utterances. Each microphone utterance is then compared, by its content words,
 * with the system utterances near it in time. When they match, the start times decide which copy
 * is dropped. The functions are static and share no state except the stopword set, which is built
 * once.
 */
#include "transcription/TranscriptMerger.h"

#include "records/Utterances.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace kavu {

namespace {

constexpr double utteranceGap = 1.2;
constexpr double utteranceSpan = 30.0;
constexpr double strayRunSeconds = 1.0;
constexpr double echoNeighbourhood = 1.0;
constexpr qsizetype fewestEchoWords = 3; // an echo needs more than this
constexpr double echoShare = 0.7;
constexpr double ownVoiceLead = 0.25;
constexpr double returnedVoiceShare = 0.6;

bool isStray(const TranscriptSegment& run)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Both conditions must hold: a single long-drawn word of 1 s or more is a run of its own, and
    // so are two quick words.
    return run.text.split(space, Qt::SkipEmptyParts).size() <= 1 && run.end - run.start < strayRunSeconds;
}

bool near(const TranscriptSegment& a, const TranscriptSegment& b)
{
    // True for overlapping segments and for gaps under 1 s: if a ends at 10.0, a b starting at
    // 10.9 is near, one starting at 11.0 is not.
    return b.start < a.end + echoNeighbourhood && a.start < b.end + echoNeighbourhood;
}

// The share is of the first set, so swapping the arguments changes the answer. The first set must
// not be empty, since its size is the divisor.
double sharedShare(const QSet<QString>& of, const QSet<QString>& with)
{
    qsizetype shared = 0;
    for (const QString& word : of)
        shared += with.contains(word) ? 1 : 0;
    return static_cast<double>(shared) / static_cast<double>(of.size());
}

} // namespace

const QSet<QString>& TranscriptMerger::stopwords()
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        // Entries must be lower case, because contentWords lowers the text before looking words
        // up. Words under three letters need no entry, as they are dropped by length.
        for (const char* w : {"que", "los", "las", "del", "por", "con", "para", "una", "uno", "como", "pero", "más",
                              "sus", "este", "esta", "eso", "esto", "hay", "son", "fue", "ser", "muy", "sin", "sobre",
                              "también", "porque", "cuando", "donde", "qué", "bueno", "entonces", "pues", "nos", "les",
                              "ese", "esa", "ahí", "aquí", "todo",
                              "the", "and", "for", "that", "this", "with", "you", "are", "was", "but", "not", "have",
                              "has", "they", "what", "just", "yeah", "okay", "can", "will", "all", "our", "your",
                              "there", "from"})
            set.insert(QString::fromUtf8(w));
        return set;
    }();
    return words;
}

QSet<QString> TranscriptMerger::contentWords(const QString& text)
{
    // Composed form, so a decomposed accent stays part of its letter.
    const QList<uint> codePoints = text.toLower().normalized(QString::NormalizationForm_C).toUcs4();
    QSet<QString> words;
    QList<uint> piece;
    // Ends the current word: "Yes, the API v2" leaves "yes" and "api", since "the" is a stopword
    // and "v2" is too short.
    auto flush = [&] {
        if (piece.size() >= 3) {
            const QString word = QString::fromUcs4(reinterpret_cast<const char32_t*>(piece.constData()), piece.size());
            if (!stopwords().contains(word))
                words.insert(word);
        }
        piece.clear();
    };
    for (uint c : codePoints) {
        if (QChar::isLetterOrNumber(static_cast<char32_t>(c)))
            piece.append(c);
        else
            flush();
    }
    // The last word may have no separator after it.
    flush();
    return words;
}

std::vector<TranscriptSegment> TranscriptMerger::mergeIntoUtterances(const std::vector<TranscriptSegment>& segments,
                                                                     double maxGap, double maxLength)
{
    // The namespace must be named, or this would call itself without end.
    return kavu::mergeIntoUtterances(segments, maxGap, maxLength);
}

// Picks the speaker whose turns overlap the span longest in total: for 4.0 to 5.0, with speaker 1
// until 4.3 and speaker 2 after it, 0.3 s loses to 0.7 s. Without turns the result is 0.
int TranscriptMerger::speaker(double from, double to, const std::vector<SpeakerTurn>& turns)
{
    std::map<int, double> totals; // ascending, so the smaller number wins a tie
    for (const SpeakerTurn& turn : turns) {
        const double overlap = std::min(turn.end, to) - std::max(turn.start, from);
        if (overlap > 0)
            totals[turn.speaker] += overlap;
    }
    if (!totals.empty()) {
        auto best = totals.begin();
        for (auto it = totals.begin(); it != totals.end(); ++it) {
            if (it->second > best->second)
                best = it;
        }
        return best->first;
    }

    // Reached when nothing overlaps, as in a pause or for a word of zero length. The turn closest
    // to the middle wins, at distance 0 if it contains it; on a tie, the one listed first.
    const double middle = (from + to) / 2;
    const SpeakerTurn* nearest = nullptr;
    double nearestDistance = 0;
    for (const SpeakerTurn& turn : turns) {
        const double distance = middle < turn.start ? turn.start - middle : middle > turn.end ? middle - turn.end : 0;
        if (!nearest || distance < nearestDistance) {
            nearest = &turn;
            nearestDistance = distance;
        }
    }
    return nearest ? nearest->speaker : 0;
}

std::vector<TranscriptSegment> TranscriptMerger::absorbStrayWords(std::vector<TranscriptSegment> runs)
{
    if (runs.size() < 2)
        return runs;
    std::vector<TranscriptSegment> out;
    for (TranscriptSegment& run : runs) {
        // A stray run joins the one before it whoever spoke it. For A, a short "yes" from B, then
        // A again, B's word goes to A and the second A run follows, leaving one run.
        if (out.empty() || (!isStray(run) && run.speaker != out.back().speaker)) {
            out.push_back(std::move(run));
            continue;
        }
        out.back().end = run.end;
        out.back().text += run.text;
    }
    // A stray at the very start has no run before it, so it goes to the next one, which keeps its
    // own speaker.
    if (out.size() > 1 && isStray(out.front())) {
        out[1].start = out[0].start;
        out[1].text = out[0].text + out[1].text;
        out.erase(out.begin());
    }
    return out;
}

std::vector<TranscriptSegment> TranscriptMerger::assignSpeakers(const std::vector<WhisperSegment>& system,
                                                                const std::vector<SpeakerTurn>& turns)
{
    std::vector<TranscriptSegment> out;
    if (turns.empty()) {
        for (const WhisperSegment& s : system)
            out.push_back({Speaker::others(), s.start, s.end, s.text});
        return out;
    }

    for (const WhisperSegment& s : system) {
        std::vector<WhisperWord> words = s.words;
        // A segment without word times is treated as one long word, so it gets a single speaker.
        if (words.empty())
            words.push_back({s.start, s.end, s.text});

        std::vector<TranscriptSegment> runs;
        for (const WhisperWord& w : words) {
            // Limiting the word to its segment affects only the choice of speaker; the run keeps
            // the word's own times.
            const Speaker who = Speaker::person(speaker(std::max(s.start, w.start), std::min(s.end, w.end), turns));
            if (!runs.empty() && runs.back().speaker == who) {
                runs.back().end = w.end;
                runs.back().text += w.text;
            } else {
                runs.push_back({who, w.start, w.end, w.text});
            }
        }
        runs = absorbStrayWords(std::move(runs));

        // With one speaker the segment's own times and text are used, not those rebuilt from
        // words.
        if (runs.size() == 1) {
            out.push_back({runs.front().speaker, s.start, s.end, s.text});
            continue;
        }
        for (TranscriptSegment& run : runs) {
            run.text = run.text.trimmed();
            out.push_back(std::move(run));
        }
    }
    return out;
}

bool TranscriptMerger::isEcho(const TranscriptSegment& mine, const std::vector<TranscriptSegment>& others)
{
    const QSet<QString> words = contentWords(mine.text);
    // At least four distinct content words are needed, so short common replies are not taken for
    // echoes. With four, three must be found nearby (0.75); two (0.5) are too few.
    if (words.size() <= fewestEchoWords)
        return false;
    QSet<QString> heard;
    for (const TranscriptSegment& o : others) {
        if (near(mine, o))
            heard.unite(contentWords(o.text));
    }
    if (heard.isEmpty())
        return false;
    return sharedShare(words, heard) >= echoShare;
}

std::vector<TranscriptSegment> TranscriptMerger::merge(const std::vector<WhisperSegment>& mic,
                                                       const std::vector<WhisperSegment>& system,
                                                       const std::vector<SpeakerTurn>& turns)
{
    const std::vector<TranscriptSegment> others =
        mergeIntoUtterances(assignSpeakers(system, turns), utteranceGap, utteranceSpan);
    std::vector<TranscriptSegment> micSegments;
    micSegments.reserve(mic.size());
    for (const WhisperSegment& s : mic)
        micSegments.push_back({Speaker::me(), s.start, s.end, s.text});
    const std::vector<TranscriptSegment> mine = mergeIntoUtterances(micSegments, utteranceGap, utteranceSpan);

    std::vector<bool> otherKept(others.size(), true);
    std::vector<TranscriptSegment> keptMine;
    for (const TranscriptSegment& u : mine) {
        std::vector<TranscriptSegment> neighbours;
        std::vector<size_t> neighbourIndex;
        for (size_t i = 0; i < others.size(); ++i) {
            if (near(u, others[i])) {
                neighbours.push_back(others[i]);
                neighbourIndex.push_back(i);
            }
        }
        if (!isEcho(u, neighbours)) {
            keptMine.push_back(u);
            continue;
        }
        // There is at least one neighbour here, since isEcho is false when nothing was heard
        // nearby.
        double earliest = neighbours.front().start;
        for (const TranscriptSegment& o : neighbours)
            earliest = std::min(earliest, o.start);
        // With the user at 10.0, a system copy from 10.5 is the echo. If it began at 10.2, the
        // lead is too small and the microphone's copy is dropped instead.
        if (u.start + ownVoiceLead < earliest) {
            // The user spoke first: the system track's copy is the echo.
            const QSet<QString> words = contentWords(u.text);
            for (size_t k = 0; k < neighbours.size(); ++k) {
                const QSet<QString> theirs = contentWords(neighbours[k].text);
                // Measured over the neighbour's words, so a long one with much speech of its own
                // stays: 6 shared of 10 removes it, 5 do not.
                if (!theirs.isEmpty() && sharedShare(theirs, words) >= returnedVoiceShare)
                    otherKept[neighbourIndex[k]] = false;
            }
            keptMine.push_back(u);
        }
    }

    std::vector<TranscriptSegment> result;
    for (size_t i = 0; i < others.size(); ++i) {
        if (otherKept[i])
            result.push_back(others[i]);
    }
    result.insert(result.end(), keptMine.begin(), keptMine.end());
    // Stable, so at equal start times system utterances, inserted first, come before the user's.
    std::ranges::stable_sort(result, {}, &TranscriptSegment::start);
    return result;
}

} // namespace kavu
