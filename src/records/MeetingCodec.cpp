// The JSON form of meeting.json.
#include "Meeting.h"

#include "foundation/AppLanguage.h"
#include "foundation/IsoDate.h"
#include "foundation/RegularFile.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <array>
#include <cmath>
#include <span>
#include <string_view>

namespace kavu {

namespace {

QJsonArray stringArray(const std::vector<QString>& list)
{
    QJsonArray array;
    for (const QString& s : list)
        array.append(s);
    return array;
}

// `encode` turns one map value into something QJsonObject can insert. The map's keys become the
// member names unchanged.
template <class T, class F>
QJsonObject mapObject(const std::map<QString, T>& map, F encode)
{
    QJsonObject object;
    for (const auto& [key, value] : map)
        object.insert(key, encode(value));
    return object;
}

// JSON has no form for NaN or infinity: find the first one, if any, after
// the transcript's.
std::optional<QString> firstNonFinite(const Meeting& m)
{
    // The cost is the only floating-point field of the usage record; the token and call counts are
    // integers and need no check.
    if (m.claudeUsage && !std::isfinite(m.claudeUsage->costUSD))
        return tr("claudeUsage.costUSD no es un número");
    if (m.taskContexts) {
        for (const auto& [key, context] : *m.taskContexts) {
            // An unset time is fine and is skipped; only a time that is there must be finite.
            if (context.at && !std::isfinite(*context.at))
                return tr("taskContexts[%1].at no es un número").arg(key);
        }
    }
    if (m.voiceMatches) {
        for (const auto& [key, match] : *m.voiceMatches) {
            if (!std::isfinite(match.similarity))
                return tr("voiceMatches[%1].similarity no es un número").arg(key);
        }
    }
    return std::nullopt;
}

} // namespace

// Checks all numbers before building the object, so the caller gets either a complete object or an
// error that names the meeting and the field. Qt would write a NaN as null without complaint, and
// the required times of a segment could then not be read back.
std::expected<QJsonObject, JsonError> Meeting::toJson() const
{
    // One pass over the transcript, which an unread one decodes for, keeping
    // nothing: encodes it and checks its times.
    QJsonArray segments;
    // Holds the first problem found and doubles as the stop flag: once it is set, the remaining
    // calls of the lambda return at once.
    std::optional<QString> why;
    std::size_t index = 0;
    transcript.forEach([&](const TranscriptSegment& s) {
        if (why)
            return;
        // The index counts from zero and is put in the message before it is raised, so a bad third
        // segment is reported as 2.
        if (!std::isfinite(s.start) || !std::isfinite(s.end))
            why = tr("el segmento %1 de la transcripción tiene un tiempo que no es un número").arg(index);
        else
            segments.append(s.toJson());
        ++index;
    });
    // The other fields are checked only if the transcript passed, so a transcript error is the one
    // reported when both are bad.
    if (!why)
        why = firstNonFinite(*this);
    if (why)
        return std::unexpected(JsonError{tr("reunión %1: %2").arg(id, *why)});

    // Each key must be spelled as in readMeeting(), which reads the same fields back. A new field
    // needs a line in both places, and one that holds a floating-point number needs a check in
    // firstNonFinite() too.
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("title"), title);
    o.insert(QStringLiteral("appName"), appName);
    o.insert(QStringLiteral("startedAt"), formatIsoDate(startedAt));
    // From here on, an unset optional leaves its key out instead of writing null. A value that is
    // set but empty, such as an empty list or map, is still written, so the file keeps the two
    // cases apart.
    if (endedAt)
        o.insert(QStringLiteral("endedAt"), formatIsoDate(*endedAt));
    o.insert(QStringLiteral("status"), rawValue(status));
    if (statusDetail)
        o.insert(QStringLiteral("statusDetail"), *statusDetail);
    // Written even when empty, because the reader requires this key.
    o.insert(QStringLiteral("transcript"), segments);
    if (summary)
        o.insert(QStringLiteral("summary"), *summary);
    if (speakerNames)
        o.insert(QStringLiteral("speakerNames"), mapObject(*speakerNames, [](const QString& s) { return QJsonValue(s); }));
    // The key cannot serve as the member's name, since `template` is a C++ keyword.
    if (templateKind)
        o.insert(QStringLiteral("template"), rawValue(*templateKind));
    // An optional flag has three states: unset leaves no key, while false is written as false.
    if (templateChosenByUser)
        o.insert(QStringLiteral("templateChosenByUser"), *templateChosenByUser);
    if (claudeUsage)
        o.insert(QStringLiteral("claudeUsage"), claudeUsage->toJson());
    if (summaryModel)
        o.insert(QStringLiteral("summaryModel"), *summaryModel);
    if (summaryFeedback)
        o.insert(QStringLiteral("summaryFeedback"), summaryFeedback->toJson());
    if (customTitle)
        o.insert(QStringLiteral("customTitle"), *customTitle);
    if (projectTags)
        o.insert(QStringLiteral("projectTags"), stringArray(*projectTags));
    if (excludedProjects)
        o.insert(QStringLiteral("excludedProjects"), stringArray(*excludedProjects));
    if (suggestedProject)
        o.insert(QStringLiteral("suggestedProject"), *suggestedProject);
    if (calendarEvent)
        o.insert(QStringLiteral("calendarEvent"), calendarEvent->toJson());
    if (addedTasks) {
        QJsonArray tasks;
        for (const AddedTask& t : *addedTasks)
            tasks.append(t.toJson());
        o.insert(QStringLiteral("addedTasks"), tasks);
    }
    if (taskContexts)
        o.insert(QStringLiteral("taskContexts"), mapObject(*taskContexts, [](const TaskContext& c) { return QJsonValue(c.toJson()); }));
    if (linesReassigned)
        o.insert(QStringLiteral("linesReassigned"), *linesReassigned);
    if (notes)
        o.insert(QStringLiteral("notes"), *notes);
    if (eventChoicePending)
        o.insert(QStringLiteral("eventChoicePending"), *eventChoicePending);
    if (autoTitle)
        o.insert(QStringLiteral("autoTitle"), *autoTitle);
    if (suggestedSeries)
        o.insert(QStringLiteral("suggestedSeries"), *suggestedSeries);
    if (seriesSuggestionDismissed)
        o.insert(QStringLiteral("seriesSuggestionDismissed"), *seriesSuggestionDismissed);
    if (continuationOf)
        o.insert(QStringLiteral("continuationOf"), *continuationOf);
    if (incompleteChannel)
        o.insert(QStringLiteral("incompleteChannel"), *incompleteChannel);
    if (calendarResolved)
        o.insert(QStringLiteral("calendarResolved"), *calendarResolved);
    if (dismissedProjects)
        o.insert(QStringLiteral("dismissedProjects"), stringArray(*dismissedProjects));
    if (voiceMatches)
        o.insert(QStringLiteral("voiceMatches"), mapObject(*voiceMatches, [](const VoiceMatch& v) { return QJsonValue(v.toJson()); }));
    if (nameSuggestions)
        o.insert(QStringLiteral("nameSuggestions"), mapObject(*nameSuggestions, [](const QString& s) { return QJsonValue(s); }));
    if (importedAt)
        o.insert(QStringLiteral("importedAt"), formatIsoDate(*importedAt));
    if (importedFileHash)
        o.insert(QStringLiteral("importedFileHash"), *importedFileHash);
    return o;
}

