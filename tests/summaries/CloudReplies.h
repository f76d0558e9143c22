/*
 * Builds the JSON bodies a scripted HTTP server hands back in place of the cloud model: one for a
 * successful reply and one for an error. Both return compact UTF-8 bytes, ready to be queued as a
 * response body.
 */
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace kavu::test {

// A Messages reply body as the cloud model sends it.
inline QByteArray cloudReply(const QString& text, const QString& stop = QStringLiteral("end_turn"),
                             int inputTokens = 10, int outputTokens = 5)
{
    // The model name is fixed, so tests can work out the expected usage from it and the two token
    // counts. A different stop reason, such as "refusal", leaves the shape of the reply unchanged.
    return QJsonDocument(QJsonObject{
                             {QStringLiteral("model"), QStringLiteral("claude-sonnet-5-5")},
                             {QStringLiteral("stop_reason"), stop},
                             {QStringLiteral("content"),
                              QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                     {QStringLiteral("text"), text}}}},
                             {QStringLiteral("usage"), QJsonObject{{QStringLiteral("input_tokens"), inputTokens},
                                                                   {QStringLiteral("output_tokens"), outputTokens}}},
                         })
        .toJson(QJsonDocument::Compact);
}

// An error body of the cloud model's API.
inline QByteArray cloudErrorBody(const QString& message)
{
    // The error type is fixed too; a test varies just the message, and sets the HTTP status where
    // it queues the body.
    return QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("error")},
                                     {QStringLiteral("error"), QJsonObject{{QStringLiteral("type"), QStringLiteral("overloaded_error")},
                                                                           {QStringLiteral("message"), message}}}})
        .toJson(QJsonDocument::Compact);
}

} // namespace kavu::test
