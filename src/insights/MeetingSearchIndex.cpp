#include "MeetingSearchIndex.h"

#include "ParallelEach.h"
#include "SearchText.h"
#include "platform/LanguageServices.h"
#include "platform/WordEmbedding.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace kavu {

size_t MeetingSearchIndex::digest(const MeetingSearch::Document& document)
{
    size_t seed = qHashMulti(0, document.meetingID, document.date, document.minutes);
    for (const MeetingSearch::Line& line : document.lines)
        seed = qHashMulti(seed, line.start, line.speaker, line.text);
    for (const MeetingSearch::Window& window : document.windows)
        seed = qHashMulti(seed, window.start, window.text);
    return seed;
}

std::shared_ptr<const MeetingSearchIndex::Analysed> MeetingSearchIndex::analyse(MeetingSearch::Document document,
                                                                               size_t digest)
{
    auto analysed = std::make_shared<Analysed>();
    analysed->meetingID = document.meetingID;
    analysed->date = document.date;
    analysed->digest = digest;
    analysed->minutes = document.minutes;
    std::vector<MeetingSearch::Window> windows;
    if (document.windows.empty()) {
        windows = MeetingSearch::windows(document.lines, &analysed->firstLines);
        analysed->lines = std::move(document.lines);
    } else {
        windows = std::move(document.windows);
        analysed->givenWindows = windows;
    }
    analysed->windows = int(windows.size());
    analysed->fields = 1 + analysed->windows;
    analysed->lengths.reserve(size_t(analysed->fields));

    // The scorer's own reading of a field: folded, then its terms in order.
    const auto add = [&](int field, const QString& text) {
        const QString folded = searchtext::fold(text);
        int position = 0;
        searchtext::forEachTerm(folded, [&](QStringView term) {
            auto it = analysed->postings.find(searchtext::borrowed(term));
            if (it == analysed->postings.end())
                it = analysed->postings.insert(term.toString(), {});
            if (it->empty() || it->back().field != field)
                it->push_back({field, 1, position});
            else
                ++it->back().count;
            ++position;
        });
        analysed->lengths.push_back(position);
        analysed->length += position;
    };
    add(0, document.minutes);
    for (size_t w = 0; w < windows.size(); ++w)
        add(int(w) + 1, windows[w].text);
    for (auto it = analysed->postings.begin(); it != analysed->postings.end(); ++it)
        it->shrink_to_fit();
    return analysed;
}

void MeetingSearchIndex::assign(std::vector<MeetingSearch::Document> documents)
{
    QStringList order;
    for (const MeetingSearch::Document& document : documents)
        order.append(document.meetingID);
    update(order, std::move(documents));
}

void MeetingSearchIndex::update(const QStringList& order, std::vector<MeetingSearch::Document> changed)
{
    QHash<QString, std::shared_ptr<const Analysed>> before;
    for (const std::shared_ptr<const Analysed>& analysed : m_documents)
        before.insert(analysed->meetingID, analysed);
    QHash<QString, std::shared_ptr<const Analysed>> made;
    m_read = qsizetype(changed.size());
    m_analysed = 0;
    for (MeetingSearch::Document& document : changed) {
        const size_t sum = digest(document);
        const auto kept = before.constFind(document.meetingID);
        if (kept != before.cend() && (*kept)->digest == sum) {
            made.insert(document.meetingID, *kept);
            continue;
        }
        const QString id = document.meetingID;
        made.insert(id, analyse(std::move(document), sum));
        ++m_analysed;
    }
    std::vector<std::shared_ptr<const Analysed>> next;
    next.reserve(size_t(order.size()));
    for (const QString& id : order) {
        if (const auto it = made.constFind(id); it != made.cend())
            next.push_back(*it);
        else if (const auto kept = before.constFind(id); kept != before.cend())
            next.push_back(*kept);
    }
    m_documents = std::move(next);
}

QHash<QString, QString> MeetingSearchIndex::minutes() const
{
    QHash<QString, QString> out;
    out.reserve(qsizetype(m_documents.size()));
    for (const std::shared_ptr<const Analysed>& analysed : m_documents)
        out.insert(analysed->meetingID, analysed->minutes);
    return out;
}

namespace {

constexpr char kMagic[4] = {'K', 'S', 'I', 'X'};
constexpr quint32 kFormat = 1;
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;

// A check of one document's bytes: a damaged one is caught before it is read.
quint64 checkOf(QByteArrayView bytes)
{
    return quint64(qHashBits(bytes.data(), size_t(bytes.size()), 0));
}

} // namespace

