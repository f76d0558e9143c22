/*
 * Holds project names and series tags in memory, answers lookups from there and writes the whole
 * content to one JSON file after a change. registerName, rename and setTag share one path: retry a
 * failed save, alter m_saved, emit changed, then call save. The write's outcome ends in
 * recordWrite, which sets the failure flag and the retry timer. Tags refer to projects by key, and
 * only key() goes from a typed name to a key, so a project can change its name without touching
 * its tags.
 */
#include "ProjectStore.h"
#include "MeetingSeriesView.h"

#include "foundation/AppLanguage.h"
#include "foundation/Log.h"
#include "foundation/NormalizedName.h"
#include "records/TaskWords.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <unordered_map>

namespace kavu {

namespace {

// A plain space and "#" go in both modes; whiteSpaceToo adds tabs, line breaks and other white
// space. Only the ends are touched, so "# a#b #" becomes "a#b". For a text made only of such
// characters the first loop brings from up to to, and the result is empty.
QString trimEnds(const QString& text, bool whiteSpaceToo)
{
    auto strip = [&](QChar c) { return c == u'#' || c == u' ' || (whiteSpaceToo && c.isSpace()); };
    qsizetype from = 0, to = text.size();
    while (from < to && strip(text.at(from)))
        ++from;
    while (to > from && strip(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

// All or nothing: one name that is not a string, or one tag list that is not an array of strings,
// rejects the whole file. Skipping the bad entry would lose it for good at the next save, which
// writes the full content again. Other top-level fields are ignored here and are not written back
// by encode.
std::optional<ProjectStore::Saved> decode(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue names = object.value(QStringLiteral("names"));
    const QJsonValue tags = object.value(QStringLiteral("seriesTags"));
    if (!names.isObject() || !tags.isObject())
        return std::nullopt;
    ProjectStore::Saved saved;
    const QJsonObject nameObject = names.toObject();
    for (auto it = nameObject.begin(); it != nameObject.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        saved.names.emplace(it.key(), it.value().toString());
    }
    const QJsonObject tagObject = tags.toObject();
    for (auto it = tagObject.begin(); it != tagObject.end(); ++it) {
        if (!it.value().isArray())
            return std::nullopt;
        std::vector<QString> keys;
        for (const QJsonValue key : it.value().toArray()) {
            if (!key.isString())
                return std::nullopt;
            keys.push_back(key.toString());
        }
        saved.seriesTags.emplace(it.key(), std::move(keys));
    }
    return saved;
}

QByteArray encode(const ProjectStore::Saved& saved)
{
    QJsonObject names;
    for (const auto& [key, name] : saved.names)
        names.insert(key, name);
    QJsonObject tags;
    for (const auto& [series, keys] : saved.seriesTags) {
        QJsonArray list;
        for (const QString& key : keys)
            list.append(key);
        tags.insert(series, list);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("names"), names}, {QStringLiteral("seriesTags"), tags}})
        .toJson(QJsonDocument::Indented);
}

} // namespace

QString ProjectStore::message(RenameError error)
{
    switch (error) {
    case RenameError::taken: return kavu::tr("Ya tienes un proyecto con ese nombre.");
    case RenameError::empty: break;
    }
    return kavu::tr("Escribe un nombre.");
}

ProjectStore::ProjectStore(TelemetrySink& telemetry, const QString& url, const Clock& clock, QObject* parent)
    : QObject(parent), m_telemetry(telemetry), m_file(url, clock)
{
    load();
}

void ProjectStore::retryFailedSave()
{
    // Reported when it first failed; a retry that fails again stays quiet.
    if (m_saveFailed)
        save(false);
}

// Runs from the constructor, so it emits nothing. Each outcome other than a decoded file leaves
// m_saved empty, and the store starts without projects.
void ProjectStore::load()
{
    const auto result = m_file.read();
    if (result.state == StoreFile::ReadState::failed) {
        logWarning(QStringLiteral("projects.json no se pudo leer (%1); no se escribirá encima").arg(result.error));
        return;
    }
    if (result.state != StoreFile::ReadState::read)
        return;
    if (auto saved = decode(result.bytes)) {
        m_saved = std::move(*saved);
        return;
    }
    // The file was read but makes no sense as projects, so it is moved out of the way before a
    // later save can write to the same path.
    const auto aside = m_file.setAside();
    logLine(QStringLiteral("projects.json no se pudo leer; quedó aparte en %1").arg(QFileInfo(aside.path).fileName()));
    if (aside.failure)
        logWarning(QStringLiteral("projects.json no se pudo apartar (%1); no se escribirá encima").arg(aside.failure->message));
}

void ProjectStore::flush()
{
    m_writer.flush();
}

// The closure holds its own copy of m_saved, so changes made while the write waits cannot mix into
// it. If the hand-over itself is refused, the failure is recorded at once; otherwise the outcome
// comes back through m_writer's callback.
void ProjectStore::save(bool reportFailure)
{
    // A failure keeps the change in memory; the next change writes it all.
    if (auto handed = m_file.writeLater(m_writer, [saved = m_saved] { return encode(saved); }, reportFailure); !handed)
        recordWrite(handed.error().message, reportFailure);
}

// One flag is enough because each write carries the whole content: if the first write fails and
// the second succeeds, the file holds both changes and nothing is left to retry. `report` only
// decides on the log and telemetry; the flag and the timer are set either way.
void ProjectStore::recordWrite(const std::optional<QString>& error, bool report)
{
    if (error) {
        if (report) {
            logWarning(QStringLiteral("no se pudieron guardar los proyectos: %1").arg(*error));
            m_telemetry.error(QStringLiteral("projects_save"), *error);
        }
        m_saveFailed = true;
        m_retry.failed();
        return;
    }
    m_saveFailed = false;
    m_retry.succeeded();
}

QString ProjectStore::normalize(const QString& name)
{
    return normalizedName(trimEnds(name, false));
}

QString ProjectStore::displayName(const QString& typed)
{
    return trimEnds(typed, true);
}

// Compares with the normalized display names, not with the keys, because a rename changes the name
// and leaves the key. After the project with key "alfa" is renamed to "Beta", looking up "beta"
// gives "alfa" and looking up "alfa" gives nothing.
std::optional<QString> ProjectStore::key(const QString& name) const
{
    const QString wanted = normalize(name);
    if (wanted.isEmpty())
        return std::nullopt;
    // Keys in sorted order, so a hand-edited file with two alike names
    // always gives the same one.
    for (const auto& [key, display] : m_saved.names) {
        if (normalize(display) == wanted)
            return key;
    }
    return std::nullopt;
}

std::optional<QString> ProjectStore::registerName(const QString& name)
{
    retryFailedSave();
    const QString display = displayName(name);
    const QString normalized = normalize(display);
    if (normalized.isEmpty())
        return std::nullopt;
    // A known name returns before any change: the display name keeps its first spelling, and
    // neither the signal nor a save follows.
    if (auto existing = key(display))
        return existing;
    // No project has this name, yet its key may be in use by one that was renamed. With key "alfa"
    // now shown as "Beta", registering "Alfa" tries "alfa", finds it in use and settles on "alfa
    // 2".
    QString candidate = normalized;
    for (int n = 2; m_saved.names.contains(candidate); ++n)
        candidate = normalized + u' ' + QString::number(n);
    m_saved.names[candidate] = display;
    emit changed();
    save();
    return candidate;
}

QString ProjectStore::name(const QString& key) const
{
    const auto it = m_saved.names.find(key);
    return u'#' + (it == m_saved.names.end() ? key : it->second);
}

// The key stays as it is, so tags on series and in meeting records remain valid.
std::expected<void, ProjectStore::RenameError> ProjectStore::rename(const QString& key, const QString& newName)
{
    retryFailedSave();
    const QString display = displayName(newName);
    if (normalize(display).isEmpty())
        return std::unexpected(RenameError::empty);
    // A match with the project itself is allowed, so a change of case alone, such as "alfa" to
    // "Alfa", goes through.
    if (const auto other = this->key(display); other && *other != key)
        return std::unexpected(RenameError::taken);
    m_saved.names[key] = display;
    emit changed();
    save();
    return {};
}

// Sorted by the lowercased display name. The leading "#" is the same for each entry and does not
// affect the order. The map yields keys in order and the sort is stable, so names that compare
// equal stay in key order.
QStringList ProjectStore::allKeys() const
{
    const QLocale locale = AppLanguage::locale();
    std::vector<std::pair<QString, QString>> keyed;
    for (const auto& [key, display] : m_saved.names)
        keyed.emplace_back(locale.toLower(name(key)), key);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return compareCodePoints(a.first, b.first) < 0; });
    QStringList keys;
    for (const auto& [sortName, key] : keyed)
        keys.append(key);
    return keys;
}

