/*
 * Converts a meeting template between its enum value, the string stored for it and the label shown
 * to the user. There is no separate parsing table: a stored string is found by running rawValue
 * over allMeetingTemplates, so a new template needs an entry in that list as well as a case in
 * both switches, or its own stored string would not be read back.
 */
#include "MeetingTemplate.h"

#include "foundation/AppLanguage.h"

namespace kavu {

const std::vector<MeetingTemplate>& allMeetingTemplates()
{
    static const std::vector<MeetingTemplate> all = {MeetingTemplate::general, MeetingTemplate::oneOnOne,
                                                     MeetingTemplate::sales, MeetingTemplate::interview,
                                                     MeetingTemplate::standup};
    return all;
}

QString rawValue(MeetingTemplate value)
{
    switch (value) {
    case MeetingTemplate::general: return QStringLiteral("general");
    case MeetingTemplate::oneOnOne: return QStringLiteral("one-on-one");
    case MeetingTemplate::sales: return QStringLiteral("sales");
    case MeetingTemplate::interview: return QStringLiteral("interview");
    case MeetingTemplate::standup: return QStringLiteral("standup");
    }
    return {};
}

// The match is exact and case-sensitive: "sales" gives the sales template, "Sales" gives nothing.
std::optional<MeetingTemplate> meetingTemplateFromRawValue(const QString& text)
{
    for (MeetingTemplate t : allMeetingTemplates()) {
        if (rawValue(t) == text)
            return t;
    }
    return std::nullopt;
}

// A caller that must tell an unknown string from a stored "general" has to use
// meetingTemplateFromRawValue, since both give the same value here.
MeetingTemplate meetingTemplateDecoding(const QString& text)
{
    return meetingTemplateFromRawValue(text).value_or(MeetingTemplate::general);
}

QString displayName(MeetingTemplate value)
{
    switch (value) {
    case MeetingTemplate::general: return tr("General");
    case MeetingTemplate::oneOnOne: return tr("1:1");
    case MeetingTemplate::sales: return tr("Ventas / cliente");
    case MeetingTemplate::interview: return tr("Entrevista");
    case MeetingTemplate::standup: return tr("Standup");
    }
    return {};
}

bool includesRoleFollowUp(MeetingTemplate value)
{
    return value == MeetingTemplate::general || value == MeetingTemplate::sales;
}

} // namespace kavu
