/*
 * Gathers the extract a question over the meetings is answered from, and turns the citation
 * markers of a text into numbered sources. `search` picks the documents in the period asked about,
 * weights the question's terms together with weaker ones from synonyms and the earlier question,
 * scores the documents and leaves the choice and layout of the text to `gather`. `gather` reaches
 * the documents only through the callbacks of a `Scope`, whose indices must match those of the
 * scores. `citations` works on its own: it needs just the text and the known meeting identifiers.
 */
#include "MeetingSearch.h"

#include "SearchText.h"
#include "foundation/NormalizedName.h"
#include "platform/LanguageServices.h"
#include "platform/WordEmbedding.h"

#include <algorithm>
#include <numeric>

namespace kavu {

namespace {

constexpr double kEarlierWeight = 0.4;
constexpr double kNeighbourWeight = 0.5;
// These two bound how many meetings are chosen once there are more than `kMaximumChoice`; with
// fewer, they are all taken, matching or not.
constexpr size_t kMinimumChoice = 5;
constexpr size_t kMaximumChoice = 8;
constexpr size_t kPassages = 3;
// Counted in characters as `searchtext::characters` sees them, not in UTF-16 units.
constexpr qsizetype kMaterialLimit = 120000;

// Keeps the higher weight for a term already present, so neither repeated terms nor a weaker
// source can lower it.
void raise(QHash<QString, double>& weights, const QStringList& terms, double weight)
{
    for (const QString& term : terms) {
        auto it = weights.find(term);
        if (it == weights.end())
            weights.insert(term, weight);
        else
            *it = std::max(*it, weight);
    }
}

} // namespace

MeetingSearch::Result MeetingSearch::search(const QString& question, const std::optional<QString>& earlier,
                                            std::vector<Document> documents, const QDateTime& now)
{
    return search(question, earlier, std::move(documents), now, LanguageServices::system(), WordEmbeddings::system());
}

MeetingSearch::Result MeetingSearch::search(const QString& question, const std::optional<QString>& earlier,
                                            std::vector<Document> documents, const QDateTime& now,
                                            const LanguageServices& languages, const WordEmbeddings& embeddings)
{
    Result result;
    result.searched = int(documents.size());

    // A follow-up without a period of its own keeps the earlier question's.
    result.range = dateRange(question, now);
    if (!result.range && earlier)
        result.range = dateRange(*earlier, now);

    std::vector<Document> scope;
    if (result.range) {
        // Moving out is safe: when nothing is in scope, nothing was moved.
        for (Document& document : documents) {
            if (result.range->contains(document.date))
                scope.push_back(std::move(document));
        }
    }
    // Reached when no period was named and also when nothing falls within it: the search then
    // covers the whole library, while `result.range` still holds the period.
    if (scope.empty())
        scope = std::move(documents);
    // Documents out of scope are never scored, so only these need windows.
    fillWindows(scope);

    const QHash<QString, double> weights = questionWeights(question, earlier, languages, embeddings);
    const std::vector<Scored> scored = score(scope, weights);
    gather(result, scored,
           Scope{[&](size_t i) { return scope[i].meetingID; }, [&](size_t i) { return scope[i].date; },
                 [&](size_t i) { return scope[i].minutes; },
                 [&](size_t i, int window) { return scope[i].windows[size_t(window)].text; }});
    return result;
}

// A term takes the weight of its strongest source. One found both in the earlier question (0.4)
// and among the synonyms (0.5) gets 0.5, and if the question itself has it, the final insert
// replaces that with 1.0.
QHash<QString, double> MeetingSearch::questionWeights(const QString& question, const std::optional<QString>& earlier,
                                                      const LanguageServices& languages,
                                                      const WordEmbeddings& embeddings)
{
    QHash<QString, double> weights;
    if (earlier)
        raise(weights, terms(*earlier), kEarlierWeight);
    raise(weights, synonyms(question, languages, embeddings), kNeighbourWeight);
    for (const QString& term : terms(question))
        weights.insert(term, 1.0);
    return weights;
}

void MeetingSearch::gather(Result& result, const std::vector<Scored>& scored, const Scope& scope)
{
    std::vector<QDateTime> dates(scored.size());
    for (size_t i = 0; i < scored.size(); ++i)
        dates[i] = scope.date(i);
    std::vector<size_t> order(scored.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Best total first; equal totals, such as the zeros of meetings without a match, go newest
    // first.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (scored[a].total != scored[b].total)
            return scored[a].total > scored[b].total;
        return dates[a] > dates[b];
    });

