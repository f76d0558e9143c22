#include "AppModel.h"

#include "Processing.h"

namespace kavu {

void AppModel::cleanUpAudio()
{
    // Settings are read before the processing parts exist.
    if (m_processing)
        m_processing->cleanUpAudio();
}

std::vector<Meeting> AppModel::meetingsLosingAudio(int days)
{
    return m_processing->retention().meetingsLosingAudio(days);
}

bool AppModel::hasAudio(const QString& meetingID) const
{
    return AudioRetention::hasAudio(*m_store, meetingID);
}

} // namespace kavu
