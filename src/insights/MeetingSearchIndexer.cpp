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
    m_handedIn = true;
    m_pending = std::move(documents);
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
    std::vector<MeetingSearch::Document> documents = std::move(*m_pending);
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
    watcher->setFuture(QtConcurrent::run([index = m_index, documents = std::move(documents)]() mutable {
        index.assign(std::move(documents));
        return index;
    }));
}

void MeetingSearchIndexer::rank(QObject* requester, QString query, QDateTime now, std::function<void(QStringList)> done)
{
    QPointer<QObject> guarded(requester);
    if (m_running || m_pending) {
        m_waiting.push_back([this, guarded, query = std::move(query), now, done = std::move(done)]() mutable {
            runQuery(guarded, std::move(query), now, std::move(done));
        });
        return;
    }
    runQuery(guarded, std::move(query), now, std::move(done));
}

void MeetingSearchIndexer::runQuery(QPointer<QObject> requester, QString query, QDateTime now,
                                    std::function<void(QStringList)> done)
{
    if (!requester)
        return;
    // The watcher lives with the requester: when it goes, `done` is never called.
    auto* watcher = new QFutureWatcher<QStringList>(requester.data());
    connect(watcher, &QFutureWatcher<QStringList>::finished, watcher, [watcher, done = std::move(done)] {
        QStringList ids = watcher->result();
        watcher->deleteLater();
        done(std::move(ids));
    });
    watcher->setFuture(QtConcurrent::run([index = m_index, query = std::move(query), now] { return index.rank(query, now); }));
}

} // namespace kavu
