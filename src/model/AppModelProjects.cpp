/*
 * Links meetings to projects, either one by one through a meeting's own tags or for a whole series
 * through tags in the project store. A meeting can opt out of a series tag by listing the project
 * in excludedProjects, so adding a project also has to lift such exclusions. Automatic titles may
 * start with the project's name, and renaming or dismissing a project keeps that prefix in step.
 */
#include "AppModel.h"

#include "records/MeetingSeries.h"
#include "records/MeetingStore.h"
#include "records/ProjectStore.h"

#include <algorithm>

namespace kavu {

namespace {

// An absent list holds nothing, the same as an empty one.
bool holds(const std::optional<std::vector<QString>>& list, const QString& key)
{
    return list && std::ranges::find(*list, key) != list->end();
}

// Removes the key; a list left empty is stored as absent.
void drop(std::optional<std::vector<QString>>& list, const QString& key)
{
    if (!list)
        return;
    std::erase(*list, key);
    if (list->empty())
        list.reset();
}

// Does not look for duplicates; the callers check first that the key is not there yet.
void append(std::optional<std::vector<QString>>& list, const QString& key)
{
    if (!list)
        list.emplace();
    list->push_back(key);
}

// "Name: ", the way automatic titles start with a project's name.
QString titlePrefix(const ProjectStore& projects, const QString& key)
{
    return ProjectStore::displayName(projects.name(key)) + QStringLiteral(": ");
}

} // namespace

// Lets a project tagged on the series show again in meetings that had opted out of it. A meeting
// belongs to the series when its custom title gives the same key; only meetings that really held
// the exclusion are saved.
void AppModel::liftSeriesExclusions(const QString& projectKey, const QString& seriesKey)
{
    // A copy: saving replaces entries of the store's list.
    const std::vector<Meeting> meetings = m_store->meetings();
    for (Meeting meeting : meetings) {
        if (MeetingSeries::seriesKey(meeting.customTitle) != seriesKey || !holds(meeting.excludedProjects, projectKey))
            continue;
        drop(meeting.excludedProjects, projectKey);
        m_store->save(meeting);
    }
}

// Tags the series or just this meeting. A request for the whole series falls back to the single
// meeting when its title gives no series key.
void AppModel::addProject(const QString& name, const QString& meetingID, bool wholeSeries)
{
    const std::optional<QString> key = m_projects->registerName(name);
    if (!key)
        return;
    std::optional<Meeting> meeting = m_store->meeting(meetingID);
    if (!meeting)
        return;
    const std::optional<QString> seriesKey = MeetingSeries::seriesKey(meeting->customTitle);
    if (wholeSeries && seriesKey) {
        m_projects->setTag(*key, *seriesKey, true);
        liftSeriesExclusions(*key, *seriesKey);
    } else {
        drop(meeting->excludedProjects, *key);
        // The exclusion is dropped before tags() is asked, so it cannot affect the answer. A
        // project already listed there gets no second tag.
        if (!std::ranges::contains(m_projects->tags(*meeting), *key))
            append(meeting->projectTags, *key);
        m_store->save(*meeting);
    }
    // Adding settles a suggestion of the same project.
    std::optional<Meeting> fresh = m_store->meeting(meetingID);
    // The meeting was read again because liftSeriesExclusions may have saved it; saving the older
    // copy would bring the exclusion back. An absent suggestion never equals the key.
    if (fresh && fresh->suggestedProject == *key) {
        fresh->suggestedProject.reset();
        m_store->save(*fresh);
    }
}

void AppModel::removeProject(const QString& projectKey, const QString& meetingID)
{
    std::optional<Meeting> meeting = m_store->meeting(meetingID);
    if (!meeting)
        return;
    const std::optional<QString> seriesKey = MeetingSeries::seriesKey(meeting->customTitle);
    // Dropping the meeting's own tag is not enough when the series carries the project too, so
    // only then is an exclusion added.
    const bool fromSeries = seriesKey && std::ranges::contains(m_projects->tags(*seriesKey), projectKey);
    drop(meeting->projectTags, projectKey);
    // The series keeps its tag; only this meeting stops showing it.
    if (fromSeries && !holds(meeting->excludedProjects, projectKey))
        append(meeting->excludedProjects, projectKey);
    m_store->save(*meeting);
}

// Switching off only looks the name up, and an unknown one ends here. Exclusions are lifted in
// both directions, so none is left over to hide the project if the series is tagged again later.
void AppModel::setProject(const QString& name, const QString& seriesKey, bool on)
{
    const std::optional<QString> key = on ? m_projects->registerName(name) : m_projects->key(name);
    if (!key)
        return;
    m_projects->setTag(*key, seriesKey, on);
    liftSeriesExclusions(*key, seriesKey);
}

// Returns nothing on success and a message for the user when the store refuses the name. The old
// prefix must be taken before the rename, since afterwards the key gives the new name.
std::optional<QString> AppModel::renameProject(const QString& projectKey, const QString& newName)
{
    const QString oldPrefix = titlePrefix(*m_projects, projectKey);
    if (const auto renamed = m_projects->rename(projectKey, newName); !renamed)
        return ProjectStore::message(renamed.error());
    const QString newPrefix = titlePrefix(*m_projects, projectKey);
    if (newPrefix == oldPrefix)
        return std::nullopt;
    const std::vector<Meeting> meetings = m_store->meetings();
    for (Meeting meeting : meetings) {
        if (!meeting.autoTitle || !meeting.autoTitle->startsWith(oldPrefix))
            continue;
        // A meeting outside the project keeps a title that merely starts
        // with the same words.
        if (!std::ranges::contains(m_projects->tags(meeting), projectKey) && meeting.suggestedProject != projectKey)
            continue;
        // With "Alfa: " becoming "Beta: ", the title "Alfa: Presupuesto" loses its first 6
        // characters and becomes "Beta: Presupuesto".
        meeting.autoTitle = newPrefix + meeting.autoTitle->mid(oldPrefix.size());
        m_store->save(meeting);
    }
    return std::nullopt;
}

void AppModel::dismissSuggestedProject(const QString& meetingID)
{
    std::optional<Meeting> meeting = m_store->meeting(meetingID);
    if (!meeting || !meeting->suggestedProject)
        return;
    const QString key = *meeting->suggestedProject;
    // The summariser does not suggest a dismissed project again.
    if (!holds(meeting->dismissedProjects, key))
        append(meeting->dismissedProjects, key);
    const QString prefix = titlePrefix(*m_projects, key);
    // The prefix came with the suggestion and leaves with it, unless the meeting carries the
    // project through a tag; then the title still fits.
    if (meeting->autoTitle && meeting->autoTitle->startsWith(prefix)
        && !std::ranges::contains(m_projects->tags(*meeting), key))
        meeting->autoTitle = meeting->autoTitle->mid(prefix.size());
    meeting->suggestedProject.reset();
    m_store->save(*meeting);
}

} // namespace kavu
