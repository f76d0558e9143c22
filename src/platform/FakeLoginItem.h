/*
 * Keeps a login item's status in memory: a successful call moves it, and a set failure makes both
 * calls return that text instead.
 */
#pragma once

#include "LoginItem.h"

#include <optional>

namespace kavu {

// A login item whose status and failures the test chooses.
class FakeLoginItem final : public LoginItem {
public:
    Status status() const override { return current; }
    std::expected<void, QString> registerItem() override
    {
        // Counted before the failure check, so failed attempts count too, though they leave the
        // status as it was.
        ++registrations;
        if (failure)
            return std::unexpected(*failure);
        current = statusAfterRegister;
        return {};
    }
    std::expected<void, QString> unregisterItem() override
    {
        ++unregistrations;
        if (failure)
            return std::unexpected(*failure);
        current = Status::notRegistered;
        return {};
    }

    Status current = Status::notRegistered;
    Status statusAfterRegister = Status::enabled;
    std::optional<QString> failure;
    int registrations = 0;
    int unregistrations = 0;
};

} // namespace kavu
