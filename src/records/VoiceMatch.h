/*
 * Holds one voice match as a plain value that can be compared, written to JSON and read back from
 * two kinds of parsed JSON.
 */
#pragma once

#include "foundation/JsonReader.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

namespace kavu {

// A remembered voice recognised for one meeting speaker.
struct VoiceMatch {
    QUuid profileID;
    QString name;
    float similarity = 0;
    bool isAutomatic = false;

    // Compares similarity exactly, with no tolerance.
    friend bool operator==(const VoiceMatch&, const VoiceMatch&) = default;

    QJsonObject toJson() const;
    static JsonResult<VoiceMatch> fromJson(const QJsonValue& value);
    static JsonResult<VoiceMatch> fromJson(const SimdJsonValue& value);
};

} // namespace kavu
