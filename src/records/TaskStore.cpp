/*
 * Keeps to-do statuses and the user's own tasks in memory, backed by two JSON files, and the
 * same/not-same pairs, backed by settings. A change to statuses or own tasks updates memory, emits
 * changed and then hands a snapshot to the writer. Outcomes come back through landed to
 * recordWrite, which notes for each file whether memory is ahead of the disk; afterWrite turns
 * those two flags into the retry state and clears the visible error.
 */
#include "TaskStore.h"

#include "foundation/AppLanguage.h"
#include "foundation/IsoDate.h"
#include "foundation/Log.h"
#include "records/TaskGrouping.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kavu {

namespace {

const QString kNotSameKey = QStringLiteral("tasksNotSame");
const QString kSameAsKey = QStringLiteral("tasksSameAs");

QSet<QString> stringSet(const Settings& settings, const QString& key)
{
    const auto list = settings.stringList(key);
    return list ? QSet<QString>(list->begin(), list->end()) : QSet<QString>{};
}

// A set has no fixed order; sorting makes equal sets give the same stored list.
QStringList sorted(const QSet<QString>& set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

// All or nothing: one entry with a bad status or date rejects the whole file. Skipping it instead
// would let the next save write the file without that entry.
std::optional<std::map<QString, TaskStore::Entry>> decodeEntries(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    std::map<QString, TaskStore::Entry> entries;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isObject())
            return std::nullopt;
        const QJsonObject entry = it.value().toObject();
        const QJsonValue status = entry.value(QStringLiteral("status"));
        const QJsonValue updated = entry.value(QStringLiteral("updatedAt"));
        if (!status.isString() || !updated.isString())
            return std::nullopt;
        const auto parsedStatus = actionStatusFromText(status.toString());
        const auto parsedDate = parseStoredDate(updated.toString());
        if (!parsedStatus || !parsedDate)
            return std::nullopt;
        entries.emplace(it.key(), TaskStore::Entry{*parsedStatus, *parsedDate});
    }
    return entries;
}

// All or nothing, like decodeEntries. An empty array is valid and gives an empty list, which
// differs from nullopt.
std::optional<std::vector<AddedTask>> decodeOwnTasks(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    std::vector<AddedTask> tasks;
    for (const QJsonValue value : document.array()) {
        // The file's dates have whole seconds; another form does not read.
        const QJsonValue created = value.toObject().value(QStringLiteral("createdAt"));
        // Only a string date is checked here; a missing one or another type is left for
        // AddedTask::fromJson to judge.
        if (created.isString() && !parseStoredDate(created.toString()))
            return std::nullopt;
        auto task = AddedTask::fromJson(value);
        if (!task)
            return std::nullopt;
        tasks.push_back(std::move(*task));
    }
    return tasks;
}

} // namespace

TaskStore::TaskStore(TelemetrySink& telemetry, const QString& root, Settings& settings, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_telemetry(telemetry)
    , m_settings(settings)
    , m_clock(clock)
    , m_file(root + QStringLiteral("/tasks.json"), clock)
    , m_ownFile(root + QStringLiteral("/my-tasks.json"), clock)
{
    load();
}

// The two files are read independently, so trouble with one leaves the other's contents in use. A
// file that was read but does not decode is set aside and its part of the store starts empty; a
// file that could not be read at all is left where it is.
void TaskStore::load()
{
    m_notSame = stringSet(m_settings, kNotSameKey);
    m_sameAs = stringSet(m_settings, kSameAsKey);

    if (const auto result = m_ownFile.read(); result.state == StoreFile::ReadState::failed) {
        logWarning(QStringLiteral("my-tasks.json no se pudo leer (%1); no se escribirá encima").arg(result.error));
    } else if (result.state == StoreFile::ReadState::read) {
        if (auto tasks = decodeOwnTasks(result.bytes)) {
            m_ownTasks = std::move(*tasks);
        } else {
            const auto aside = m_ownFile.setAside();
            if (aside.failure)
                logWarning(QStringLiteral("my-tasks.json no se pudo leer ni apartar (%1); no se escribirá encima").arg(aside.failure->message));
        }
    }

    if (const auto result = m_file.read(); result.state == StoreFile::ReadState::failed) {
        logWarning(QStringLiteral("tasks.json no se pudo leer (%1); no se escribirá encima").arg(result.error));
    } else if (result.state == StoreFile::ReadState::read) {
        if (auto entries = decodeEntries(result.bytes)) {
            m_entries = std::move(*entries);
        } else {
            const auto aside = m_file.setAside();
            if (aside.failure)
                logWarning(QStringLiteral("tasks.json no se pudo leer ni apartar (%1); no se escribirá encima").arg(aside.failure->message));
        }
    }
}

std::map<QString, ActionStatus> TaskStore::closedStatuses() const
{
    std::map<QString, ActionStatus> closed;
    // The file may hold entries that say open, so they are filtered here. The map is walked in key
    // order, which makes the end the right hint for each insertion.
    for (const auto& [key, entry] : m_entries)
        if (entry.status != ActionStatus::open)
            closed.emplace_hint(closed.end(), key, entry.status);
    return closed;
}

ActionStatus TaskStore::status(const QString& key) const
{
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? ActionStatus::open : it->second.status;
}

ActionStatus TaskStore::status(const QString& meetingID, const QString& text) const
{
    return status(m_entries, meetingID, text);
}

ActionStatus TaskStore::status(const Entries& entries, const QString& meetingID, const QString& text)
{
    // The key is derived from the meeting and the text, so a reworded to-do is looked up under
    // another key.
    const auto it = entries.find(ActionItem::taskKey(meetingID, text));
    return it == entries.end() ? ActionStatus::open : it->second.status;
}

std::optional<TaskStore::Entry> TaskStore::entry(const QString& key) const
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return std::nullopt;
    return it->second;
}

