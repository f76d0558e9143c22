/*
 * Scores meeting documents against weighted query terms and orders them for a library query.
 * `rank` narrows the documents to the period the query names, fills their windows, turns the query
 * into weights and hands both to `score`, which counts terms field by field and sums BM25 values.
 * `score` takes its term statistics from the documents passed in, so one meeting can score
 * differently within another selection. Its result matches the documents index for index, and the
 * sorting in `rank` relies on that.
 */
#include "MeetingSearch.h"

#include "SearchText.h"
#include "foundation/NormalizedName.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kavu {

namespace {

// One field (minutes or a window): its length and the query terms in it.
struct Field {
    qsizetype length = 0;
    std::vector<std::pair<int, int>> counts; // (query term index, occurrences)
};

// `scratch` has one slot per query term and must be all zeros on entry. The slots touched are
// noted in `seen` and zeroed again at the end, so one buffer serves field after field without
// being cleared whole.
Field countField(const QString& text, const QHash<QString, int>& queryIndex, std::vector<int>& scratch)
{
    Field field;
    const QString folded = searchtext::fold(text);
    std::vector<int> seen;
    searchtext::forEachTerm(folded, [&](QStringView term) {
        // Counted before the lookup: the length BM25 normalises by includes terms the query does
        // not have.
        ++field.length;
        const auto it = queryIndex.constFind(searchtext::borrowed(term));
        if (it == queryIndex.constEnd())
            return;
        if (scratch[size_t(*it)]++ == 0)
            seen.push_back(*it);
    });
    for (const int index : seen) {
        field.counts.emplace_back(index, scratch[size_t(index)]);
        scratch[size_t(index)] = 0;
    }
    return field;
}

// Terms that only name dates: left out of a library query that named a range.
const QSet<QString>& dateTerms()
{
    // The words go through the same `terms` as a query, so both sides are compared in the same
    // form.
    static const QSet<QString> terms = [] {
        const QStringList list = MeetingSearch::terms(QStringLiteral(
            "hoy ayer semana pasada pasado mes este esta desde hasta entre today yesterday week month last this past "
            "since until between enero febrero marzo abril mayo junio julio agosto septiembre setiembre octubre "
            "noviembre diciembre january february march april may june july august september october november "
            "december"));
        return QSet<QString>(list.begin(), list.end());
    }();
    return terms;
}

bool isWholeNumber(const QString& term)
{
    bool ok = false;
    term.toLongLong(&ok, 10);
    return ok;
}

} // namespace

std::vector<MeetingSearch::Scored> MeetingSearch::score(const std::vector<Document>& documents,
                                                        const QHash<QString, double>& query)
{
    std::vector<Scored> out(documents.size());
    if (query.isEmpty())
        return out;

    QHash<QString, int> queryIndex;
    std::vector<double> weights;
    for (auto it = query.constBegin(); it != query.constEnd(); ++it) {
        queryIndex.insert(it.key(), int(weights.size()));
        weights.push_back(it.value());
    }

    // Fields in order: each document's minutes, then its windows.
    std::vector<Field> fields;
    std::vector<int> scratch(weights.size(), 0);
    for (const Document& document : documents) {
        fields.push_back(countField(document.minutes, queryIndex, scratch));
        for (const Window& window : document.windows)
            fields.push_back(countField(window.text, queryIndex, scratch));
    }

    const double n = double(fields.size());
    double totalLength = 0;
    std::vector<int> df(weights.size(), 0);
    // A field lists a term once however often it occurs, so `df` counts fields, not occurrences.
    for (const Field& field : fields) {
        totalLength += double(field.length);
        for (const auto& [index, count] : field.counts)
            ++df[size_t(index)];
    }
    // The floor of 1 keeps the division in `fieldScore` defined when no field has a term.
    const double average = std::max(1.0, totalLength / (fields.empty() ? 1.0 : n));

    const auto fieldScore = [&](const Field& field) {
        if (field.length == 0)
            return 0.0;
        double sum = 0;
        for (const auto& [index, count] : field.counts) {
            const double d = df[size_t(index)];
            // The added 1.0 keeps the logarithm positive even for a term found everywhere. With 10
            // fields, a term in one gives ln(9.5 / 1.5 + 1) ≈ 1.99, a term in all ten ln(0.5 /
            // 10.5 + 1) ≈ 0.05.
            const double idf = std::log((n - d + 0.5) / (d + 0.5) + 1.0);
            const double tf = count;
            // Repeats count for less and less: in a field of average length one occurrence gives a
            // factor of 2.2 / 2.2 = 1, three give 6.6 / 4.2 ≈ 1.57, and 2.2 is the ceiling.
            sum += idf * weights[size_t(index)] * tf * 2.2
                / (tf + 1.2 * (0.25 + 0.75 * double(field.length) / average));
        }
        return sum;
    };

    // Walks `fields` in the order they were pushed above, minutes first and then the windows;
    // changing one loop means changing the other.
    size_t next = 0;
    for (size_t d = 0; d < documents.size(); ++d) {
        Scored& scored = out[d];
        const double minutes = fieldScore(fields[next++]);
        for (int w = 0; w < int(documents[d].windows.size()); ++w)
            scored.windows.push_back({w, fieldScore(fields[next++])});
        std::stable_sort(scored.windows.begin(), scored.windows.end(),
                         [](const WindowScore& a, const WindowScore& b) { return a.score > b.score; });
        // Only the two best windows add to the total, so a long meeting gains nothing from many
        // weak ones. Minutes at 2.0 and windows at 1.5, 1.0 and 0.8 give 3.0 + 1.5 + 1.0 = 5.5.
        scored.total = 1.5 * minutes;
        for (size_t i = 0; i < scored.windows.size() && i < 2; ++i)
            scored.total += scored.windows[i].score;
    }
    return out;
}

QHash<QString, double> MeetingSearch::rankWeights(const QString& query, bool namedRange)
{
    QHash<QString, double> weights;
    for (const QString& term : terms(query)) {
        if (namedRange && (dateTerms().contains(term) || isWholeNumber(term)))
            continue;
        weights.insert(term, 1.0);
    }
    return weights;
}

QStringList MeetingSearch::rank(const QString& query, std::vector<Document> documents, const QDateTime& now)
{
    const std::optional<DateInterval> range = dateRange(query, now);
    std::vector<Document> taking;
    if (range) {
        for (Document& document : documents) {
            if (range->contains(document.date))
                taking.push_back(std::move(document));
        }
        if (taking.empty())
            return {};
    } else {
        taking = std::move(documents);
    }
    // Only the documents that take part need their windows.
    fillWindows(taking);

    const QHash<QString, double> weights = rankWeights(query, range.has_value());

    std::vector<size_t> order(taking.size());
    std::iota(order.begin(), order.end(), size_t(0));
    QStringList ids;
    // With no terms left to score, as when the query only named a period, the documents taken are
    // listed newest first.
    if (weights.isEmpty()) {
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return taking[a].date > taking[b].date; });
        for (const size_t i : order)
            ids.append(taking[i].meetingID);
        return ids;
    }

    const std::vector<Scored> scored = score(taking, weights);
    // With positive weights a total is above zero exactly when a query term occurs in the minutes
    // or a window, so this drops the meetings without a match.
    std::erase_if(order, [&](size_t i) { return !(scored[i].total > 0); });
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (scored[a].total != scored[b].total)
            return scored[a].total > scored[b].total;
        return taking[a].date > taking[b].date;
    });
    for (const size_t i : order)
        ids.append(taking[i].meetingID);
    return ids;
}

} // namespace kavu
