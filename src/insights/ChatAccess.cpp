/*
 * Builds the three checks of a chat pane as closures that look up their answer on each call. The
 * account getter is copied into two of them, so it must stay callable as long as they are.
 */
#include "insights/ChatAccess.h"

#include "backend/Account.h"
#include "summaries/ClaudeClient.h"
#include "summaries/CloudCredentials.h"

namespace kavu {

ChatAccess ChatAccess::of(std::function<Account*()> account)
{
    ChatAccess access;
    access.cloudReachable = [] { return ClaudeClient::route().has_value(); };
    access.signedIn = [account] {
        // An account that is given decides alone, even when its answer is no; the shared
        // credentials are asked only without one.
        if (Account* given = account ? account() : nullptr)
            return given->isSignedIn();
        const CloudCredentials* credentials = CloudCredentials::shared();
        return credentials && credentials->hasStoredSession();
    };
    access.backendConfigured = [account] {
        if (Account* given = account ? account() : nullptr)
            return given->configuration().has_value();
        const CloudCredentials* credentials = CloudCredentials::shared();
        return credentials && credentials->config().has_value();
    };
    return access;
}

} // namespace kavu
