#pragma once

#include "foundation/JsonReader.h"
#include "records/Speaker.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace kavu {

struct TranscriptSegment {
    Speaker speaker = Speaker::others();
    double start = 0;
    double end = 0;
    QString text;

    friend bool operator==(const TranscriptSegment&, const TranscriptSegment&) = default;

    QJsonObject toJson() const;
    // A speaker text that is no stored form reads as `others`.
    static JsonResult<TranscriptSegment> fromJson(const QJsonValue& value);
    static JsonResult<TranscriptSegment> fromJson(const SimdJsonValue& value);
};

// One sentence of context for a to-do, and where in the recording it was said.
struct TaskContext {
    QString context;
    std::optional<double> at;

    friend bool operator==(const TaskContext&, const TaskContext&) = default;

    QJsonObject toJson() const;
    static JsonResult<TaskContext> fromJson(const QJsonValue& value);
    static JsonResult<TaskContext> fromJson(const SimdJsonValue& value);

    // The key of a to-do text: without check box and owner, lower-cased,
    // white space collapsed; accents and punctuation kept.
    static QString key(const QString& taskText);
};

} // namespace kavu
