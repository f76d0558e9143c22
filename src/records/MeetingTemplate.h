#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace kavu {

// The meeting type the minutes were written for.
enum class MeetingTemplate { general, oneOnOne, sales, interview, standup };

const std::vector<MeetingTemplate>& allMeetingTemplates();
QString rawValue(MeetingTemplate value);
// Exactly one of the five stored strings; anything else gives nothing.
std::optional<MeetingTemplate> meetingTemplateFromRawValue(const QString& text);
// How a stored string reads: an unknown one is the general template.
MeetingTemplate meetingTemplateDecoding(const QString& text);
// The display name in the interface language.
QString displayName(MeetingTemplate value);
// Whether the minutes may close with what the user should do in their role.
bool includesRoleFollowUp(MeetingTemplate value);

} // namespace kavu