    std::vector<size_t> chosen;
    if (order.size() <= kMaximumChoice) {
        chosen = order;
    } else {
        std::vector<size_t> rest;
        for (const size_t i : order) {
            if (scored[i].total > 0)
                chosen.push_back(i);
            else
                rest.push_back(i);
        }
        const size_t scoredCount = chosen.size();
        std::stable_sort(rest.begin(), rest.end(), [&](size_t a, size_t b) { return dates[a] > dates[b]; });
        chosen.insert(chosen.end(), rest.begin(), rest.end());
        // Meetings with a match fill the choice up to 8, and the newest of the others top it up to
        // 5. Out of 20 meetings, 2 matches give 2 + 3 = 5, 6 matches give 6, and 12 are cut to the
        // best 8.
        chosen.resize(std::min({chosen.size(), std::max(scoredCount, kMinimumChoice), kMaximumChoice}));
    }

    struct Part {
        size_t document;
        QString text;
    };
    std::vector<Part> parts;
    qsizetype length = 0;
    for (const size_t i : chosen) {
        QString text = QStringLiteral("### id: ") + scope.meetingID(i) + u'\n' + scope.minutes(i);

        std::vector<int> passages;
        // The windows come best first from `score`, so stopping at `kPassages` keeps the strongest
        // ones.
        for (const WindowScore& window : scored[i].windows) {
            if (passages.size() == kPassages)
                break;
            if (window.score > 0)
                passages.push_back(window.index);
        }
        // Back from score order to transcript order, so the passages read in the sequence they
        // were spoken.
        std::sort(passages.begin(), passages.end());
        if (!passages.empty()) {
            QStringList texts;
            for (const int index : passages)
                texts.append(scope.window(i, index));
            // Window texts end in a line break, so the ellipsis stands at the start of a line
            // between two passages.
            text += QStringLiteral("\nFragmentos de la transcripción:\n") + texts.join(QStringLiteral("…\n"));
        }

        // A part that would overflow is skipped whole, never cut; the first always goes in.
        const qsizetype characters = searchtext::characters(text);
        // Later, shorter parts may still fit, so the loop goes on. After a part of 100,000
        // characters, one of 30,000 is passed over and one of 15,000 still goes in, making
        // 115,000.
        if (!parts.empty() && length + characters > kMaterialLimit)
            continue;
        length += characters;
        parts.push_back({i, std::move(text)});
    }

    // Relevance decided which parts got in; the material itself runs from oldest to newest, and
    // `meetingIDs` follows the same order.
    std::stable_sort(parts.begin(), parts.end(),
                     [&](const Part& a, const Part& b) { return dates[a.document] < dates[b.document]; });
    QStringList texts;
    for (const Part& part : parts) {
        texts.append(part.text);
        result.meetingIDs.append(scope.meetingID(part.document));
    }
    result.material = texts.join(QStringLiteral("\n\n"));
}

QStringList MeetingSearch::synonyms(const QString& text)
{
    return synonyms(text, LanguageServices::system(), WordEmbeddings::system());
}

