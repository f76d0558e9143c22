#pragma once

#include <QObject>

#include <functional>

namespace kavu {

// Kavu ends only when it decides to. Qt ends a running application by itself
// when its last window goes and an event-loop lock is released, or when a
// quit event arrives unasked; a tray that goes away, a window closed in the
// middle of a key press, anything of the kind must never end Kavu. The guard
// refuses every quit event the predicate does not allow, and turns off Qt's
// automatic quit.
class QuitGuard final : public QObject {
    Q_OBJECT
public:
    // `allowed` says whether Kavu itself is ending now.
    explicit QuitGuard(std::function<bool()> allowed, QObject* parent = nullptr);
    ~QuitGuard() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool()> m_allowed;
    bool m_quitLockWasEnabled = true;
};

} // namespace kavu
