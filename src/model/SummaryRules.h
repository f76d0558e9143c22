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
