/*
 * Keeps one system clock, built at the first call.
 */
#include "Clock.h"

namespace kavu {

const Clock& Clock::system()
{
    static const SystemClock clock;
    return clock;
}

} // namespace kavu
