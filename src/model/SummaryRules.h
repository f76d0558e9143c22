#pragma once

#include "records/Meeting.h"
#include "summaries/SummaryContext.h"
#include "summaries/SummaryEngine.h"
#include "summaries/Summarizer.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace kavu {

class ProjectStore;

// How a meeting's summary is asked for and how its result is written back
// into the meeting as stored after the wait.
namespace SummaryRules {

// The engine that will write: `claude` without a cloud route and
// `automatic` fall to the system's model when available, else the local one.
SummaryEngine resolvedEngine(SummaryEngine setting, bool appleAvailable, bool hasCloudRoute);

// What keeps summaries from the cloud when the engine chosen falls to the
// local model only for want of a cloud route and that model is not on disk
// yet: the user's own key, or the sign-in where a backend is configured,
// with where to add it. None when a route exists, the local engine was
// chosen or its model is there.
std::optional<QString> missingCloudRoute(SummaryEngine setting, bool hasCloudRoute, bool backendConfigured,
                                         bool localModelOnDisk);
// A failed summary's status in that case: what is missing, then the failure.
QString failedWithoutRoute(bool backendConfigured, const QString& failure);

// A suggested title trimmed of quotes, guillemets and "#", prefixed with
// the project's name unless it already begins with it.
QString titled(const QString& title, const std::optional<QString>& project);

// The minutes' lines that begin "- [ ]".
int openTaskCount(const QString& minutes);

// The whole minutes from the meeting's start to its end (or `now`).
qint64 lengthInMinutes(const Meeting& meeting, const QDateTime& now);

// The title, series and project choices of the context.
struct Choices {
    bool wantsTitle = false;
    QStringList seriesChoices;  // at most 30
    QStringList projectChoices; // project names, the dismissed ones left out
};
Choices choices(const Meeting& snapshot, const std::vector<Meeting>& meetings, const ProjectStore& projects);

// Writes a summariser's result into `stored`, with `snapshot` (the meeting
// as it was when the summary began) telling what the user changed meanwhile.
void applyResult(Meeting& stored, const Meeting& snapshot, const Summarizer::Result& result, const Choices& asked,
                 const ProjectStore& projects, const QString& userName);

} // namespace SummaryRules

} // namespace kavu
