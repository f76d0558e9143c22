#pragma once

#include "foundation/JsonReader.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace kavu {

// A to-do the user typed, in a meeting or in the user's own list.
struct AddedTask {
    QUuid id;
    QString text;
    std::optional<QString> owner;
    QDateTime createdAt;

    friend bool operator==(const AddedTask&, const AddedTask&) = default;

    QJsonObject toJson() const;
    static JsonResult<AddedTask> fromJson(const QJsonValue& value);
    static JsonResult<AddedTask> fromJson(const SimdJsonValue& value);
};

// The canonical UUID text: 36 characters, upper-case, with hyphens.
QString uuidText(const QUuid& id);
// Reads a UUID text in its canonical form (either case); anything else gives nothing.
std::optional<QUuid> uuidFromText(const QString& text);

} // namespace kavu
