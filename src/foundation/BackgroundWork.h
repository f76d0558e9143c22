#pragma once

#include <functional>
#include <memory>

class QThreadPool;

namespace kavu {

// Work done for the interface but off its thread (pages' derivations, the
// search index's updates, the meeting files' writes) runs a little below
// it: on a machine of two processors the workers took the processor from
// the interface thread in the middle of its turn. They keep a fair share
// beside other programs; only their weight beside the interface drops.

// Lowers the calling thread's priority, once; for threads of our own.
void runBelowInterface();

// The same, one step below the interface only: for a query the user waits
// on (a search typed), which must not share its processor evenly with the
// derivations running beside it (on two processors a search of 25 ms took
// 60 to 150 ms beside the to-do list's first derivation).
void runJustBelowInterface();

// The pool such work runs on: as many threads as processors. Every task on
// it calls runBelowInterface first, as its threads do nothing else; the
// application waits for it as it ends.
QThreadPool& backgroundPool();

// Runs `work` on that pool.
void startInBackground(std::function<void()> work);

// Destroys `value` on that pool: a page's derived state of thousands of
// to-dos took the interface thread 5 to 30 ms to free as the page went or
// took its next state.
template <typename T>
void releaseInBackground(T value)
{
    startInBackground([held = std::make_shared<T>(std::move(value))]() mutable { held.reset(); });
}

} // namespace kavu