// Returns the terms of words near those in `text`, without the terms `text` already has. A term
// can appear more than once, which `raise` tolerates. With no embedding for the language the list
// is empty, and a question is then searched without neighbours.
QStringList MeetingSearch::synonyms(const QString& text, const LanguageServices& languages,
                                    const WordEmbeddings& embeddings)
{
    // The recogniser is limited to Spanish and English; Spanish when unsure.
    const std::optional<QString> found = languages.dominantLanguage(text);
    const QString language = found == QStringLiteral("en") ? QStringLiteral("en") : QStringLiteral("es");
    const std::shared_ptr<const WordEmbedding> embedding = embeddings.wordEmbedding(language);
    if (!embedding)
        return {};

    const QStringList ownList = terms(text);
    const QSet<QString> own(ownList.begin(), ownList.end());
    QStringList out;
    // Lowercased but not folded: the embedding is asked for words with their accents, and only the
    // stopword test folds them.
    const QString lowered = text.toLower();
    searchtext::forEachLetterRun(lowered, [&](QStringView piece) {
        if (searchtext::characters(piece) < 4 || isStopword(foldCaseAndDiacritics(piece.toString())))
            return;
        for (const WordEmbedding::Neighbour& neighbour : embedding->neighbours(piece.toString(), 4)) {
            if (!(neighbour.distance < 1.0))
                continue;
            for (const QString& term : terms(neighbour.word)) {
                if (!own.contains(term))
                    out.append(term);
            }
        }
    });
    return out;
}

// Matches `[[id]]`, `[[id@12:34]]` and `[[id@1:02:03]]`, with the identifier in group 1 and the
// time in group 2. A time without a colon, as in `[[id@95]]`, does not match, so that marker stays
// in the text as it is.
const QRegularExpression& MeetingSearch::citationPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(\[\[([A-Za-z0-9_\-]+)(?:@(\d{1,2}(?::\d{2}){1,2}))?\]\])"));
    return pattern;
}

// Copies the text between markers and replaces known ones by the number of their source, counted
// from 1 in order of first mention; a source cited again keeps its number. With `a` and `b` known,
// `[[a]] [[b]] [[a]]` becomes `[1] [2] [1]`. A marker with an unknown identifier is left out.
MeetingSearch::Cited MeetingSearch::citations(const QString& text, const QSet<QString>& known)
{
    Cited cited;
    const QRegularExpression& pattern = citationPattern();
    qsizetype offset = 0;
    while (true) {
        const QRegularExpressionMatch match = pattern.isValid() ? pattern.match(text, offset) : QRegularExpressionMatch();
        if (!match.isValid() || !match.hasMatch()) {
            cited.text += QStringView(text).mid(offset);
            break;
        }
        cited.text += QStringView(text).mid(offset, match.capturedStart() - offset);
        offset = match.capturedEnd();

        const QString id = match.captured(1);
        if (known.contains(id)) {
            const Citation citation{id, match.hasCaptured(2) ? seconds(match.captured(2)) : std::nullopt};
            auto at = std::find(cited.sources.begin(), cited.sources.end(), citation);
            if (at == cited.sources.end()) {
                cited.sources.push_back(citation);
                at = cited.sources.end() - 1;
            }
            // `at` was set anew after the insertion, which may have moved the vector's storage, so
            // the position is valid in both cases.
            cited.text += u'[' + QString::number(at - cited.sources.begin() + 1) + u']';
        } else if (cited.text.endsWith(u' ') && offset < text.size()
                   && QStringView(u" .,;:)!?").contains(text[offset])) {
            // A dropped marker leaves no space before punctuation or a double space.
            cited.text.chop(1);
        }
    }
    return cited;
}

// Reads the pieces as base-60 digits: `12:34` gives 12 * 60 + 34 = 754 and `1:02:03` gives 3723.
// Pieces that are not numbers are passed over, and with fewer than two left there is no time.
std::optional<double> MeetingSearch::seconds(const QString& text)
{
    std::vector<double> numbers;
    for (const QString& piece : text.split(u':', Qt::SkipEmptyParts)) {
        bool ok = false;
        const double value = piece.toDouble(&ok);
        if (ok)
            numbers.push_back(value);
    }
    if (numbers.size() < 2)
        return std::nullopt;
    double total = 0;
    for (const double n : numbers)
        total = total * 60 + n;
    return total;
}

} // namespace kavu
