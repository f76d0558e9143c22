/*
 * Converts transcript segments and task contexts to and from JSON, and derives the text key of a
 * to-do. Both fromJson() overloads of a type pass through one template, so a value from Qt's
 * parser and one from the simd reader meet the same checks and messages. A failed read returns the
 * reader's error and no partly filled object.
 */
#include "TranscriptSegment.h"

#include "foundation/NormalizedName.h"
#include "records/TaskLine.h"

namespace kavu {

QJsonObject TranscriptSegment::toJson() const
{
    return QJsonObject{
        {QStringLiteral("speaker"), speaker.rawValue()},
        {QStringLiteral("start"), start},
        {QStringLiteral("end"), end},
        {QStringLiteral("text"), text},
    };
}

template <class Value>
static JsonResult<TranscriptSegment> readSegment(const Value& value)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("segment: expected an object, found %1").arg(describeJson(value))});
    BasicJsonObjectReader<Value> r(value.toObject(), QStringLiteral("segment"));
    TranscriptSegment s;
    const QString speakerText = r.requiredString(QStringLiteral("speaker"));
    // An unknown speaker does not refuse the segment, so a transcript stays readable when one
    // label is not recognised.
    s.speaker = Speaker::fromRawValue(speakerText).value_or(Speaker::others());
    s.start = r.requiredDouble(QStringLiteral("start"));
    s.end = r.requiredDouble(QStringLiteral("end"));
    s.text = r.requiredString(QStringLiteral("text"));
    // The reader's state is looked at once, after all four fields, so nothing read above may be
    // used before this.
    if (!r.ok())
        return std::unexpected(*r.error());
    return s;
}

JsonResult<TranscriptSegment> TranscriptSegment::fromJson(const QJsonValue& value)
{
    return readSegment(value);
}

JsonResult<TranscriptSegment> TranscriptSegment::fromJson(const SimdJsonValue& value)
{
    return readSegment(value);
}

QJsonObject TaskContext::toJson() const
{
    QJsonObject o{{QStringLiteral("context"), context}};
    // An absent time leaves the member out instead of writing null or 0, which would read as the
    // start of the recording.
    if (at)
        o.insert(QStringLiteral("at"), *at);
    return o;
}

template <class Value>
static JsonResult<TaskContext> readTaskContext(const Value& value)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("task context: expected an object, found %1").arg(describeJson(value))});
    BasicJsonObjectReader<Value> r(value.toObject(), QStringLiteral("task context"));
    TaskContext c;
    c.context = r.requiredString(QStringLiteral("context"));
    c.at = r.optionalDouble(QStringLiteral("at"));
    if (!r.ok())
        return std::unexpected(*r.error());
    return c;
}

JsonResult<TaskContext> TaskContext::fromJson(const QJsonValue& value)
{
    return readTaskContext(value);
}

JsonResult<TaskContext> TaskContext::fromJson(const SimdJsonValue& value)
{
    return readTaskContext(value);
}

QString TaskContext::key(const QString& taskText)
{
    // taskParts() works on a whole task line, so the bare text gets an open check box first. Text
    // it cannot split gives an empty key, which all such texts then share.
    const auto parts = taskParts(QStringLiteral("- [ ] ") + taskText);
    const QString text = parts ? parts->text : QString();
    return collapseWhitespace(text.toLower());
}

} // namespace kavu
