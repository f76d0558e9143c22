/*
 * Decides how a summary is asked for and merges the finished one into a meeting that may have been
 * edited during the wait. Before the request, the engine is resolved and choices() lists the
 * titles, series and projects to offer. Afterwards applyResult needs those same choices, the
 * snapshot taken at the start and the meeting as now stored, and tells the user's edits by
 * comparing the last two. Nothing here keeps state or saves, so the caller has to store the
 * changed meeting.
 */
#include "model/SummaryRules.h"

#include "foundation/AppLanguage.h"

#include "records/MeetingSeriesView.h"
#include "records/MeetingSeries.h"
#include "records/ProjectStore.h"

#include <QSet>

namespace kavu::SummaryRules {

namespace {

QString trimmedOf(const QString& text, const QString& characters, bool whiteSpace)
{
    // White space goes in the same pass as the listed characters, so the two may alternate at
    // either end.
    const auto strip = [&](QChar c) { return characters.contains(c) || (whiteSpace && c.isSpace()); };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && strip(text[start]))
        ++start;
    while (end > start && strip(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// The speaker's trimmed name, or its default label when it has none.
QString labelOf(const Meeting& meeting, const Speaker& speaker)
{
    if (meeting.speakerNames) {
        const auto found = meeting.speakerNames->find(speaker.rawValue());
        if (found != meeting.speakerNames->end()) {
            const QString name = found->second.trimmed();
            if (!name.isEmpty())
                return name;
        }
    }
    return speaker.defaultLabel();
}

// Tells whether an entry exists at all, even a blank one, for which labelOf still gives the
// default label.
bool hasNameEntry(const Meeting& meeting, const Speaker& speaker)
{
    return meeting.speakerNames && meeting.speakerNames->contains(speaker.rawValue());
}

} // namespace

SummaryEngine resolvedEngine(SummaryEngine setting, bool appleAvailable, bool hasCloudRoute)
{
    switch (setting) {
    case SummaryEngine::apple:
    case SummaryEngine::local:
        // These two come back unchecked: `apple` is returned even when `appleAvailable` is false.
        return setting;
    case SummaryEngine::claude:
        if (hasCloudRoute)
            return SummaryEngine::claude;
        [[fallthrough]];
    case SummaryEngine::automatic:
        break;
    }
    // Reached by `automatic`, and by `claude` without a route: the latter gives `apple` when that
    // is available and `local` when it is not.
    return appleAvailable ? SummaryEngine::apple : SummaryEngine::local;
}

std::optional<QString> missingCloudRoute(SummaryEngine setting, bool hasCloudRoute, bool backendConfigured,
                                         bool localModelOnDisk)
{
    const bool wantsCloud = setting == SummaryEngine::claude || setting == SummaryEngine::automatic;
    if (!wantsCloud || hasCloudRoute || localModelOnDisk)
        return std::nullopt;
    if (backendConfigured)
        return kavu::tr("Sin cuenta no hay resúmenes en la nube: inicia sesión en Ajustes › Cuenta. Mientras tanto, "
                        "Kavu resume en tu computadora con un modelo local que se descarga (2.5 GB) en el primer resumen.");
    return kavu::tr("Falta una API key para los resúmenes en la nube: agrégala en Ajustes › Avanzado. Mientras tanto, "
                    "Kavu resume en tu computadora con un modelo local que se descarga (2.5 GB) en el primer resumen.");
}

QString failedWithoutRoute(bool backendConfigured, const QString& failure)
{
    // The failure is filled in after translation, so each translated text must keep its %1 or the
    // reason is lost.
    if (backendConfigured)
        return kavu::tr("Sin resumen: no iniciaste sesión para resumir en la nube (Ajustes › Cuenta) y no se pudo "
                        "descargar el modelo local. %1").arg(failure);
    return kavu::tr("Sin resumen: falta una API key para resumir en la nube (Ajustes › Avanzado) y no se pudo "
                    "descargar el modelo local. %1").arg(failure);
}

QString titled(const QString& title, const std::optional<QString>& project)
{
    const QString bare = trimmedOf(title, QStringLiteral("\"«»#"), true);
    if (project) {
        const QString name = trimmedOf(*project, QStringLiteral("# "), false);
        // The comparison ignores case: with project "Kiosk", the title "kiosk launch" stays as it
        // is, while "Launch plan" becomes "Kiosk: Launch plan". A project name that is empty once
        // trimmed adds no prefix.
        if (!name.isEmpty() && !bare.toLower().startsWith(name.toLower()))
            return name + QStringLiteral(": ") + bare;
    }
    return bare;
}

int openTaskCount(const QString& minutes)
{
    int count = 0;
    // The box must open the line: an indented or ticked one is not counted.
    for (const QString& line : minutes.split(u'\n'))
        if (line.startsWith(QStringLiteral("- [ ]")))
            ++count;
    return count;
}

qint64 lengthInMinutes(const Meeting& meeting, const QDateTime& now)
{
    const qint64 seconds = meeting.startedAt.secsTo(meeting.endedAt.value_or(now));
    // Integer division drops the remainder, so 119 seconds count as 1 minute.
    return seconds / 60;
}

Choices choices(const Meeting& snapshot, const std::vector<Meeting>& meetings, const ProjectStore& projects)
{
    Choices result;
    // A title is wanted only when neither the user nor the calendar gave one; series are offered
    // in that case alone.
    result.wantsTitle = !snapshot.customTitle && !snapshot.calendarEvent;
    if (result.wantsTitle)
        for (const MeetingSeriesView& series : seriesViews(meetings)) {
            if (result.seriesChoices.size() == 30)
                break;
            result.seriesChoices.append(series.title);
        }
    // Projects are offered only to a meeting that has no tags. The list left empty otherwise tells
    // applyResult to leave the stored project suggestion alone.
    if (projects.tags(snapshot).empty()) {
        const std::vector<QString> dismissed = snapshot.dismissedProjects.value_or(std::vector<QString>{});
        for (const QString& key : projects.allKeys())
            if (!std::ranges::contains(dismissed, key))
                result.projectChoices.append(projects.name(key));
    }
    return result;
}

void applyResult(Meeting& stored, const Meeting& snapshot, const Summarizer::Result& result, const Choices& asked,
                 const ProjectStore& projects, const QString& userName)
{
    stored.summary = result.minutes;

    const std::vector<Speaker> storedSpeakers = stored.speakers();
    for (const Speaker& speaker : snapshot.speakers()) {
        // A speaker no longer present in the stored meeting has no current label to change to.
        if (speaker.kind() == Speaker::Kind::others || !std::ranges::contains(storedSpeakers, speaker))
            continue;
        // The new minutes were made from the snapshot, so they may use a label replaced during the
        // wait. If a speaker was "Speaker 2" then and is "Ana" now, relabel gets both names to
        // carry the change over.
        const QString oldLabel = labelOf(snapshot, speaker);
        const QString newLabel = labelOf(stored, speaker);
        if (oldLabel != newLabel)
            stored.relabel(speaker, oldLabel, hasNameEntry(snapshot, speaker), newLabel);
    }

    stored.templateKind = result.templateKind;
    // Usage adds up over repeated summaries, starting from an empty ClaudeUsage when the meeting
    // has none.
    if (result.usage)
        stored.claudeUsage = stored.claudeUsage.value_or(ClaudeUsage{}) + *result.usage;
    stored.summaryModel = result.model;

    if (!asked.projectChoices.isEmpty()) {
        std::optional<QString> key = result.suggestedProject ? projects.key(*result.suggestedProject) : std::nullopt;
        // A suggestion is dropped when its project does not exist, is already a tag or was
        // dismissed. Tags and dismissals are read from `stored`, so choices made during the wait
        // count.
        if (key
            && (!projects.allKeys().contains(*key) || std::ranges::contains(projects.tags(stored), *key)
                || std::ranges::contains(stored.dismissedProjects.value_or(std::vector<QString>{}), *key)))
            key.reset();
        stored.suggestedProject = key;
    }

    stored.summaryFeedback.reset();
    // The new minutes reflect the snapshot's transcript. If the stored one differs by now, the
    // flag is set to show that lines changed after the summary began.
    if (stored.transcript == snapshot.transcript)
        stored.linesReassigned.reset();
    else
        stored.linesReassigned = true;
    // These contexts belonged to the minutes just replaced.
    stored.taskContexts.reset();
    stored.status = MeetingStatus::done;
    stored.statusDetail.reset();

    if (asked.wantsTitle) {
        // A custom title given during the wait wins over the suggested one. The prefix comes from
        // the first tag, else from the project suggestion, which is why that had to be settled
        // above.
        if (!stored.customTitle && result.suggestedTitle) {
            const std::vector<QString> tags = projects.tags(stored);
            std::optional<QString> project;
            if (!tags.empty())
                project = projects.name(tags.front());
            else if (stored.suggestedProject)
                project = projects.name(*stored.suggestedProject);
            stored.autoTitle = titled(*result.suggestedTitle, project);
        }
        if (!stored.customTitle && stored.seriesSuggestionDismissed != true)
            stored.suggestedSeries = result.suggestedSeries;
    }

    // Holds the user's name and the labels in use, in lower case, so that a name already taken is
    // not suggested for another speaker.
    QSet<QString> known{userName.toLower()};
    for (const Speaker& speaker : storedSpeakers)
        known.insert(labelOf(stored, speaker).toLower());
    std::map<QString, QString> suggestions;
    for (const Speaker& speaker : storedSpeakers) {
        if (hasNameEntry(stored, speaker))
            continue;
        // The result names speakers by default label, while the meeting stores suggestions by raw
        // value.
        const auto found = result.suggestedNames.find(speaker.defaultLabel());
        if (found != result.suggestedNames.end() && !known.contains(found->second.toLower()))
            suggestions[speaker.rawValue()] = found->second;
    }
    // Suggestions left from an earlier summary are cleared even when this one brings none.
    if (suggestions.empty())
        stored.nameSuggestions.reset();
    else
        stored.nameSuggestions = std::move(suggestions);
}

} // namespace kavu::SummaryRules
