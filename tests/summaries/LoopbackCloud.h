#pragma once

#include "summaries/ClaudeClient.h"

#include <QUrl>

#include <chrono>

namespace kavu::test {

// Sends the cloud client's requests to `endpoint`, a test server's Messages
// path, and retries at once instead of sleeping between attempts.
inline void useCloudEndpoint(const QUrl& endpoint)
{
    ClaudeClient::Options options;
    options.endpoint = endpoint;
    options.wait = [](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; };
    ClaudeClient::setOptions(options);
}

} // namespace kavu::test
