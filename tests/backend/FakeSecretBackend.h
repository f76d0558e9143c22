#pragma once

#include "backend/SecretBackend.h"

#include <map>
#include <optional>
#include <vector>

namespace kavu::test {

// An in-memory keyring that counts its calls and can be told to refuse.
class FakeSecretBackend final : public SecretBackend {
public:
    SecretLookup lookup(const QString&, const QString& account) override
    {
        ++lookups;
        if (lookupStatus != 0)
            return {SecretLookup::failed, {}, lookupStatus, {}};
        auto it = items.find(account);
        if (it == items.end())
            return {SecretLookup::absent, {}, 0, {}};
        return {SecretLookup::value, it->second, 0, {}};
    }
    int store(const QString&, const QString& account, const QString& label, const QByteArray& bytes) override
    {
        ++stores;
        if (!storeStatuses.empty()) {
            const int status = storeStatuses.front();
            storeStatuses.erase(storeStatuses.begin());
            if (status != 0)
                return status;
        }
        items[account] = bytes;
        labels[account] = label;
        return 0;
    }
    int remove(const QString&, const QString& account) override
    {
        ++removes;
        items.erase(account);
        return 0;
    }

    std::map<QString, QByteArray> items;
    std::map<QString, QString> labels;
    int lookupStatus = 0;
    std::vector<int> storeStatuses; // consumed one per store; 0 lets it through
    int lookups = 0;
    int stores = 0;
    int removes = 0;
};

} // namespace kavu::test
