#pragma once

#include <QMutex>
#include <QPromise>

#include <optional>
#include <utility>

namespace kavu {

// Parts of a result a worker hands to the interface thread as it goes, told
// by the progress of its promise: the worker puts each part, the interface
// thread takes the newest when told. Qt passes on at most 25 progress
// reports a second; a part put in between waits for the next one, and one
// taken later replaces those it never saw.
template <class T>
class NewestPart {
public:
    // On the worker.
    template <class Result>
    void put(T part, QPromise<Result>& promise)
    {
        {
            const QMutexLocker lock(&m_mutex);
            m_part = std::move(part);
        }
        promise.setProgressValue(++m_parts);
    }
    // On the interface thread, when the progress changed.
    std::optional<T> take()
    {
        const QMutexLocker lock(&m_mutex);
        return std::exchange(m_part, std::nullopt);
    }

private:
    QMutex m_mutex;
    std::optional<T> m_part;
    int m_parts = 0; // the worker's only
};

} // namespace kavu
