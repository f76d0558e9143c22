#include "Timestamp.h"

#include <cmath>
#include <limits>

namespace kavu {

QString formatTimestamp(double seconds)
{
    // Stored times are finite and non-negative; anything else shows as zero.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= static_cast<double>(std::numeric_limits<qint64>::max()))
        seconds = 0;
    const qint64 t = static_cast<qint64>(std::trunc(seconds));
    if (t < 3600)
        return QString::asprintf("%02lld:%02lld", t / 60, t % 60);
    return QString::asprintf("%lld:%02lld:%02lld", t / 3600, (t / 60) % 60, t % 60);
}

} // namespace kavu
