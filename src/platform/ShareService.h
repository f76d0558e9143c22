#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kavu {

// One place the desktop's share menu can send a text to.
struct ShareTarget {
    QString id;       // the desktop's own name for it
    QString name;     // the menu entry, in the desktop's language
    QString iconName; // a freedesktop icon name
};

// The desktop's share menu for one plain-text item. The application uses
// PurposeShare; tests use FakeShare. Main thread only.
class ShareService {
public:
    virtual ~ShareService() = default;

    // Where `text` can go now, in the desktop's order.
    virtual std::vector<ShareTarget> targets(const QString& text) = 0;
    // Hands `text` to the target; `done` gets the error, or nothing when the
    // target took it.
    virtual void share(const QString& targetID, const QString& text,
                       std::function<void(std::optional<QString>)> done) = 0;
};

} // namespace kavu