// Open is stored as absence, which is why a failed lookup reads as open. Marking again with the
// same closed status renews its date. Callers emit and save themselves, so that a list of keys
// costs one of each.
void TaskStore::apply(ActionStatus status, const QString& key)
{
    if (status == ActionStatus::open)
        m_entries.erase(key);
    else
        m_entries[key] = Entry{status, m_clock.now()};
}

void TaskStore::set(ActionStatus status, const QString& key)
{
    m_telemetry.track(QStringLiteral("task_marked"), {{QStringLiteral("status"), actionStatusText(status)}});
    apply(status, key);
    // Emitted before save, so a directly connected slot sees the new status but still the old
    // statusesVersion.
    emit changed();
    save();
}

void TaskStore::set(ActionStatus status, const std::vector<QString>& keys)
{
    if (keys.empty())
        return;
    m_telemetry.track(QStringLiteral("task_marked"), {{QStringLiteral("status"), actionStatusText(status)}});
    for (const QString& key : keys)
        apply(status, key);
    emit changed();
    save();
}

void TaskStore::setEach(ActionStatus status, const std::vector<QString>& keys)
{
    if (keys.empty())
        return;
    for (const QString& key : keys) {
        m_telemetry.track(QStringLiteral("task_marked"), {{QStringLiteral("status"), actionStatusText(status)}});
        apply(status, key);
    }
    emit changed();
    save();
}

void TaskStore::appendOwn(const AddedTask& task)
{
    m_ownTasks.push_back(task);
    emit changed();
    saveOwn();
}

// A task without an owner gets the default one and counts as the user's; a named owner counts only
// if the name is among the user's labels. The key comes from the task's id, not its text, and is
// the one deleteOwn erases.
std::vector<ActionItem> TaskStore::ownItems(const QString& userName) const
{
    const QSet<QString> labels = ActionItem::myLabels(userName);
    std::vector<ActionItem> items;
    items.reserve(m_ownTasks.size());
    for (const AddedTask& task : m_ownTasks) {
        ActionItem item;
        item.key = ActionItem::ownKey(task.id);
        item.meetingDate = task.createdAt;
        item.text = task.text;
        item.owner = task.owner ? *task.owner : ActionItem::defaultOwner(userName);
        item.isMine = !task.owner || labels.contains(ActionItem::ownerName(*task.owner));
        item.addedID = task.id;
        items.push_back(std::move(item));
    }
    return items;
}

void TaskStore::deleteOwn(const QUuid& id)
{
    std::erase_if(m_ownTasks, [&](const AddedTask& task) { return task.id == id; });
    // The status goes with the task, or it would stay in the file under a key no task uses. Both
    // files are therefore written, even when the id matches nothing.
    m_entries.erase(ActionItem::ownKey(id));
    emit changed();
    saveOwn();
    save();
}

// Adds only pairs not yet marked either way, so an earlier "not same" wins over a later "same".
// Pairs are compared as strings and must have the form pairKey gives, or the marks of markNotSame
// would not be recognised. With nothing new, no setting is written and no signal sent.
void TaskStore::markSame(const QSet<QString>& pairs)
{
    QSet<QString> fresh;
    for (const QString& pair : pairs) {
        if (!m_notSame.contains(pair) && !m_sameAs.contains(pair))
            fresh.insert(pair);
    }
    if (fresh.isEmpty())
        return;
    m_sameAs.unite(fresh);
    m_settings.setStringList(kSameAsKey, sorted(m_sameAs));
    emit changed();
}

