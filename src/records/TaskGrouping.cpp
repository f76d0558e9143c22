#include "TaskGrouping.h"

#include "records/TaskLine.h"
#include "records/TaskWords.h"

#include <QHash>
#include <QMutex>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

namespace kavu {

namespace {

constexpr qint64 kWindowMs = 1209600LL * 1000; // 14 days
constexpr double kMinimumOverlap = 0.35;
constexpr double kFallbackOverlap = 0.6;
constexpr double kMaximumDistance = 0.73;

// Loaded models by services instance and language; a missing model is not
// remembered, so it is asked for again next time.
struct EmbeddingCache {
    QMutex mutex;
    std::map<std::pair<quint64, QString>, std::shared_ptr<const SentenceEmbedding>> models;
};

EmbeddingCache& cache()
{
    static EmbeddingCache instance;
    return instance;
}

std::shared_ptr<const SentenceEmbedding> model(const LanguageServices& services, const QString& language)
{
    EmbeddingCache& c = cache();
    QMutexLocker lock(&c.mutex);
    const auto key = std::make_pair(services.serial(), language);
    if (auto it = c.models.find(key); it != c.models.end())
        return it->second;
    auto loaded = services.sentenceEmbedding(language);
    if (loaded)
        c.models.emplace(key, loaded);
    return loaded;
}

// All of the user's own items share one owner key that no owner text can give.
QString ownerKey(const ActionItem& item)
{
    if (item.isMine)
        return QStringLiteral("\u0001me");
    const QString owner = item.owner.value_or(QString());
    qsizetype start = 0;
    while (start < owner.size() && owner.at(start) == u'(')
        ++start;
    if (start == owner.size())
        return owner.toLower();
    const QString rest = owner.mid(start);
    const qsizetype paren = rest.indexOf(u'(');
    return trimHorizontal(paren < 0 ? rest : rest.left(paren)).toLower();
}

// One item with what the comparison reads of it, worked out once per call:
// the rule is applied to many pairs, and its word sets, owner keys and
// keys do not depend on the pair.
struct Prepared {
    const ActionItem* item = nullptr;
    int key = 0;            // same number for the same task key
    int owner = 0;          // same number for the same owner key
    bool dated = false;     // an invalid date is 0 ms from any other
    qint64 ms = 0;
    std::vector<int> words; // distinct words, by number, ascending
    // Bit (number % 128) of each word, and how many of its words come after
    // the first on their bit: together they bound the words two items share
    // from above, which rules out most pairs of a long list at once.
    std::array<quint64, 2> bits{};
    qsizetype hidden = 0;
    bool marked = false;    // the key is one side of some stored pair
};

// At most the words `a` and `b` share: one per bit both have, and beyond
// that no more than either item has after the first on a bit.
qsizetype sharedAtMost(const Prepared& a, const Prepared& b)
{
    const qsizetype bits = std::popcount(a.bits[0] & b.bits[0]) + std::popcount(a.bits[1] & b.bits[1]);
    return std::min({bits + std::min(a.hidden, b.hidden), qsizetype(a.words.size()), qsizetype(b.words.size())});
}

class Interner {
public:
    int operator()(const QString& text)
    {
        if (auto it = m_numbers.constFind(text); it != m_numbers.cend())
            return *it;
        const int number = int(m_numbers.size());
        m_numbers.insert(text, number);
        return number;
    }

private:
    QHash<QString, int> m_numbers;
};

// A pair key is one key, "⇄", the other; any pair of the marks is therefore
// made of two of these pieces. A key that is none of them is in no mark.
QSet<QString> markedPieces(const QSet<QString>& notSame, const QSet<QString>& sameAs)
{
    QSet<QString> pieces;
    for (const QSet<QString>* marks : {&notSame, &sameAs}) {
        for (const QString& mark : *marks) {
            for (qsizetype at = mark.indexOf(QChar(0x21C4)); at >= 0; at = mark.indexOf(QChar(0x21C4), at + 1)) {
                pieces.insert(mark.left(at));
                pieces.insert(mark.mid(at + 1));
            }
        }
    }
    return pieces;
}

qsizetype sharedCount(const std::vector<int>& a, const std::vector<int>& b)
{
    qsizetype both = 0;
    auto x = a.begin();
    auto y = b.begin();
    while (x != a.end() && y != b.end()) {
        if (*x < *y) {
            ++x;
        } else if (*y < *x) {
            ++y;
        } else {
            ++both;
            ++x;
            ++y;
        }
    }
    return both;
}

class Comparison {
public:
    Comparison(const QSet<QString>& notSame, const QSet<QString>& sameAs, const LanguageServices& language)
        : m_notSame(notSame), m_sameAs(sameAs), m_language(language), m_pieces(markedPieces(notSame, sameAs))
    {
    }

    Prepared prepare(const ActionItem& item)
    {
        Prepared p;
        p.item = &item;
        p.key = m_keys(item.key);
        p.owner = m_owners(ownerKey(item));
        p.dated = item.meetingDate.isValid();
        p.ms = p.dated ? item.meetingDate.toMSecsSinceEpoch() : 0;
        for (const QString& word : taskWords(item.text))
            p.words.push_back(m_words(word));
        std::ranges::sort(p.words);
        for (const int word : p.words)
            p.bits[size_t(word / 64) % 2] |= quint64(1) << (word % 64);
        p.hidden = qsizetype(p.words.size()) - std::popcount(p.bits[0]) - std::popcount(p.bits[1]);
        p.marked = m_pieces.contains(item.key);
        return p;
    }

