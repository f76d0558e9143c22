#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

namespace kavu {

// Where telemetry gets the bearer token for a delivery.
class BearerTokenSource {
public:
    virtual ~BearerTokenSource() = default;
    virtual bool hasSession() const = 0;
    // Nothing when the token cannot be had.
    virtual QCoro::Task<std::optional<QString>> bearerToken() = 0;
};

} // namespace kavu
