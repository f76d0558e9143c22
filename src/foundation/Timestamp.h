#pragma once

#include <QString>

namespace kavu {

// A position in a recording as text: "%02d:%02d" below one hour,
// "%d:%02d:%02d" from one hour on; seconds truncated toward zero.
QString formatTimestamp(double seconds);

} // namespace kavu