    // The rule for a head and a later item, first deciding step first.
    bool same(const Prepared& head, const Prepared& item)
    {
        if (head.key == item.key)
            return false;
        // Neither mark can hold the pair unless both keys are in some mark.
        if (head.marked && item.marked) {
            const QString pair = TaskGrouping::pairKey(head.item->key, item.item->key);
            if (m_notSame.contains(pair))
                return false;
            if (m_sameAs.contains(pair))
                return true;
        }
        if (head.owner != item.owner)
            return false;
        if (head.dated && item.dated && std::llabs(item.ms - head.ms) > kWindowMs)
            return false;

        const qsizetype a = qsizetype(head.words.size());
        const qsizetype b = qsizetype(item.words.size());
        if (a == 0 && b == 0)
            return false;
        // The overlap grows with the words shared: their bound bounds it.
        if (wordOverlap(sharedAtMost(head, item), a, b) < kMinimumOverlap)
            return false;
        const double overlap = wordOverlap(sharedCount(head.words, item.words), a, b);
        if (overlap < kMinimumOverlap)
            return false;

        // Without any model the language changes nothing: CLD2 on every pair
        // close enough in words was most of a large list's grouping.
        if (!m_language.hasSentenceEmbeddings())
            return overlap >= kFallbackOverlap;
        const QString& x = head.item->text;
        const QString& y = item.item->text;
        if (const auto code = dominantLanguage(x + u' ' + y)) {
            if (const auto embedding = model(m_language, *code)) {
                const double distance = embedding->distance(x, y);
                if (std::isfinite(distance))
                    return distance <= kMaximumDistance;
            }
        }
        return overlap >= kFallbackOverlap;
    }

private:
    // Repeated texts make repeated pairs: the recogniser answers each once.
    std::optional<QString> dominantLanguage(const QString& text)
    {
        if (auto it = m_languages.constFind(text); it != m_languages.cend())
            return *it;
        const std::optional<QString> code = m_language.dominantLanguage(text);
        m_languages.insert(text, code);
        return code;
    }

    const QSet<QString>& m_notSame;
    const QSet<QString>& m_sameAs;
    const LanguageServices& m_language;
    const QSet<QString> m_pieces;
    Interner m_keys;
    Interner m_owners;
    Interner m_words;
    QHash<QString, std::optional<QString>> m_languages;
};

} // namespace

QString TaskGrouping::pairKey(const QString& a, const QString& b)
{
    const bool ordered = compareCodePoints(a, b) <= 0;
    return (ordered ? a : b) + QChar(0x21C4) + (ordered ? b : a);
}

void TaskGrouping::clearCache()
{
    EmbeddingCache& c = cache();
    QMutexLocker lock(&c.mutex);
    c.models.clear();
}

std::vector<TaskGrouping::Group> TaskGrouping::groups(const std::vector<ActionItem>& items, const QSet<QString>& notSame,
                                                      const QSet<QString>& sameAs, const LanguageServices& language)
{
    Comparison comparison(notSame, sameAs, language);
    std::vector<Prepared> prepared;
    prepared.reserve(items.size());
    for (const ActionItem& item : items)
        prepared.push_back(comparison.prepare(item));

    // Only a head of the same owner that is undated or within the window, or
    // a marked head when the item is marked, can match: the others fail the
    // rule before its words are read. The heads that can are found by owner
    // and date and tried oldest first, as a walk over every head would.
    struct OwnerHeads {
        std::vector<size_t> all;              // positions in `heads`, ascending
        std::vector<size_t> undated;
        std::multimap<qint64, size_t> dated;  // by date
    };
    std::vector<OwnerHeads> byOwner;
    std::vector<size_t> markedHeads;
    std::vector<size_t> heads; // indexes into `items`, oldest head first
    std::vector<std::vector<size_t>> joined;
    std::vector<size_t> candidates;
    for (size_t i = 0; i < items.size(); ++i) {
        const Prepared& p = prepared[i];
        if (size_t(p.owner) >= byOwner.size())
            byOwner.resize(size_t(p.owner) + 1);
        OwnerHeads& owner = byOwner[size_t(p.owner)];
        candidates.clear();
        if (p.marked)
            candidates = markedHeads;
        if (!p.dated) {
            candidates.insert(candidates.end(), owner.all.begin(), owner.all.end());
        } else {
            candidates.insert(candidates.end(), owner.undated.begin(), owner.undated.end());
            const auto last = owner.dated.upper_bound(p.ms + kWindowMs);
            for (auto it = owner.dated.lower_bound(p.ms - kWindowMs); it != last; ++it)
                candidates.push_back(it->second);
        }
        std::ranges::sort(candidates);
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

        bool taken = false;
        for (size_t h : candidates) {
            if (comparison.same(prepared[heads[h]], p)) {
                joined[h].push_back(i);
                taken = true;
                break;
            }
        }
        if (!taken) {
            const size_t h = heads.size();
            heads.push_back(i);
            joined.emplace_back();
            owner.all.push_back(h);
            if (p.dated)
                owner.dated.emplace(p.ms, h);
            else
                owner.undated.push_back(h);
            if (p.marked)
                markedHeads.push_back(h);
        }
    }

    std::vector<Group> result;
    result.reserve(heads.size());
    for (size_t h = 0; h < heads.size(); ++h) {
        Group group{items[heads[h]], {}};
        group.others.reserve(joined[h].size());
        for (size_t i : joined[h])
            group.others.push_back(items[i]);
        result.push_back(std::move(group));
    }
    return result;
}

} // namespace kavu
