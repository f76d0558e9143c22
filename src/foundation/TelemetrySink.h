#pragma once

#include <QString>

#include <QStringList>

#include <map>
#include <optional>

namespace kavu {

// The user's rating of one meeting's minutes, as the queue sends it.
struct TelemetryRating {
    QString rating; // "good" or "bad"
    QStringList issues;
    QString comment;
    std::optional<QString> engine; // "cloud" or "device"
    std::optional<QString> model;
    std::optional<QString> templateName;
    std::optional<qint64> minutes;

    friend bool operator==(const TelemetryRating&, const TelemetryRating&) = default;
};

// Where usage events and error reports go. The backend's telemetry queue
// implements it; lower layers take one at construction so they never reach
// up to the backend themselves. Neither call can fail.
class TelemetrySink {
public:
    virtual ~TelemetrySink() = default;
    // An event name in snake case with string properties.
    virtual void track(const QString& event, const std::map<QString, QString>& properties = {}) = 0;
    // An error under its area ("tasks_save", "transcription", ...).
    virtual void error(const QString& area, const QString& message, const std::optional<QString>& detail = std::nullopt) = 0;
    // A rating the user gave; queued even when usage sharing is off.
    virtual void rate(const TelemetryRating& rating) = 0;
};

// Drops everything; for code built without telemetry.
class NullTelemetrySink final : public TelemetrySink {
public:
    void track(const QString&, const std::map<QString, QString>&) override {}
    void error(const QString&, const QString&, const std::optional<QString>&) override {}
    void rate(const TelemetryRating&) override {}
};

} // namespace kavu