QByteArray MeetingSearchIndex::encode(const Analysed& analysed)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << analysed.meetingID << analysed.date << quint64(analysed.digest) << qint32(analysed.fields)
        << qint64(analysed.length) << qint32(analysed.windows);
    out << quint32(analysed.lengths.size());
    for (const int length : analysed.lengths)
        out << qint32(length);
    out << quint32(analysed.postings.size());
    for (auto it = analysed.postings.cbegin(); it != analysed.postings.cend(); ++it) {
        out << it.key() << quint32(it->size());
        for (const Posting& posting : *it)
            out << qint32(posting.field) << qint32(posting.count) << qint32(posting.first);
    }
    out << analysed.minutes;
    out << quint32(analysed.givenWindows.size());
    for (const MeetingSearch::Window& window : analysed.givenWindows)
        out << window.start << window.text;
    out << quint32(analysed.lines.size());
    for (const MeetingSearch::Line& line : analysed.lines)
        out << line.start << line.speaker << line.text;
    out << quint32(analysed.firstLines.size());
    for (const qsizetype first : analysed.firstLines)
        out << qint64(first);
    return bytes;
}

std::shared_ptr<const MeetingSearchIndex::Analysed> MeetingSearchIndex::decode(QByteArrayView bytes)
{
    const QByteArray copy = QByteArray::fromRawData(bytes.data(), bytes.size());
    QDataStream in(copy);
    in.setVersion(kStreamVersion);
    // A count is never more than the bytes left could hold.
    const auto count = [&](quint32& n) {
        in >> n;
        return in.status() == QDataStream::Ok && qint64(n) <= in.device()->bytesAvailable();
    };
    auto analysed = std::make_shared<Analysed>();
    quint64 digest = 0;
    qint32 fields = 0, windows = 0;
    qint64 length = 0;
    in >> analysed->meetingID >> analysed->date >> digest >> fields >> length >> windows;
    analysed->digest = size_t(digest);
    analysed->fields = fields;
    analysed->length = length;
    analysed->windows = windows;
    if (in.status() != QDataStream::Ok || windows < 0 || fields != windows + 1)
        return nullptr;
    quint32 n = 0;
    if (!count(n) || n != quint32(fields))
        return nullptr;
    analysed->lengths.resize(n);
    for (int& value : analysed->lengths) {
        qint32 v = 0;
        in >> v;
        value = v;
    }
    if (!count(n))
        return nullptr;
    analysed->postings.reserve(n);
    for (quint32 t = 0; t < n; ++t) {
        QString term;
        quint32 postings = 0;
        in >> term;
        if (!count(postings))
            return nullptr;
        std::vector<Posting>& list = analysed->postings[term];
        list.resize(postings);
        for (Posting& posting : list) {
            qint32 field = 0, occurrences = 0, first = 0;
            in >> field >> occurrences >> first;
            if (field < 0 || field >= fields)
                return nullptr;
            posting = {field, occurrences, first};
        }
    }
    in >> analysed->minutes;
    if (!count(n))
        return nullptr;
    analysed->givenWindows.resize(n);
    for (MeetingSearch::Window& window : analysed->givenWindows)
        in >> window.start >> window.text;
    if (!count(n))
        return nullptr;
    analysed->lines.resize(n);
    for (MeetingSearch::Line& line : analysed->lines)
        in >> line.start >> line.speaker >> line.text;
    if (!count(n))
        return nullptr;
    analysed->firstLines.resize(n);
    for (qsizetype& first : analysed->firstLines) {
        qint64 v = 0;
        in >> v;
        if (v < 0 || v > qint64(analysed->lines.size()))
            return nullptr;
        first = qsizetype(v);
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return nullptr;
    // The quoting of a window reads one of these two, by its number.
    const size_t shown = analysed->givenWindows.empty() ? analysed->firstLines.size() : analysed->givenWindows.size();
    if (shown != size_t(windows))
        return nullptr;
    return analysed;
}

QByteArray MeetingSearchIndex::toBytes() const
{
    std::vector<QByteArray> parts(m_documents.size());
    parallelEach(parts.size(), 0, [&](size_t i) { parts[i] = encode(*m_documents[i]); });
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out.writeRawData(kMagic, sizeof kMagic);
    out << kFormat << quint32(parts.size());
    for (const QByteArray& part : parts) {
        out << quint32(part.size()) << checkOf(part);
        out.writeRawData(part.constData(), int(part.size()));
    }
    return bytes;
}

std::optional<MeetingSearchIndex> MeetingSearchIndex::fromBytes(const QByteArray& bytes)
{
    QDataStream in(bytes);
    in.setVersion(kStreamVersion);
    char magic[sizeof kMagic] = {};
    quint32 format = 0, count = 0;
    if (in.readRawData(magic, sizeof magic) != int(sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    in >> format >> count;
    if (in.status() != QDataStream::Ok || format != kFormat || qint64(count) > bytes.size())
        return std::nullopt;
    // Each document's bytes are found first, then read on every core.
    std::vector<QByteArrayView> parts(count);
    qint64 at = in.device()->pos();
    for (QByteArrayView& part : parts) {
        quint32 size = 0;
        quint64 check = 0;
        in >> size >> check;
        at += 12;
        if (in.status() != QDataStream::Ok || qint64(size) > bytes.size() - at)
            return std::nullopt;
        part = QByteArrayView(bytes.constData() + at, qsizetype(size));
        if (checkOf(part) != check || in.skipRawData(int(size)) != int(size))
            return std::nullopt;
        at += size;
    }
    if (!in.atEnd())
        return std::nullopt;
    MeetingSearchIndex index;
    index.m_documents.resize(count);
    parallelEach(parts.size(), 0, [&](size_t i) { index.m_documents[i] = decode(parts[i]); }, 1);
    for (const std::shared_ptr<const Analysed>& analysed : index.m_documents)
        if (!analysed)
            return std::nullopt;
    return index;
}

QStringList MeetingSearchIndex::rank(const QString& query, const QDateTime& now) const
{
    QStringList ids;
    for (const Ranked& ranked : this->ranked(query, now))
        ids.append(ranked.meetingID);
    return ids;
}

std::vector<MeetingSearchIndex::Ranked> MeetingSearchIndex::ranked(const QString& query, const QDateTime& now) const
{
    const std::optional<DateInterval> range = MeetingSearch::dateRange(query, now);
    std::vector<const Analysed*> taking;
    taking.reserve(m_documents.size());
    for (const std::shared_ptr<const Analysed>& analysed : m_documents) {
        if (!range || range->contains(analysed->date))
            taking.push_back(analysed.get());
    }
    if (range && taking.empty())
        return {};

    const QHash<QString, double> weights = MeetingSearch::rankWeights(query, range.has_value());
    std::vector<size_t> order(taking.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::vector<Ranked> out;
    if (weights.isEmpty()) {
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return taking[a]->date > taking[b]->date; });
        for (const size_t i : order)
            out.push_back({taking[i]->meetingID, 0.0});
        return out;
    }

    const std::vector<MeetingSearch::Scored> scored = score(taking, weights, false);
    std::vector<double> totals(taking.size());
    for (size_t d = 0; d < taking.size(); ++d)
        totals[d] = scored[d].total;

    std::erase_if(order, [&](size_t i) { return !(totals[i] > 0); });
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (totals[a] != totals[b])
            return totals[a] > totals[b];
        return taking[a]->date > taking[b]->date;
    });
    for (const size_t i : order)
        out.push_back({taking[i]->meetingID, totals[i]});
    return out;
}

