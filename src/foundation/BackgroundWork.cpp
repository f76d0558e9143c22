#include "foundation/BackgroundWork.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

namespace kavu {

namespace {

// Five steps of nice weigh a third of the interface thread. A nice value
// raised cannot be lowered again without privilege, so the threads that
// take it do nothing else.
constexpr int steps = 5;
constexpr int lowest = 19;

thread_local bool lowered = false;

void lowerBy(int by)
{
    if (lowered)
        return;
    lowered = true;
    // On Linux the nice value is each thread's own, first its maker's: the
    // interface thread's, or the whole program's where the user lowered it.
    const id_t thread = id_t(gettid());
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, thread);
    if (errno == 0 && current < lowest)
        setpriority(PRIO_PROCESS, thread, std::min(current + by, lowest));
}

} // namespace

void runBelowInterface()
{
    lowerBy(steps);
}

void runJustBelowInterface()
{
    lowerBy(1);
}

QThreadPool& backgroundPool()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("kavu.background"));
        // As with Qt's own pool, the application waits for the work under
        // way as it ends, while what the work reads still exists.
        qAddPostRoutine([] { backgroundPool().waitForDone(); });
        return made;
    }();
    return *pool;
}

void startInBackground(std::function<void()> work)
{
    backgroundPool().start([work = std::move(work)] {
        runBelowInterface();
        work();
    });
}

} // namespace kavu
