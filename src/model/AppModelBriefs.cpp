/*
 * Stores the upcoming brief and emits both change signals only when it differs.
 */
#include "model/AppModel.h"

namespace kavu {

void AppModel::setUpcomingBrief(std::optional<UpcomingBrief> upcoming)
{
    if (upcoming == m_upcomingBrief)
        return;
    m_upcomingBrief = std::move(upcoming);
    emit upcomingBriefChanged();
    emit changed();
}

} // namespace kavu
