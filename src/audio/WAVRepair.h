#pragma once

#include <QString>

namespace kavu {

// Mends a track whose writer never closed it (a crash, a forced quit): its
// "data" chunk says 0 bytes although the samples are there.
namespace WAVRepair {

// True when the file was repaired; false when there was nothing to repair,
// it is no WAV file or no regular file, or anything failed. Never touches a
// sound file.
bool repairIfNeeded(const QString& path);

} // namespace WAVRepair

} // namespace kavu
