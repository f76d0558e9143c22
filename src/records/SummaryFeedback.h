#pragma once

#include "foundation/JsonReader.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

namespace kavu {

// The user's verdict on one meeting's minutes.
struct SummaryFeedback {
    enum class Rating { good, bad };
    enum class Issue { missingItem, wrongOwner, invented, wrongSpeaker, tooLong, wrongTemplate };

    Rating rating = Rating::bad;
    std::vector<Issue> issues;
    QString comment;
    QDateTime date;
    std::optional<QString> model;

    friend bool operator==(const SummaryFeedback&, const SummaryFeedback&) = default;

    static const std::vector<Issue>& allIssues();
    static QString rawValue(Rating rating);
    static QString rawValue(Issue issue);
    static std::optional<Issue> issueFromRawValue(const QString& text);
    // The Spanish title, looked up in the interface language.
    static QString title(Issue issue);

    QJsonObject toJson() const;
    // Lenient: only a value that is not an object fails; every field has a
    // fallback (a bad date reads as `now`).
    static JsonResult<SummaryFeedback> fromJson(const QJsonValue& value, const QDateTime& now = QDateTime::currentDateTimeUtc());
    static JsonResult<SummaryFeedback> fromJson(const SimdJsonValue& value, const QDateTime& now = QDateTime::currentDateTimeUtc());
};

} // namespace kavu
