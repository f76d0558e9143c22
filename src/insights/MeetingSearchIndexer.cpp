#include "MeetingSearchIndexer.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace kavu {

MeetingSearchIndexer::MeetingSearchIndexer(QObject* parent)
    : QObject(parent)
{
}

void MeetingSearchIndexer::update(std::vector<MeetingSearch::Document> documents)
{
    QStringList order;
    for (const MeetingSearch::Document& document : documents)
        order.append(document.meetingID);
    update(std::move(order), std::move(documents));
}

void MeetingSearchIndexer::update(QStringList order, std::vector<MeetingSearch::Document> changed)
{
    m_handedIn = true;
    if (!m_pending)
        m_pending.emplace();
    m_pending->order = std::move(order);
    for (MeetingSearch::Document& document : changed) {
        const QString id = document.meetingID;
        m_pending->changed.insert_or_assign(id, std::move(document));
    }
    if (!m_running)
        startNext();
}

void MeetingSearchIndexer::startNext()
{
    if (!m_pending) {
        std::vector<std::function<void()>> waiting = std::move(m_waiting);
        m_waiting.clear();
        for (const auto& query : waiting)
            query();
        return;
    }
    m_running = true;
    const QStringList order = std::move(m_pending->order);
    std::vector<MeetingSearch::Document> documents;
    documents.reserve(m_pending->changed.size());
    for (auto& [id, document] : m_pending->changed)
        documents.push_back(std::move(document));
    m_pending.reset();
    // A copy shares the analysed documents; the worker only adds new ones.
    auto* watcher = new QFutureWatcher<MeetingSearchIndex>(this);
    connect(watcher, &QFutureWatcher<MeetingSearchIndex>::finished, this, [this, watcher] {
        m_index = watcher->result();
        watcher->deleteLater();
        m_running = false;
        emit updated();
        startNext();
    });
    watcher->setFuture(QtConcurrent::run([index = m_index, order, documents = std::move(documents)]() mutable {
        index.update(order, std::move(documents));
        return index;
    }));
}

template <class T>
void MeetingSearchIndexer::whenCurrent(QObject* requester, std::function<T(const MeetingSearchIndex&)> work,
                                       std::function<void(T)> done)
{
    QPointer<QObject> guarded(requester);
    auto run = [this, guarded, work = std::move(work), done = std::move(done)]() mutable {
        if (!guarded)
            return;
        // The watcher lives with the requester: when it goes, `done` is never called.
        auto* watcher = new QFutureWatcher<T>(guarded.data());
        connect(watcher, &QFutureWatcher<T>::finished, watcher, [watcher, done = std::move(done)] {
            T value = watcher->result();
            watcher->deleteLater();
            done(std::move(value));
        });
        watcher->setFuture(QtConcurrent::run([index = m_index, work = std::move(work)] { return work(index); }));
    };
    if (m_running || m_pending) {
        m_waiting.push_back(std::move(run));
        return;
    }
    run();
}

void MeetingSearchIndexer::rank(QObject* requester, QString query, QDateTime now, std::function<void(QStringList)> done)
{
    whenCurrent<QStringList>(
        requester, [query = std::move(query), now](const MeetingSearchIndex& index) { return index.rank(query, now); },
        std::move(done));
}

void MeetingSearchIndexer::search(QObject* requester, QString question, std::optional<QString> earlier, QDateTime now,
                                  std::function<void(MeetingSearch::Result)> done)
{
    whenCurrent<MeetingSearch::Result>(
        requester,
        [question = std::move(question), earlier = std::move(earlier), now](const MeetingSearchIndex& index) {
            return index.search(question, earlier, now);
        },
        std::move(done));
}

} // namespace kavu
