#pragma once

#include "platform/ShareService.h"

namespace kavu {

// A share menu with the targets a test chose, recording what each share
// handed over.
class FakeShare final : public ShareService {
public:
    std::vector<ShareTarget> targets(const QString& text) override
    {
        askedFor.push_back(text);
        return offered;
    }
    void share(const QString& targetID, const QString& text,
               std::function<void(std::optional<QString>)> done) override
    {
        shared.push_back({targetID, text});
        if (done)
            done(error);
    }

    struct Shared {
        QString target;
        QString text;
    };
    std::vector<ShareTarget> offered;
    std::optional<QString> error; // what every share reports
    std::vector<QString> askedFor;
    std::vector<Shared> shared;
};

} // namespace kavu
