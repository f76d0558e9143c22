#include "AppModel.h"

#include "Processing.h"

namespace kavu {

// The processing loop takes meetings from the front of this queue.
void AppModel::enqueue(const QString& id, bool summaryOnly)
{
    m_processing->enqueue(id, summaryOnly);
}

} // namespace kavu
