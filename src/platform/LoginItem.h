#pragma once

#include <QString>

#include <expected>

namespace kavu {

// Starting the application when the user logs in.
class LoginItem {
public:
    // Numbered as the login-item service of the original platform.
    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    virtual ~LoginItem() = default;
    virtual Status status() const = 0;
    // On failure, the reason to show the user.
    virtual std::expected<void, QString> registerItem() = 0;
    virtual std::expected<void, QString> unregisterItem() = 0;
};

} // namespace kavu
