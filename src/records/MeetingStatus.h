#pragma once

#include <QString>
#include <optional>

namespace kavu {

enum class MeetingStatus { recording, transcribing, summarizing, done, failed };

QString rawValue(MeetingStatus status);
// The exact stored text gives its case; anything else gives nothing.
std::optional<MeetingStatus> meetingStatusFromRawValue(const QString& text);

} // namespace kavu
