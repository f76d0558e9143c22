/*
 * Counts the whisper runs under way, so that the exit handler can refuse new ones and wait until
 * the count is zero.
 */
#include "transcription/WhisperRun.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace kavu {

namespace {

std::mutex runLock;
std::condition_variable runEnded;
int runsUnderWay = 0;
std::atomic<bool> processEnding = false;

void endWhisperRuns()
{
    std::unique_lock guard(runLock);
    // Set under the lock the constructor takes, so each run is either counted before the wait or
    // refused.
    processEnding = true;
    runEnded.wait(guard, [] { return runsUnderWay == 0; });
}

} // namespace

WhisperRun::WhisperRun()
{
    std::lock_guard guard(runLock);
    m_admitted = !processEnding;
    if (m_admitted)
        ++runsUnderWay;
}

WhisperRun::~WhisperRun()
{
    if (!m_admitted)
        return;
    std::lock_guard guard(runLock);
    if (--runsUnderWay == 0)
        runEnded.notify_all();
}

bool WhisperRun::ending()
{
    return processEnding.load();
}

void WhisperRun::stopAtExit()
{
    static const bool registered = std::atexit(endWhisperRuns) == 0;
    (void)registered;
}

} // namespace kavu
