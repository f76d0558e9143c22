#include "StepClock.h"

#include <QHash>

namespace kavu {

namespace {

struct Step {
    QString key;
    QDateTime since;
};

// Main thread only, like the view models that read it.
QHash<QString, Step>& steps()
{
    static QHash<QString, Step> table;
    return table;
}

bool inWork(MeetingStatus status)
{
    return status == MeetingStatus::transcribing || status == MeetingStatus::summarizing;
}

} // namespace

QDateTime StepClock::since(const Meeting& meeting, const QDateTime& now)
{
    if (!inWork(meeting.status)) {
        steps().remove(meeting.id);
        return {};
    }
    // The stored text names the step; the status tells apart steps without one.
    const QString key = rawValue(meeting.status) + u'\n' + meeting.statusDetail.value_or(QString());
    Step& entry = steps()[meeting.id];
    if (!entry.since.isValid() || entry.key != key)
        entry = Step{key, now};
    return entry.since;
}

void StepClock::note(const std::vector<Meeting>& meetings, const QDateTime& now)
{
    for (const Meeting& meeting : meetings)
        if (inWork(meeting.status) || steps().contains(meeting.id))
            since(meeting, now);
}

} // namespace kavu
