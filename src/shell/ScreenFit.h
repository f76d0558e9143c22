#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QWindow>

namespace kavu {

// Keeps a window whose height follows its content inside the available area
// of its screen: `room` is the tallest its content may be with the frame
// around it, and a window that grows past the area's bottom, or is placed so,
// moves up until it fits.
class ScreenFit : public QObject {
    Q_OBJECT
    Q_PROPERTY(QWindow* target READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(int room READ room NOTIFY roomChanged)
public:
    // What a title bar and borders take where the frame is not known yet
    // (before the window manager framed the window).
    static constexpr int frameAllowance = 48;
    // A window never shrinks below this, however short the screen.
    static constexpr int leastRoom = 240;

    explicit ScreenFit(QObject* parent = nullptr);

    QWindow* window() const { return m_window; }
    void setWindow(QWindow* window);
    int room() const { return m_room; }

signals:
    void windowChanged();
    void roomChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followScreen();
    void measure();
    void keepInside();

    QPointer<QWindow> m_window;
    QMetaObject::Connection m_screenArea;
    int m_room = 0;
    // From the show until the window manager's first placement of it.
    bool m_placing = false;
};

} // namespace kavu
