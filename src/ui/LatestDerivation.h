#pragma once

#include "foundation/BackgroundWork.h"

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <functional>
#include <memory>

namespace kavu {

// A view model's derivation run on the background pool: the work gets only its
// own copies of what it reads, and its result is handed back on the owner's
// thread only when no newer derivation was started meanwhile. The owner
// holds this object, so a result arriving after the owner went is dropped
// with it.
template <typename Result>
class LatestDerivation {
public:
    template <typename Work>
    void start(QObject* owner, Work work, std::function<void(Result)> take)
    {
        const quint64 generation = ++m_started;
        using Shared = std::shared_ptr<Result>;
        auto promise = std::make_shared<QPromise<Shared>>();
        promise->future().then(owner, [this, generation, take = std::move(take)](const Shared& result) {
            if (generation != m_started || !result)
                return;
            m_taken = generation;
            take(std::move(*result));
        });
        startInBackground([promise, work = std::move(work)]() mutable {
            promise->start();
            promise->addResult(std::make_shared<Result>(work()));
            promise->finish();
        });
    }

    // A derivation was started whose result is not taken yet.
    bool running() const { return m_taken != m_started; }
    // Derivations started so far.
    quint64 started() const { return m_started; }

private:
    quint64 m_started = 0;
    quint64 m_taken = 0;
};

} // namespace kavu
