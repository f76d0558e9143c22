#pragma once

namespace kavu {

// Held by the thread that starts workers which, between them, allocate
// hundreds of megabytes at once (decoding every meeting file at start-up).
// Two habits of glibc's thread heaps made eight such workers slower than one:
// a heap is made writable one page at a time, each step taking the process's
// memory-map lock and stalling page faults on every other thread; and each of
// its pages is backed on first touch, one fault per 4 KiB. While one of these
// lives, a new thread heap is made writable whole, and `adviseHugePages` lets
// a worker's heap be backed by huge pages where the system allows it. Pages
// are still backed only when touched. Does nothing with other allocators.
class BulkAllocation {
public:
    BulkAllocation();
    ~BulkAllocation();
    BulkAllocation(const BulkAllocation&) = delete;
    BulkAllocation& operator=(const BulkAllocation&) = delete;

    // Called by a worker before each piece of work, so a heap it moved to
    // since is covered too; cheap when nothing changed.
    static void adviseHugePages();
};

// Hands the free memory of every thread heap back to the system. A start
// frees far more than it keeps (each meeting file's bytes and parse, the
// search documents, the index file checked); glibc keeps that memory, in
// the workers' heaps and their huge pages, resident until trimmed. It takes
// each heap's lock in turn for a moment: call it after such work, off the
// interface thread. Does nothing with other allocators.
void releaseFreedMemory();

} // namespace kavu