QString MeetingSearchIndex::Analysed::windowText(int window) const
{
    if (!givenWindows.empty())
        return givenWindows[size_t(window)].text;
    // A window's own lines make exactly that window again.
    const auto first = lines.begin() + firstLines[size_t(window)];
    const auto last = size_t(window) + 1 < firstLines.size() ? lines.begin() + firstLines[size_t(window) + 1] : lines.end();
    const std::vector<MeetingSearch::Window> made = MeetingSearch::windows(std::vector<MeetingSearch::Line>(first, last));
    return made.empty() ? QString() : made.front().text;
}

std::vector<MeetingSearch::Scored> MeetingSearchIndex::score(const std::vector<const Analysed*>& taking,
                                                            const QHash<QString, double>& weights, bool windows)
{
    std::vector<MeetingSearch::Scored> out(taking.size());
    if (weights.isEmpty())
        return out;
    std::vector<QString> queryTerms;
    std::vector<double> queryWeights;
    for (auto it = weights.constBegin(); it != weights.constEnd(); ++it) {
        queryTerms.push_back(it.key());
        queryWeights.push_back(it.value());
    }

    // The collection's figures over the documents taking part, as the scorer
    // counts them: fields, their total length, fields holding each term.
    qint64 fieldCount = 0;
    qint64 totalLength = 0;
    std::vector<qint64> df(queryTerms.size(), 0);
    std::vector<std::vector<const std::vector<Posting>*>> found(taking.size(),
                                                                std::vector<const std::vector<Posting>*>(queryTerms.size()));
    for (size_t d = 0; d < taking.size(); ++d) {
        fieldCount += taking[d]->fields;
        totalLength += taking[d]->length;
        for (size_t q = 0; q < queryTerms.size(); ++q) {
            const auto it = taking[d]->postings.constFind(queryTerms[q]);
            if (it == taking[d]->postings.cend())
                continue;
            found[d][q] = &*it;
            df[q] += qint64(it->size());
        }
    }
    const double n = double(fieldCount);
    const double average = std::max(1.0, double(totalLength) / (fieldCount == 0 ? 1.0 : n));

    struct Hit {
        int field;
        int first;
        int term;
        int count;
    };
    std::vector<Hit> hits;
    for (size_t d = 0; d < taking.size(); ++d) {
        const Analysed& document = *taking[d];
        hits.clear();
        for (size_t q = 0; q < queryTerms.size(); ++q) {
            if (const std::vector<Posting>* postings = found[d][q])
                for (const Posting& posting : *postings)
                    hits.push_back({posting.field, posting.first, int(q), posting.count});
        }
        if (hits.empty())
            continue;
        // Within a field the scorer adds the terms in the order they first
        // appear there; the same order gives the same sums to the last bit.
        std::sort(hits.begin(), hits.end(),
                  [](const Hit& a, const Hit& b) { return a.field != b.field ? a.field < b.field : a.first < b.first; });
        MeetingSearch::Scored& scored = out[d];
        double minutes = 0;
        double best = 0;
        double second = 0;
        for (size_t i = 0; i < hits.size();) {
            const int field = hits[i].field;
            const double length = double(document.lengths[size_t(field)]);
            double sum = 0;
            for (; i < hits.size() && hits[i].field == field; ++i) {
                const Hit& hit = hits[i];
                const double dfs = double(df[size_t(hit.term)]);
                const double idf = std::log((n - dfs + 0.5) / (dfs + 0.5) + 1.0);
                const double tf = hit.count;
                sum += idf * queryWeights[size_t(hit.term)] * tf * 2.2 / (tf + 1.2 * (0.25 + 0.75 * length / average));
            }
            if (field == 0) {
                minutes = sum;
                continue;
            }
            if (windows)
                scored.windows.push_back({field - 1, sum});
            if (sum > best) {
                second = best;
                best = sum;
            } else if (sum > second) {
                second = sum;
            }
        }
        if (windows)
            std::stable_sort(scored.windows.begin(), scored.windows.end(),
                             [](const MeetingSearch::WindowScore& a, const MeetingSearch::WindowScore& b) {
                                 return a.score > b.score;
                             });
        // Windows without a query term score 0 and may be among the best two.
        double total = 1.5 * minutes;
        if (document.windows >= 1)
            total += best;
        if (document.windows >= 2)
            total += second;
        scored.total = total;
    }
    return out;
}

