#pragma once

#include <functional>

namespace kavu {

class Account;

// What a chat pane checks before it lets the user ask the cloud model, read
// again on every call so that signing in or adding a key shows at once.
struct ChatAccess {
    std::function<bool()> cloudReachable;    // a route to the cloud model exists
    std::function<bool()> signedIn;          // the account has a session
    std::function<bool()> backendConfigured; // the account has a backend

    // The cloud client's route, and the account `account` gives at the time
    // of the call; without one, the credentials the cloud client asks, which
    // in the application are the same account.
    static ChatAccess of(std::function<Account*()> account);
};

} // namespace kavu
