#include "AppModel.h"

namespace kavu {

void AppModel::meetingChanged(const std::optional<MeetingApp>& app)
{
    // Recording starts and stops land with the recorders.
    Q_UNUSED(app);
}

} // namespace kavu