// Tries the readable form first and the compact one second, and passes on an error from toJson()
// unchanged. Callers must be ready for failure even with finite numbers, because of the size
// limit.
std::expected<QByteArray, JsonError> Meeting::encode() const
{
    auto object = toJson();
    if (!object)
        return std::unexpected(object.error());
    // QJsonObject keeps its keys sorted, so the document is written sorted.
    const QJsonDocument document(*object);
    QByteArray bytes = document.toJson(QJsonDocument::Indented);
    // The limit is inclusive: a file of exactly kMeetingFileLimit bytes is accepted.
    if (bytes.size() <= kMeetingFileLimit)
        return bytes;
    // Indenting can more than double a long transcript: a file the reader
    // would refuse is written compact, which every reader takes alike.
    bytes = QByteArray();
    // The indented text was released just before this, so the two forms of a large meeting are not
    // held in memory together.
    bytes = document.toJson(QJsonDocument::Compact);
    if (bytes.size() <= kMeetingFileLimit)
        return bytes;
    // Never written: the next start could not read it back.
    return std::unexpected(JsonError{tr("reunión %1: %2")
                                         .arg(id, tr("ocupa más de %1 MB y Kavu no podría leerla de nuevo")
                                                      .arg(kMeetingFileLimit / (1024 * 1024)))});
}

