#include "TaskGrouping.h"

#include "records/TaskLine.h"
#include "records/TaskWords.h"

#include <QHash>
#include <QMutex>

#include <cmath>
#include <map>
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

bool TaskGrouping::same(const ActionItem& head, const ActionItem& item, const QSet<QString>& notSame,
                        const QSet<QString>& sameAs, const LanguageServices& language)
{
    if (head.key == item.key)
        return false;
    const QString pair = pairKey(head.key, item.key);
    if (notSame.contains(pair))
        return false;
    if (sameAs.contains(pair))
        return true;
    if (ownerKey(head) != ownerKey(item))
        return false;
    if (std::llabs(head.meetingDate.msecsTo(item.meetingDate)) > kWindowMs)
        return false;

    const QSet<QString> a = taskWords(head.text);
    const QSet<QString> b = taskWords(item.text);
    if (a.isEmpty() && b.isEmpty())
        return false;
    const double overlap = wordOverlap(a, b);
    if (overlap < kMinimumOverlap)
        return false;

    if (const auto code = language.dominantLanguage(head.text + u' ' + item.text)) {
        if (const auto embedding = model(language, *code)) {
            const double distance = embedding->distance(head.text, item.text);
            if (std::isfinite(distance))
                return distance <= kMaximumDistance;
        }
    }
    return overlap >= kFallbackOverlap;
}

std::vector<TaskGrouping::Group> TaskGrouping::groups(const std::vector<ActionItem>& items, const QSet<QString>& notSame,
                                                      const QSet<QString>& sameAs, const LanguageServices& language)
{
    std::vector<Group> heads;
    for (const ActionItem& item : items) {
        bool taken = false;
        for (Group& group : heads) {
            if (same(group.head, item, notSame, sameAs, language)) {
                group.others.push_back(item);
                taken = true;
                break;
            }
        }
        if (!taken)
            heads.push_back(Group{item, {}});
    }
    return heads;
}

} // namespace kavu
