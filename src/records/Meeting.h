#pragma once

#include "foundation/JsonReader.h"
#include "records/AddedTask.h"
#include "records/CalendarEvent.h"
#include "records/ClaudeUsage.h"
#include "records/MeetingStatus.h"
#include "records/MeetingTemplate.h"
#include "records/Speaker.h"
#include "records/SummaryFeedback.h"
#include "records/Transcript.h"
#include "records/TranscriptSegment.h"
#include "records/VoiceMatch.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <expected>
#include <map>
#include <optional>
#include <vector>

namespace kavu {

// One recorded or imported meeting, stored whole as meetings/<id>/meeting.json.
// A plain value: callers change a copy and hand it back to the store.
struct Meeting {
    QString id;
    QString title;
    QString appName;
    QDateTime startedAt;
    std::optional<QDateTime> endedAt;
    MeetingStatus status = MeetingStatus::recording;
    std::optional<QString> statusDetail;
    Transcript transcript;
    std::optional<QString> summary;
    std::optional<std::map<QString, QString>> speakerNames;
    std::optional<MeetingTemplate> templateKind; // stored as "template"
    std::optional<bool> templateChosenByUser;
    std::optional<ClaudeUsage> claudeUsage;
    std::optional<QString> summaryModel;
    std::optional<SummaryFeedback> summaryFeedback;
    std::optional<QString> customTitle;
    std::optional<std::vector<QString>> projectTags;
    std::optional<std::vector<QString>> excludedProjects;
    std::optional<QString> suggestedProject;
    std::optional<CalendarEvent> calendarEvent;
    std::optional<std::vector<AddedTask>> addedTasks;
    std::optional<std::map<QString, TaskContext>> taskContexts;
    std::optional<bool> linesReassigned;
    std::optional<QString> notes;
    std::optional<bool> eventChoicePending;
    std::optional<QString> autoTitle;
    std::optional<QString> suggestedSeries;
    std::optional<bool> seriesSuggestionDismissed;
    std::optional<QString> continuationOf;
    std::optional<QString> incompleteChannel;
    std::optional<bool> calendarResolved;
    std::optional<std::vector<QString>> dismissedProjects;
    std::optional<std::map<QString, VoiceMatch>> voiceMatches;
    std::optional<std::map<QString, QString>> nameSuggestions;
    std::optional<QDateTime> importedAt;
    std::optional<QString> importedFileHash;

    friend bool operator==(const Meeting&, const Meeting&) = default;

    // --- JSON form of meeting.json ---------------------------------------
    // Fails only when a number anywhere is not finite (JSON has no form for it).
    std::expected<QJsonObject, JsonError> toJson() const;
    // Pretty-printed, keys sorted, dates in UTC with whole seconds; compact
    // where pretty-printing would pass kMeetingFileLimit, and an error where
    // even the compact form would, so every file written reads back.
    std::expected<QByteArray, JsonError> encode() const;
    // Strict, with the lenient status, speaker, template and feedback values.
    static JsonResult<Meeting> fromJson(const QJsonValue& value);
    static JsonResult<Meeting> fromJson(const SimdJsonValue& value);
    static JsonResult<Meeting> decode(const QByteArray& bytes);
    // With a parser kept for many files, whose buffers are then reused, and
    // the blocks their transcripts go into, if any.
    static JsonResult<Meeting> decode(const QByteArray& bytes, SimdJsonParser& parser,
                                      Transcript::Blocks* blocks = nullptr);

    // --- transcript and speakers --------------------------------------------
    // Each speaker of the transcript once, in speaker order.
    std::vector<Speaker> speakers() const;
    // The label shown to the user (the user's name for `me` when set).
    QString displayLabel(const Speaker& speaker) const;
    // The label handed to language models and written in the minutes.
    QString label(const Speaker& speaker) const;
    // Names a speaker; carries a changed label into the minutes.
    void rename(const Speaker& speaker, const QString& name);
    // Gives every segment of `speaker` to `target` and joins the transcript
    // into utterances again.
    void merge(const Speaker& speaker, const Speaker& target);
    // Replaces the speaker's old label by the new one in the minutes.
    void relabel(const Speaker& speaker, const QString& oldLabel, bool wasNamed, const QString& newLabel);
    QString transcriptText() const;
    QString displayTranscriptText() const;
    // The title people see: the user's own, else the summariser's, else the
    // recorded one.
    QString shownTitle() const;
    std::optional<TaskContext> context(const QString& taskText) const;
    static QString timestamp(double seconds);
};

} // namespace kavu
