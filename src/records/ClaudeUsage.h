#pragma once

#include "foundation/JsonReader.h"

#include <QJsonObject>
#include <QString>
#include <utility>

namespace kavu {

// Tokens and cost of one or more cloud model calls.
struct ClaudeUsage {
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
    qint64 cacheReadTokens = 0;
    qint64 cacheWriteTokens = 0;
    qint64 calls = 0;
    double costUSD = 0;

    friend bool operator==(const ClaudeUsage&, const ClaudeUsage&) = default;
    ClaudeUsage& operator+=(const ClaudeUsage& other);
    friend ClaudeUsage operator+(ClaudeUsage a, const ClaudeUsage& b) { return a += b; }

    // One call's usage, priced for `model`: cache reads at a tenth of the
    // input price, cache writes at 1.25 times it.
    static ClaudeUsage ofCall(const QString& model, qint64 input, qint64 output, qint64 cacheRead, qint64 cacheWrite);
    // (input, output) US dollars per million tokens.
    static std::pair<double, double> price(const QString& model);

    QJsonObject toJson() const;
    // All six keys required.
    static JsonResult<ClaudeUsage> fromJson(const QJsonValue& value);
    static JsonResult<ClaudeUsage> fromJson(const SimdJsonValue& value);
};

} // namespace kavu
