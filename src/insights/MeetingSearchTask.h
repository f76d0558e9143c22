#pragma once

#include "insights/MeetingSearch.h"

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>

namespace kavu {

// Runs the ranking and the retrieval on the thread pool over the copies of
// the documents they are handed, and brings the result back to the thread of
// `requester`. A result whose requester has gone is dropped.
class MeetingSearchTask {
public:
    MeetingSearchTask() = delete;

    static void rank(QObject* requester, QString query, std::vector<MeetingSearch::Document> documents, QDateTime now,
                     std::function<void(QStringList)> done)
    {
        run<QStringList>(requester, [query = std::move(query), documents = std::move(documents), now]() mutable {
            return MeetingSearch::rank(query, std::move(documents), now);
        }, std::move(done));
    }

    static void search(QObject* requester, QString question, std::optional<QString> earlier,
                       std::vector<MeetingSearch::Document> documents, QDateTime now,
                       std::function<void(MeetingSearch::Result)> done)
    {
        run<MeetingSearch::Result>(requester,
                                   [question = std::move(question), earlier = std::move(earlier),
                                    documents = std::move(documents), now]() mutable {
                                       return MeetingSearch::search(question, earlier, std::move(documents), now);
                                   },
                                   std::move(done));
    }

private:
    template <class T, class Work>
    static void run(QObject* requester, Work&& work, std::function<void(T)> done)
    {
        // The watcher lives with the requester: when the requester goes, the
        // watcher goes with it and its finished signal never reaches `done`.
        auto* watcher = new QFutureWatcher<T>(requester);
        QObject::connect(watcher, &QFutureWatcher<T>::finished, watcher, [watcher, done = std::move(done)] {
            T value = watcher->result();
            watcher->deleteLater();
            done(std::move(value));
        });
        watcher->setFuture(QtConcurrent::run(std::forward<Work>(work)));
    }
};

} // namespace kavu
