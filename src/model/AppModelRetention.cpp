#include "AppModel.h"

namespace kavu {

// Audio retention lands with the processing queue, which decides which
// meetings are finished with their audio.
void AppModel::cleanUpAudio() {}

} // namespace kavu