MeetingSearch::Result MeetingSearchIndex::search(const QString& question, const std::optional<QString>& earlier,
                                                 const QDateTime& now) const
{
    return search(question, earlier, now, LanguageServices::system(), WordEmbeddings::system());
}

MeetingSearch::Result MeetingSearchIndex::search(const QString& question, const std::optional<QString>& earlier,
                                                 const QDateTime& now, const LanguageServices& languages,
                                                 const WordEmbeddings& embeddings) const
{
    MeetingSearch::Result result;
    result.searched = int(m_documents.size());
    // A follow-up without a period of its own keeps the earlier question's.
    result.range = MeetingSearch::dateRange(question, now);
    if (!result.range && earlier)
        result.range = MeetingSearch::dateRange(*earlier, now);

    std::vector<const Analysed*> scope;
    if (result.range) {
        for (const std::shared_ptr<const Analysed>& analysed : m_documents)
            if (result.range->contains(analysed->date))
                scope.push_back(analysed.get());
    }
    if (scope.empty()) {
        for (const std::shared_ptr<const Analysed>& analysed : m_documents)
            scope.push_back(analysed.get());
    }

    const std::vector<MeetingSearch::Scored> scored
        = score(scope, MeetingSearch::questionWeights(question, earlier, languages, embeddings), true);
    MeetingSearch::gather(result, scored,
                          MeetingSearch::Scope{[&](size_t i) { return scope[i]->meetingID; },
                                               [&](size_t i) { return scope[i]->date; },
                                               [&](size_t i) { return scope[i]->minutes; },
                                               [&](size_t i, int window) { return scope[i]->windowText(window); }});
    return result;
}

} // namespace kavu