std::vector<QString> ProjectStore::tags(const QString& seriesKey) const
{
    const auto it = m_saved.seriesTags.find(seriesKey);
    return it == m_saved.seriesTags.end() ? std::vector<QString>{} : it->second;
}

void ProjectStore::setTag(const QString& projectKey, const QString& seriesKey, bool on)
{
    retryFailedSave();
    std::vector<QString> list = tags(seriesKey);
    // Removing the key first keeps it from appearing twice. It also means that tagging again moves
    // the project to the end: [a, b] with a switched on becomes [b, a].
    std::erase(list, projectKey);
    if (on)
        list.push_back(projectKey);
    // A series that loses its last tag loses its entry too, so no empty lists pile up in the file.
    if (!on && list.empty())
        m_saved.seriesTags.erase(seriesKey);
    else
        m_saved.seriesTags[seriesKey] = std::move(list);
    emit changed();
    save();
}

// Exclusions apply to both sources, and a repeated key keeps its first place. With series tags [a,
// b], own tags [b, c] and a excluded, the result is [b, c].
std::vector<QString> ProjectStore::tags(const Meeting& meeting) const
{
    std::vector<QString> joined;
    if (const auto series = MeetingSeries::seriesKey(meeting.customTitle))
        joined = tags(*series);
    for (const QString& key : meeting.projectTags.value_or(std::vector<QString>{}))
        joined.push_back(key);
    const std::vector<QString> excluded = meeting.excludedProjects.value_or(std::vector<QString>{});
    std::vector<QString> kept;
    for (const QString& key : joined) {
        if (std::ranges::find(excluded, key) == excluded.end() && std::ranges::find(kept, key) == kept.end())
            kept.push_back(key);
    }
    return kept;
}

