#pragma once

#include "platform/ShareService.h"

namespace kavu {

// KDE's Purpose framework as the share menu: its "Export" plugins that take
// one "text/plain" item with nothing more to ask, each run inside this
// process so a clipboard target keeps its contents while the application
// runs.
class PurposeShare final : public ShareService {
public:
    std::vector<ShareTarget> targets(const QString& text) override;
    void share(const QString& targetID, const QString& text,
               std::function<void(std::optional<QString>)> done) override;

    // The process's one share menu.
    static PurposeShare& shared();
};

} // namespace kavu
