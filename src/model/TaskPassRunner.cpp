/*
 * Runs two passes over stored to-dos through a language model: one links to-dos that are the same,
 * the other gives a meeting's to-dos context. Each is a coroutine that reads the stores, waits for
 * the reply and writes the result back; without a route it does nothing. The stores can change
 * during the wait, so meetings are fetched again before they are saved. The backfills run the
 * passes over existing meetings, with a settings flag for each to mark it done.
 */
#include "model/TaskPassRunner.h"

#include "model/ErrorText.h"
#include "model/TaskPasses.h"
#include "records/MeetingStore.h"
#include "records/TaskStore.h"

#include <QTimer>

namespace kavu {

TaskPassRunner::TaskPassRunner(MeetingStore& store, TaskStore& tasks, Settings& settings, TelemetrySink& telemetry,
                               std::function<QString()> userName, Cloud cloud, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_tasks(tasks)
    , m_settings(settings)
    , m_telemetry(telemetry)
    , m_userName(std::move(userName))
    , m_cloud(std::move(cloud))
    , m_clock(clock)
{
}

bool TaskPassRunner::hasRoute() const
{
    // The check and the call can each be supplied through `Cloud`; where one is not set,
    // ClaudeClient's own is used.
    return m_cloud.hasRoute ? m_cloud.hasRoute() : ClaudeClient::route().has_value();
}

// The texts are taken by value because a coroutine can outlive its caller's variables while it is
// suspended.
QCoro::Task<ClaudeClient::Reply> TaskPassRunner::converse(QString system, QString user)
{
    QList<ClaudeClient::Turn> turns{{QStringLiteral("user"), user}};
    if (m_cloud.converse)
        co_return co_await m_cloud.converse(system, turns, TaskPasses::maxTokens, TaskPasses::modelName(), false,
                                            std::nullopt);
    co_return co_await ClaudeClient::converse(system, turns, TaskPasses::maxTokens, TaskPasses::modelName(), false,
                                              std::nullopt);
}

// True means that no retry is needed, which includes having fewer than two to-dos to compare.
// False means no route or a failed request, and backfillLinks then leaves its flag unset.
QCoro::Task<bool> TaskPassRunner::linkSimilarTasks(std::optional<QString> around)
{
    if (!hasRoute())
        co_return false;
    QDateTime anchor = m_clock.now();
    if (around)
        if (const auto meeting = m_store.meeting(*around))
            anchor = meeting->startedAt;
    const std::vector<ActionItem> items = TaskPasses::linkItems(m_store.meetings(), m_tasks, m_userName(), anchor);
    if (items.size() < 2)
        co_return true;
    // When the given meeting contributed none of the to-dos there is nothing to link to it, so no
    // request is spent.
    if (around && std::ranges::none_of(items, [&](const ActionItem& item) { return item.meetingID == *around; }))
        co_return true;

    const TaskPasses::Prompt prompt = TaskPasses::linksPrompt(items, around);
    std::optional<ClaudeClient::Reply> reply;
    try {
        reply = co_await converse(prompt.system, prompt.user);
    } catch (const std::exception& error) {
        m_telemetry.error(QStringLiteral("task_links"), errorText(error));
        co_return false;
    }
    std::optional<QSet<QString>> required;
    // Usage is charged only when there is a meeting to charge it to. Without one, `required` stays
    // unset, which is not the same as an empty set.
    if (around) {
        addUsage(*around, reply->usage);
        required = QSet<QString>();
        for (const ActionItem& item : items)
            if (item.meetingID == *around)
                required->insert(item.key);
    }
    m_tasks.markSame(TaskPasses::samePairs(reply->text, items, required));
    co_return true;
}

QCoro::Task<void> TaskPassRunner::addTaskContext(QString meetingID)
{
    if (!hasRoute())
        co_return;
    const auto meeting = m_store.meeting(meetingID);
    if (!meeting || !meeting->summary || meeting->transcript.empty())
        co_return;
    // Kept from before the wait, to tell afterwards whether the minutes were rewritten.
    const QString minutes = *meeting->summary;
    const QStringList texts = TaskPasses::contextTexts(minutes);
    if (texts.isEmpty())
        co_return;
    const TaskPasses::Prompt prompt = TaskPasses::contextPrompt(texts, *meeting);
    std::optional<ClaudeClient::Reply> reply;
    try {
        reply = co_await converse(prompt.system, prompt.user);
    } catch (const std::exception& error) {
        m_telemetry.error(QStringLiteral("task_context"), errorText(error));
        co_return;
    }
    const auto contexts = TaskPasses::taskContexts(reply->text, texts);
    // The usage is recorded even when no context can be kept, since the request was made all the
    // same.
    addUsage(meetingID, reply->usage, [&](Meeting& stored) {
        // Minutes rewritten during the wait keep none of these contexts.
        if (stored.summary == minutes && !contexts.empty())
            stored.taskContexts = contexts;
    });
}

void TaskPassRunner::addUsage(const QString& meetingID, const ClaudeUsage& usage,
                              const std::function<void(Meeting&)>& change)
{
    // Read again here rather than passed in, so that edits made during the wait are not
    // overwritten by an older copy. A meeting gone by now is skipped, and `change` runs before the
    // save so that both go into one write.
    auto stored = m_store.meeting(meetingID);
    if (!stored)
        return;
    stored->claudeUsage = stored->claudeUsage.value_or(ClaudeUsage{}) + usage;
    if (change)
        change(*stored);
    m_store.save(*stored);
}

QCoro::Task<void> TaskPassRunner::backfillLinks()
{
    if (m_settings.boolValue(linksFlag(), false))
        co_return;
    if (co_await linkSimilarTasks(std::nullopt))
        m_settings.setBool(linksFlag(), true);
}

QCoro::Task<void> TaskPassRunner::backfillContexts()
{
    // Leaving before the flag is set lets a later run try again once there is a route.
    if (m_settings.boolValue(contextFlag(), false) || !hasRoute())
        co_return;
    // 604800 seconds are 7 days of 86400.
    const QDateTime weekAgo = m_clock.now().addSecs(-604800);
    QStringList ids;
    // The identifiers are gathered first because each pass below suspends and may save to the
    // store, which must not happen while its list is being walked.
    for (const Meeting& meeting : m_store.meetings())
        if (meeting.summary && !meeting.taskContexts && meeting.startedAt > weekAgo)
            ids << meeting.id;
    for (const QString& id : ids)
        co_await addTaskContext(id);
    m_settings.setBool(contextFlag(), true);
}

void TaskPassRunner::scheduleBackfills()
{
    // With `this` as context, a timer does not fire once the runner is destroyed. The flag is
    // checked again when the backfill starts, as it may have been set meanwhile.
    if (!m_settings.boolValue(linksFlag(), false))
        QTimer::singleShot(std::chrono::seconds(60), this, [this] { QCoro::connect(backfillLinks(), this, [] {}); });
    if (!m_settings.boolValue(contextFlag(), false))
        QTimer::singleShot(std::chrono::seconds(90), this, [this] { QCoro::connect(backfillContexts(), this, [] {}); });
}

} // namespace kavu