// Overrides an earlier "same" mark by taking the pair out of that set, so the two sets do not both
// hold it. The second setting is written only if the pair was there.
void TaskStore::markNotSame(const QString& a, const QString& b)
{
    const QString pair = TaskGrouping::pairKey(a, b);
    m_notSame.insert(pair);
    m_settings.setStringList(kNotSameKey, sorted(m_notSame));
    if (m_sameAs.remove(pair))
        m_settings.setStringList(kSameAsKey, sorted(m_sameAs));
    emit changed();
}

void TaskStore::reportSaveFailure(const QString& what, const QString& why)
{
    logWarning(QStringLiteral("no se pudo guardar %1: %2").arg(what, why));
    m_telemetry.error(QStringLiteral("tasks_save"), why);
}

namespace {

// The counterpart of decodeEntries: field names and date form must stay readable by it, or the
// next start rejects the file. Works only on its argument, as it is called from the closure handed
// to the writer.
QByteArray encodeEntries(const std::map<QString, TaskEntry>& entries)
{
    QJsonObject object;
    for (const auto& [key, entry] : entries) {
        object.insert(key, QJsonObject{
                               {QStringLiteral("status"), actionStatusText(entry.status)},
                               {QStringLiteral("updatedAt"), formatIsoDate(entry.updatedAt)},
                           });
    }
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QByteArray encodeOwn(const std::vector<AddedTask>& tasks)
{
    QJsonArray array;
    for (const AddedTask& task : tasks)
        array.append(task.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

} // namespace

void TaskStore::flush()
{
    m_writer.flush();
}

// All three checks are needed. After save 5 has landed and save 6 is handed over,
// m_writtenStatuses is still 5, and only the pending write shows that 5 is no longer the latest.
// If save 6 then fails, the unsaved flag gives the same answer. Before any save, version 0 counts
// as written.
bool TaskStore::statusesWritten(quint64 version) const
{
    return version == m_writtenStatuses && !m_statusesUnsaved && !m_writer.writing(m_file.path());
}

void TaskStore::save(bool report)
{
    // Raised before the hand-over, because recordWrite takes the current count as the version that
    // reached the disk.
    ++m_statusesVersion;
    // A failure keeps the statuses in memory until a write of them succeeds.
    if (auto handed = m_file.writeLater(m_writer, [entries = m_entries] { return encodeEntries(entries); }, report); !handed)
        recordWrite(m_file.path(), handed.error().message, report);
}

void TaskStore::saveOwn()
{
    writeOwn(true);
}

void TaskStore::writeOwn(bool report)
{
    // The closure owns a copy of the tasks, so the list can change while the write is pending. A
    // refused hand-over yields no later outcome here, so it is recorded at once as a failed write.
    if (auto handed = m_ownFile.writeLater(m_writer, [tasks = m_ownTasks] { return encodeOwn(tasks); }, report); !handed)
        recordWrite(m_ownFile.path(), handed.error().message, report);
}

void TaskStore::landed(std::vector<FileWriter::Outcome> outcomes)
{
    for (const FileWriter::Outcome& outcome : outcomes)
        recordWrite(outcome.key, outcome.error, outcome.report);
}

// Brings the file's flag up to date before anything else, since afterWrite decides from both
// flags. A path other than the status file's is taken to be the own tasks' file. With report
// false, a failure still sets the flag but leaves the log, the telemetry and the error text alone.
void TaskStore::recordWrite(const QString& path, const std::optional<QString>& error, bool report)
{
    if (path == m_file.path()) {
        m_statusesUnsaved = error.has_value();
        // Only the newest save's outcome comes back.
        if (!error)
            m_writtenStatuses = m_statusesVersion;
    } else {
        m_ownUnsaved = error.has_value();
    }
    if (error && report) {
        reportSaveFailure(QFileInfo(path).fileName(), *error);
        m_saveError = kavu::tr("No se pudieron guardar las tareas en el disco: %1").arg(*error);
        emit saveErrorChanged();
    }
    afterWrite();
}

void TaskStore::afterWrite()
{
    // One good write is not enough: if the statuses failed and the own tasks then succeed, the
    // error stays and the retry goes on until the statuses are written too.
    if (m_statusesUnsaved || m_ownUnsaved) {
        m_retry.failed();
        return;
    }
    m_retry.succeeded();
    if (m_saveError) {
        m_saveError.reset();
        emit saveErrorChanged();
    }
}

void TaskStore::retryFailedSaves()
{
    // Reported when they first failed; a retry that fails again stays quiet.
    if (m_statusesUnsaved)
        save(false);
    if (m_ownUnsaved)
        writeOwn(false);
}

} // namespace kavu