// A meeting with two projects lands in two groups. The views keep pointers into `meetings`, so
// that vector must outlive them and must not be changed while they are in use.
std::vector<MeetingSeriesView> projectViews(const ProjectStore& projects, const std::vector<Meeting>& meetings)
{
    std::vector<MeetingSeriesView> groups;
    std::unordered_map<QString, size_t> byKey;
    for (const Meeting& meeting : meetings) {
        for (const QString& key : projects.tags(meeting)) {
            // The map keeps positions, not pointers, because groups can move its elements as it
            // grows. The size before the push is the position the new group will get.
            const auto [at, fresh] = byKey.try_emplace(key, groups.size());
            if (fresh)
                groups.push_back(MeetingSeriesView{MeetingSeries::Kind::project, key, projects.name(key), {}});
            groups[at->second].meetings.push_back(&meeting);
        }
    }
    sortGroupViews(groups);
    return groups;
}

// Turns the views, which point into `meetings`, into the MeetingSeries values returned, in the
// order projectViews sorted them.
std::vector<MeetingSeries> ProjectStore::groups(const std::vector<Meeting>& meetings) const
{
    std::vector<MeetingSeries> groups;
    for (const MeetingSeriesView& view : projectViews(*this, meetings))
        groups.push_back(view.copy());
    return groups;
}

} // namespace kavu
