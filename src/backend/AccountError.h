#pragma once

#include <QString>

#include <optional>

namespace kavu {

// A failed account operation: the text to show, and the backend's HTTP status
// when a reply caused it.
struct AccountError {
    QString message;
    std::optional<int> status;
    bool cancelled = false; // the user closed the sign-in; nothing to show
};

} // namespace kavu
