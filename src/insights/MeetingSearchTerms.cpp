/*
 * Turns meetings and text into what the search compares: folded and shortened terms, and documents
 * made of minutes, transcript lines and windows. Queries and documents must pass through the same
 * folding and stemming, or equal words would not meet. `document` leaves the windows empty, and
 * `fillWindows` cuts them later for the documents that need them. The word and character tables
 * are built at first use and only read afterwards.
 */
#include "MeetingSearch.h"

#include "SearchText.h"
#include "foundation/NormalizedName.h"
#include "foundation/TextUnits.h"
#include "foundation/Timestamp.h"
#include "records/MeetingSeries.h"
#include "records/TaskStore.h"

#include <QLocale>

#include <array>
#include <map>

namespace kavu {

namespace searchtext {

namespace {

// Below U+0300 no code point joins its neighbour into one character, but
// for a carriage return before a line feed.
bool cannotCombine(QStringView text)
{
    for (const QChar c : text) {
        // A carriage return counts as combining wherever it stands; that costs a slower path but
        // no accuracy.
        if (c.unicode() >= 0x300 || c == u'\r')
            return false;
    }
    return true;
}

} // namespace

// Text wholly below U+0100 is folded through a table, one lookup per character; a single character
// above that sends the whole text to `foldCaseAndDiacritics`. The table holds strings because a
// character need not fold to exactly one other.
QString fold(const QString& text)
{
    static const std::array<QString, 256> table = [] {
        std::array<QString, 256> folded;
        for (char16_t c = 0; c < 256; ++c)
            folded[c] = foldCaseAndDiacritics(QString(QChar(c)));
        return folded;
    }();
    for (const QChar c : text) {
        if (c.unicode() >= 256)
            return foldCaseAndDiacritics(text);
    }
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        out += table[c.unicode()];
    return out;
}

// Counts what a reader sees as characters: a letter followed by a combining accent is two UTF-16
// units but one character.
qsizetype characters(QStringView text)
{
    return cannotCombine(text) ? text.size() : graphemeCount(text.toString());
}

QStringView firstCharacters(QStringView text, qsizetype count)
{
    if (cannotCombine(text))
        return text.left(count);
    qsizetype taken = 0;
    qsizetype end = 0;
    // The graphemes come from a temporary copy, so only their sizes are used; the view returned
    // points into the caller's `text`, which must outlive it.
    forEachGrapheme(text.toString(), [&](QStringView g) {
        if (taken < count) {
            end += g.size();
            ++taken;
        }
    });
    return text.left(end);
}

// Expects a folded word, since the stopwords are listed without accents. An empty view means the
// word gives no term: it is a single character or a stopword.
QStringView stem(QStringView word)
{
    const qsizetype length = characters(word);
    if (length < 2 || MeetingSearch::isStopword(borrowed(word)))
        return {};
    QStringView s = word;
    // Rough plural endings, then a cut to six characters: `reuniones` loses `es` and becomes
    // `reunio`, the same as `reunion`, and `notas` becomes `nota`. Words of three characters such
    // as `mes` keep their `s`.
    if (length > 4 && s.endsWith(u"es"))
        s.chop(2);
    else if (length >= 4 && s.endsWith(u's'))
        s.chop(1);
    return firstCharacters(s, 6);
}

} // namespace searchtext

// Compares exactly, so the caller folds the word first: `mas` is in the list, `más` is not.
bool MeetingSearch::isStopword(const QString& foldedWord)
{
    // Built once; C++ makes the first use safe across threads.
    static const QSet<QString> words = [] {
        const char* const list[] = {
            // Spanish
            "el", "la", "los", "las", "un", "una", "unos", "unas", "de", "del", "al", "en", "con", "por", "para",
            "que", "y", "o", "a", "se", "es", "lo", "le", "les", "me", "mi", "mis", "su", "sus", "tu", "tus", "nos",
            "como", "cuando", "donde", "quien", "cual", "cuales", "mas", "pero", "sobre", "este", "esta", "estos",
            "estas", "ese", "esa", "eso", "ya", "no", "si", "hay", "ha", "han", "he", "fue", "ser", "muy", "todo",
            "toda", "todos", "hasta",
            // English
            "the", "of", "and", "to", "in", "on", "for", "with", "is", "are", "was", "were", "be", "it", "this",
            "that", "what", "when", "where", "who", "which", "how", "did", "do", "does", "we", "i", "you", "my",
            "our", "an", "at", "about", "from", "has", "have", "had", "me", "us", "so", "or", "by", "any", "all"};
        QSet<QString> set;
        for (const char* word : list)
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words.contains(foldedWord);
}

// Terms come in text order with repeats kept; callers that need them once put them in a set or a
// hash.
QStringList MeetingSearch::terms(const QString& text)
{
    const QString folded = searchtext::fold(text);
    QStringList out;
    searchtext::forEachTerm(folded, [&](QStringView term) { out.append(term.toString()); });
    return out;
}

// Cuts the transcript into consecutive windows without overlap. `firstLines`, when given, receives
// the index of the line each window starts with, so it lines up with the windows returned if it
// was empty before.
std::vector<MeetingSearch::Window> MeetingSearch::windows(const std::vector<Line>& lines,
                                                          std::vector<qsizetype>* firstLines)
{
    std::vector<Window> out;
    Window current;
    qsizetype length = 0;
    bool open = false;
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
        const Line& line = lines[size_t(i)];
        const QString rendered = u'[' + formatTimestamp(line.start) + QStringLiteral("] ") + line.speaker
            + QStringLiteral(": ") + line.text + u'\n';
        if (!open) {
            current = Window{line.start, QString()};
            length = 0;
            open = true;
            if (firstLines)
                firstLines->push_back(i);
        }
        current.text += rendered;
        length += searchtext::characters(rendered);
        // Tested after a whole line is added, so a line is never split and a window may run past
        // 700. Lines of 300 characters close it at the third, at 900; the last window may be
        // shorter.
        if (length >= 700) {
            out.push_back(std::move(current));
            open = false;
        }
    }
    if (open && !current.text.isEmpty())
        out.push_back(std::move(current));
    return out;
}

// Must run before `score`, which would otherwise see only the minutes. Documents that already have
// windows keep them.
void MeetingSearch::fillWindows(std::vector<Document>& documents)
{
    for (Document& document : documents) {
        if (document.windows.empty())
            document.windows = windows(document.lines);
    }
}

std::vector<MeetingSearch::Document> MeetingSearch::documents(const std::vector<Meeting>& meetings,
                                                              const TaskStore& tasks, const Clock& clock)
{
    std::vector<Document> out;
    for (const Meeting& meeting : meetings) {
        if (std::optional<Document> made = document(meeting, tasks, clock))
            out.push_back(std::move(*made));
    }
    return out;
}

QString MeetingSearch::minutes(const Meeting& meeting, const TaskStore& tasks, const Clock& clock)
{
    return minutes(meeting, tasks.entries(), clock.now());
}

// The text depends on the to-do states and the time only when there is a summary. Without one it
// is a heading and a fixed note, so the title and the date can still be searched.
QString MeetingSearch::minutes(const Meeting& meeting, const TaskStates& states, const QDateTime& now)
{
    if (meeting.summary)
        return MeetingSeries::materialBlock(meeting, states, now);
    return QStringLiteral("### ") + meeting.shownTitle() + QStringLiteral(" · ")
        + QLocale().toString(meeting.startedAt.toLocalTime(), QLocale::ShortFormat)
        + QStringLiteral("\n(Sin resumen todavía)");
}

std::optional<MeetingSearch::Document> MeetingSearch::document(const Meeting& meeting, const TaskStore& tasks,
                                                               const Clock& clock)
{
    // Tested here as well as in the overload below, so no minutes are made for a meeting that
    // gives no document.
    if (!meeting.summary && meeting.transcript.empty())
        return std::nullopt;
    return document(Source{meeting, minutes(meeting, tasks, clock)});
}

std::optional<MeetingSearch::Document> MeetingSearch::document(const Source& source)
{
    const Meeting& meeting = source.meeting;
    if (!meeting.summary && meeting.transcript.empty())
        return std::nullopt;
    Document document;
    document.meetingID = meeting.id;
    document.date = meeting.startedAt;
    document.title = meeting.shownTitle();
    document.minutes = source.minutes;
    // Keeps the label of a speaker after the first segment, so `meeting.label` runs once per
    // speaker, not once per segment.
    std::map<Speaker, QString> labels;
    document.lines.reserve(meeting.transcript.size());
    // Read without keeping the decoded transcript: the lines hold the texts.
    meeting.transcript.forEach([&](const TranscriptSegment& segment) {
        auto label = labels.find(segment.speaker);
        if (label == labels.end())
            label = labels.emplace(segment.speaker, meeting.label(segment.speaker)).first;
        document.lines.push_back({segment.start, label->second, segment.text});
    });
    return document;
}

size_t qHash(const MeetingSearch::Citation& citation, size_t seed)
{
    // Whether there is a time is hashed too, so a citation without one differs in its input from a
    // citation at second 0.
    return qHashMulti(seed, citation.meetingID, citation.at.has_value(), citation.at.value_or(0.0));
}

} // namespace kavu