namespace {

// The version for Qt's values decodes every segment at once. It has no use for the blocks, which
// serve the packed form; the parameter is there so that the readMeeting() template can call either
// overload in the same way.
Transcript readTranscript(JsonObjectReader& r, Transcript::Blocks*)
{
    return r.requiredList<TranscriptSegment>(QStringLiteral("transcript"),
                                             [](const QJsonValue& v) { return TranscriptSegment::fromJson(v); });
}

// The order matters: packSegment() takes the values by position, so changing this list means
// changing the indexes there.
constexpr std::array<std::string_view, 4> kSegmentKeys = {"speaker", "start", "end", "text"};

// A segment whose four fields are there with the right types, as the strict
// reader wants them, goes into the undecoded form.
bool packSegment(Transcript::Packer& packer, std::span<const SimdJsonScalar> values)
{
    using Kind = SimdJsonScalar::Kind;
    const SimdJsonScalar& speaker = values[0];
    const SimdJsonScalar& start = values[1];
    const SimdJsonScalar& end = values[2];
    const SimdJsonScalar& text = values[3];
    // Nothing is converted: a start given as the string "3" returns false, and the caller then
    // gives up the fast path for the whole list, not just for this segment.
    if (speaker.kind != Kind::string || text.kind != Kind::string || start.kind != Kind::number
        || end.kind != Kind::number)
        return false;
    packer.add(speaker.text, start.number, end.number, text.text);
    return true;
}

// Checks every segment as the strict reader would, without decoding any:
// the transcript stays undecoded until it is read. Anything amiss goes to
// the strict reader, for its verdict and its error text.
Transcript readTranscript(SimdJsonObjectReader& r, Transcript::Blocks* blocks)
{
    // A missing or non-array transcript skips the fast path and reaches requiredList() below,
    // which has the error handling.
    const SimdJsonValue list = r.object().valueUtf8("transcript");
    if (list.isArray()) {
        const SimdJsonArray array = list.toArray();
        Transcript::Packer packer;
        // Room for all segments is taken up front, as the array's size is already known.
        packer.reserve(size_t(array.size()));
        // If one segment is refused, the half-filled packer is dropped and the list is read again
        // from its start below, so no mix of packed and decoded segments can arise.
        if (array.forEachObject(kSegmentKeys, [&](std::span<const SimdJsonScalar> values) { return packSegment(packer, values); }))
            return packer.finish(blocks);
    }
    return r.requiredList<TranscriptSegment>(QStringLiteral("transcript"),
                                             [](const SimdJsonValue& v) { return TranscriptSegment::fromJson(v); });
}

// `read`: the transcript when it was read already, with the document.
template <class Value>
JsonResult<Meeting> readMeeting(const Value& value, Transcript::Blocks* blocks = nullptr, Transcript* read = nullptr)
{
    // Checked first because toObject() below is meant for objects only; the error says what was
    // found instead.
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("meeting: expected an object, found %1").arg(describeJson(value))});
    // Every read below goes through `r`, which remembers a failure while the reads carry on with
    // plain values. That is why no line checks for itself and why `m` must not leave this function
    // before r.ok() is asked.
    BasicJsonObjectReader<Value> r(value.toObject(), QStringLiteral("meeting"));
    Meeting m;
    m.id = r.requiredString(QStringLiteral("id"));
    m.title = r.requiredString(QStringLiteral("title"));
    m.appName = r.requiredString(QStringLiteral("appName"));
    m.startedAt = r.requiredDate(QStringLiteral("startedAt"));
    m.endedAt = r.optionalDate(QStringLiteral("endedAt"));
    // An unknown status text reads as failed; a non-string fails the document.
    m.status = meetingStatusFromRawValue(r.requiredString(QStringLiteral("status"))).value_or(MeetingStatus::failed);
    m.statusDetail = r.optionalString(QStringLiteral("statusDetail"));
    // With `read` given, the reader is not asked for the transcript at all, so `value` need not
    // contain it. The caller's transcript is moved from and must not be used afterwards.
    m.transcript = read ? std::move(*read) : readTranscript(r, blocks);
    m.summary = r.optionalString(QStringLiteral("summary"));
    m.speakerNames = r.template optionalMap<QString>(QStringLiteral("speakerNames"), decodeJsonString);
    // Without the key `templateKind` stays unset; with it, the text goes through the lenient
    // decoding, so this line does not reject unknown names itself.
    if (auto t = r.optionalString(QStringLiteral("template")))
        m.templateKind = meetingTemplateDecoding(*t);
    m.templateChosenByUser = r.optionalBool(QStringLiteral("templateChosenByUser"));
    // The lambda picks the fromJson() overload that fits Value; the bare name of an overloaded
    // function could not be passed to a template parameter. The other record, list and map fields
    // do the same.
    m.claudeUsage = r.template optionalRecord<ClaudeUsage>(QStringLiteral("claudeUsage"), [](const Value& v) { return ClaudeUsage::fromJson(v); });
    m.summaryModel = r.optionalString(QStringLiteral("summaryModel"));
    m.summaryFeedback = r.template optionalRecord<SummaryFeedback>(QStringLiteral("summaryFeedback"),
                                                          [](const Value& v) { return SummaryFeedback::fromJson(v); });
    m.customTitle = r.optionalString(QStringLiteral("customTitle"));
    m.projectTags = r.template optionalList<QString>(QStringLiteral("projectTags"), decodeJsonString);
    m.excludedProjects = r.template optionalList<QString>(QStringLiteral("excludedProjects"), decodeJsonString);
    m.suggestedProject = r.optionalString(QStringLiteral("suggestedProject"));
    m.calendarEvent = r.template optionalRecord<CalendarEvent>(QStringLiteral("calendarEvent"), [](const Value& v) { return CalendarEvent::fromJson(v); });
    m.addedTasks = r.template optionalList<AddedTask>(QStringLiteral("addedTasks"), [](const Value& v) { return AddedTask::fromJson(v); });
    m.taskContexts = r.template optionalMap<TaskContext>(QStringLiteral("taskContexts"), [](const Value& v) { return TaskContext::fromJson(v); });
    m.linesReassigned = r.optionalBool(QStringLiteral("linesReassigned"));
    m.notes = r.optionalString(QStringLiteral("notes"));
    m.eventChoicePending = r.optionalBool(QStringLiteral("eventChoicePending"));
    m.autoTitle = r.optionalString(QStringLiteral("autoTitle"));
    m.suggestedSeries = r.optionalString(QStringLiteral("suggestedSeries"));
    m.seriesSuggestionDismissed = r.optionalBool(QStringLiteral("seriesSuggestionDismissed"));
    m.continuationOf = r.optionalString(QStringLiteral("continuationOf"));
    m.incompleteChannel = r.optionalString(QStringLiteral("incompleteChannel"));
    m.calendarResolved = r.optionalBool(QStringLiteral("calendarResolved"));
    m.dismissedProjects = r.template optionalList<QString>(QStringLiteral("dismissedProjects"), decodeJsonString);
    m.voiceMatches = r.template optionalMap<VoiceMatch>(QStringLiteral("voiceMatches"), [](const Value& v) { return VoiceMatch::fromJson(v); });
    m.nameSuggestions = r.template optionalMap<QString>(QStringLiteral("nameSuggestions"), decodeJsonString);
    m.importedAt = r.optionalDate(QStringLiteral("importedAt"));
    m.importedFileHash = r.optionalString(QStringLiteral("importedFileHash"));
    // A failure in any field discards the whole meeting, including a transcript that was read
    // without trouble.
    if (!r.ok())
        return std::unexpected(*r.error());
    return m;
}

} // namespace

