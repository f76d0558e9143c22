#include "AppModel.h"

#include "model/ErrorText.h"
#include "records/ActionItem.h"
#include "records/MeetingStore.h"
#include "records/TaskStore.h"
#include "summaries/ClaudeClient.h"
#include "summaries/FollowUpWriter.h"
#include "summaries/MinutesFormatter.h"

#include <QHash>
#include <QPointer>

#include <utility>

namespace kavu {

namespace {

// Any change of the minutes or of a to-do's status gives another key, so a
// draft of older minutes is never served.
QString cacheKey(const QString& meetingID, FollowUp::Format format, const QString& followUpText)
{
    return meetingID + u'|' + FollowUp::rawValue(format) + u'|' + QString::number(qHash(followUpText));
}

bool isCancellation(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CloudCancelled&) {
        return true;
    } catch (const CloudTransportError& transport) {
        return transport.code() == QNetworkReply::OperationCanceledError;
    } catch (...) {
        return false;
    }
}

} // namespace

std::optional<QString> AppModel::followUpSummary(const Meeting& meeting) const
{
    if (!meeting.summary)
        return std::nullopt;
    QStringList lines;
    for (const QString& line : minutesLines(*meeting.summary)) {
        const std::optional<MinutesFormatter::Task> parts = MinutesFormatter::taskParts(line);
        if (!parts) {
            lines << line;
            continue;
        }
        // The records' own key: split at every white-space character, so a
        // to-do with a tab or a no-break space finds its status.
        switch (m_tasks->status(ActionItem::taskKey(meeting.id, parts->line))) {
        case ActionStatus::dismissed: break;
        case ActionStatus::done: lines << QString(line).replace(QStringLiteral("- [ ]"), QStringLiteral("- [x]")); break;
        case ActionStatus::open: lines << line; break;
        }
    }
    return lines.join(u'\n');
}

QCoro::Task<std::optional<FollowUp>> AppModel::followUp(QString meetingID, FollowUp::Format format,
                                                        std::shared_ptr<CloudCancellation> cancellation)
{
    const std::optional<Meeting> meeting = m_store->meeting(meetingID);
    if (!meeting)
        co_return std::nullopt;
    const std::optional<QString> text = followUpSummary(*meeting);
    if (!text)
        co_return std::nullopt;
    const QString key = cacheKey(meetingID, format, *text);
    if (const auto cached = m_followUpCache.find(key); cached != m_followUpCache.end())
        co_return std::as_const(cached->second); // a non-const lvalue would be moved out of the cache

    // The to-dos a local draft lists: open ones of the minutes.
    std::vector<ActionItem> items;
    for (ActionItem& item : ActionItem::extract({*meeting}, m_userName))
        if (!item.addedID && m_tasks->status(item.key) == ActionStatus::open)
            items.push_back(std::move(item));

    // Without a cloud route the device's own draft stands in, marked neither
    // cloud nor failed so the sheet says why; not kept, so a key or a
    // sign-in added later is used at the next opening.
    if (!ClaudeClient::route())
        co_return FollowUpWriter::local(*meeting, format, m_userName, items);
    QStringList inviteeNames;
    if (meeting->calendarEvent)
        for (const CalendarEvent::Invitee& invitee : invitees(*meeting->calendarEvent))
            inviteeNames << invitee.name;

    // The model may be gone when the reply comes.
    const QPointer<AppModel> self(this);
    const QString userName = m_userName;
    std::exception_ptr failure;
    FollowUpWriter::CloudDraft cloud;
    try {
        cloud = co_await FollowUpWriter::cloud(*meeting, *text, format, m_userName, m_userRole, inviteeNames,
                                               LanguageServices::system(), cancellation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;

    if (failure) {
        if ((cancellation && cancellation->isCancelled()) || isCancellation(failure))
            co_return std::nullopt;
        m_telemetry->error(QStringLiteral("followup"), errorText(failure));
        // Not kept: the next request tries the cloud again.
        FollowUp local = FollowUpWriter::local(*meeting, format, userName, items);
        local.cloudFailed = true;
        co_return local;
    }

    if (std::optional<Meeting> fresh = m_store->meeting(meetingID)) {
        fresh->claudeUsage = fresh->claudeUsage.value_or(ClaudeUsage{}) + cloud.usage;
        m_store->save(*fresh);
    }
    m_telemetry->track(QStringLiteral("followup_created"),
                       {{QStringLiteral("format"), FollowUp::rawValue(format)}, {QStringLiteral("engine"), QStringLiteral("cloud")}});
    m_followUpCache[key] = cloud.draft;
    co_return cloud.draft;
}

void AppModel::rememberFollowUp(const FollowUp& draft, const QString& meetingID, FollowUp::Format format)
{
    const std::optional<Meeting> meeting = m_store->meeting(meetingID);
    if (!meeting)
        return;
    const std::optional<QString> text = followUpSummary(*meeting);
    if (!text)
        return;
    m_followUpCache[cacheKey(meetingID, format, *text)] = draft;
}

} // namespace kavu
