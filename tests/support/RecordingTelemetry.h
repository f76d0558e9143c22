/*
 * Appends each telemetry call to a public vector of its kind, so order is kept within a kind but
 * not between kinds.
 */
#pragma once

#include "foundation/TelemetrySink.h"

#include <vector>

namespace kavu::test {

// Keeps every event and error it is given, for tests to inspect.
class RecordingTelemetry final : public TelemetrySink {
public:
    struct Event { QString name; std::map<QString, QString> properties; };
    // `detail` stays nullopt when the caller gave none, distinct from an empty string.
    struct Error { QString area; QString message; std::optional<QString> detail; };

    void track(const QString& event, const std::map<QString, QString>& properties) override
    {
        events.push_back({event, properties});
    }
    void error(const QString& area, const QString& message, const std::optional<QString>& detail) override
    {
        errors.push_back({area, message, detail});
    }
    void rate(const TelemetryRating& rating) override { ratings.push_back(rating); }

    // No lock guards these vectors: calls and reads from different threads must not overlap.
    std::vector<Event> events;
    std::vector<Error> errors;
    std::vector<TelemetryRating> ratings;
};

} // namespace kavu::test
