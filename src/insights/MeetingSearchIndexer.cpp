#include "MeetingSearchIndexer.h"

#include "MeetingSearchDocuments.h"
#include "foundation/BackgroundWork.h"
#include "foundation/ThreadHeaps.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>

namespace kavu {

MeetingSearchIndexer::MeetingSearchIndexer(QObject* parent)
    : QObject(parent)
{
    m_queries.setMaxThreadCount(2);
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
    handIn(std::move(order), std::move(changed));
}

void MeetingSearchIndexer::update(QStringList order, std::vector<MeetingSearch::Source> changed)
{
    handIn(std::move(order), std::move(changed));
}

template <class Changed>
void MeetingSearchIndexer::handIn(QStringList order, std::vector<Changed> changed)
{
    m_handedIn = true;
    if (!m_pending)
        m_pending.emplace();
    m_pending->order = std::move(order);
    for (Changed& item : changed) {
        QString id;
        if constexpr (std::is_same_v<Changed, MeetingSearch::Source>)
            id = item.meeting.id;
        else
            id = item.meetingID;
        m_pending->changed.insert_or_assign(id, std::move(item));
    }
    if (!m_running && !m_held)
        startNext();
}

void MeetingSearchIndexer::hold()
{
    m_held = true;
}

void MeetingSearchIndexer::release(std::optional<MeetingSearchIndex> restored)
{
    if (!m_held)
        return;
    m_held = false;
    if (restored) {
        m_index = std::move(*restored);
        m_handedIn = true;
        emit updated();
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
    std::vector<MeetingSearch::Source> sources;
    for (auto& [id, item] : m_pending->changed) {
        if (auto* document = std::get_if<MeetingSearch::Document>(&item))
            documents.push_back(std::move(*document));
        else
            sources.push_back(std::move(std::get<MeetingSearch::Source>(item)));
    }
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
    watcher->setFuture(QtConcurrent::run(&backgroundPool(), [index = m_index, order, documents = std::move(documents),
                                                             sources = std::move(sources),
                                                             spillFolder = m_spillFolder]() mutable {
        runBelowInterface();
        // The documents are made and analysed a part at a time: those of
        // every meeting at once would hold every transcript decoded.
        constexpr size_t kPart = 64;
        const bool many = documents.size() + sources.size() >= 16;
        index.update(order, std::move(documents));
        for (size_t at = 0; at < sources.size(); at += kPart) {
            const auto first = sources.begin() + qsizetype(at);
            const std::vector<MeetingSearch::Source> part(first, first + qsizetype(std::min(kPart, sources.size() - at)));
            std::vector<MeetingSearch::Document> made;
            for (MeetingSearch::Document& document : makeSearchDocuments(part))
                if (!document.meetingID.isEmpty())
                    made.push_back(std::move(document));
            index.update(order, std::move(made), true);
            if (many && !spillFolder.isEmpty())
                index.spill(spillFolder);
        }
        // The documents, far larger than their analysis, are gone: their
        // memory goes back rather than staying with the workers' heaps.
        if (many)
            releaseFreedMemory();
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
        watcher->setFuture(QtConcurrent::run(&m_queries, [index = m_index, work = std::move(work)] {
            runBelowInterface();
            return work(index);
        }));
    };
    if (m_running || m_pending || m_held) {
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
