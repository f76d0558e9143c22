#include "AppModel.h"

namespace kavu {

// The processing loop takes meetings from the front of this queue.
void AppModel::enqueue(const QString& id, bool summaryOnly)
{
    m_processingQueue.push_back({id, summaryOnly});
}

} // namespace kavu
