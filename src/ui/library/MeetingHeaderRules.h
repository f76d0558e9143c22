#pragma once

#include "records/Meeting.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>
#include <vector>

namespace kavu {

// What the top of a meeting's page shows, worked out from the meeting alone
// so every case is tested without a window.
namespace MeetingHeaderRules {

// Return in the title field: whether the draft goes to the model's rename.
// An automatic title submitted unchanged (spaces or tabs around it aside)
// must not become a custom title.
bool renamesOnSave(const Meeting& meeting, const QString& draft);

// The header's length of the meeting (formatDuration); none while
// recording. The end is `now` while the meeting runs.
std::optional<QString> durationText(const Meeting& meeting, const QDateTime& now, const QLocale& locale);
// "1 h 5 min" ("1h 5m" in English) through ICU's measure formatting: hours
// and whole minutes with abbreviated unit names and no joining word, zero
// units left out, never under one minute.
QString formatDuration(qint64 seconds, const QLocale& locale);
// The same length as a time stamp ("00:22", "1:00:00"), as rows and cards
// write it; none while recording.
std::optional<QString> lengthStamp(const Meeting& meeting, const QDateTime& now);

// The series link: the custom title's key and how many stored meetings share
// it, when that is two or more.
struct SeriesLink {
    QString key;
    qsizetype count = 0;
    friend bool operator==(const SeriesLink&, const SeriesLink&) = default;
};
std::optional<SeriesLink> seriesLink(const Meeting& meeting, const std::vector<Meeting>& stored);
QString seriesLinkTitle(qsizetype count);

// The cloud cost and its tooltip, only with costs shown and usage present.
std::optional<QString> costText(const Meeting& meeting, bool showCosts);
QString costTooltip(const Meeting& meeting);

QString statusText(MeetingStatus status);

// What the repair button of the status area does.
enum class Repair { none, reprocess, resummarize };

struct Problem {
    QString message;
    QString actionTitle;
    Repair action = Repair::none;
    friend bool operator==(const Problem&, const Problem&) = default;
};
std::optional<Problem> problem(const Meeting& meeting, bool hasAudio);

// The status area, the first case that applies.
struct Status {
    enum class Kind { none, banner, progress, trackWarning, problem, detail };
    Kind kind = Kind::none;
    QString text;
    QString actionTitle;
    Repair action = Repair::none;
    QString tooltip;
    friend bool operator==(const Status&, const Status&) = default;
};
// `missingModelFolder`: where the chosen transcription model goes, when it
// is not on disk.
Status status(const Meeting& meeting, bool isCurrentRecording, bool hasAudio,
              const std::optional<QString>& missingModelFolder = std::nullopt);
// A stored status detail in the language shown, when it is one of Kavu's own
// texts; anything else as stored.
QString shownDetail(const QString& stored);
QString kindName(Status::Kind kind);

} // namespace MeetingHeaderRules

} // namespace kavu