// No transcript is passed along, so it is taken from `value`, with each segment decoded right
// away.
JsonResult<Meeting> Meeting::fromJson(const QJsonValue& value)
{
    return readMeeting(value);
}

// Unlike the overload above, this one can leave the transcript packed; without blocks given,
// finish() receives a null pointer.
JsonResult<Meeting> Meeting::fromJson(const SimdJsonValue& value)
{
    return readMeeting(value);
}

// The parser lives for this call only, which suits a single file; loops over many files should
// keep one and use the overload below.
JsonResult<Meeting> Meeting::decode(const QByteArray& bytes)
{
    SimdJsonParser parser;
    return decode(bytes, parser);
}

// Tries three ways in turn, each starting again from `bytes`: the list read while parsing, then
// simdjson's full parse, then Qt's parser. Only a failure to parse leads to the next way. Once a
// document has been parsed, the result of readMeeting() is final, error or not.
JsonResult<Meeting> Meeting::decode(const QByteArray& bytes, SimdJsonParser& parser, Transcript::Blocks* blocks)
{
    // A plain transcript, most of the file, is read as it is met, without
    // simdjson's tree of the whole document.
    {
        // Lives in this block only, so segments packed before a failed attempt are thrown away and
        // cannot reach the later ways.
        Transcript::Packer packer;
        const auto rest = parser.parseObjectReadingList(
            bytes, "transcript", kSegmentKeys, [&](std::span<const SimdJsonScalar> values) { return packSegment(packer, values); });
        // `rest` gives access to the other fields, while the segments have already gone into the
        // packer through the callback.
        if (rest) {
            Transcript transcript = packer.finish(blocks);
            // Returns even when a field is bad: a missing title, say, is reported from here and
            // does not cause another parse.
            return readMeeting(*rest, blocks, &transcript);
        }
    }
    // simdjson reads what it and Qt's parser read alike; the rest, errors
    // included, goes to Qt's parser, so verdicts and texts stay the same.
    if (const auto root = parser.parseObject(bytes))
        return readMeeting(*root, blocks);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Tells broken JSON from JSON of the wrong shape, and gives the byte offset at which Qt's
    // parser stopped.
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(JsonError{QStringLiteral("meeting: not JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset)});
    // Valid JSON can still be the wrong kind of document: "[]" parses without error and is refused
    // here.
    if (!document.isObject())
        return std::unexpected(JsonError{QStringLiteral("meeting: the document is not a JSON object")});
    // Qt's object goes through the same readMeeting() template, so the field rules match those of
    // the faster ways; only the transcript is decoded at once instead of being packed.
    return fromJson(document.object());
}

} // namespace kavu
