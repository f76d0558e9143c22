#pragma once

#include <QObject>

namespace kavu {

// Ends the hover in a Qt Quick window that loses focus or hides. The window
// then hears of no pointer leaving (a window raised over it, a focus change
// by keyboard, a hide while the pointer stood on a control), so its tooltips,
// shown while something is hovered, would stay on screen over other windows.
class HoverReset final : public QObject {
    Q_OBJECT
public:
    // Watches every window of the application from now on; once.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace kavu
