#include "ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace kavu {

namespace {

QScreen* screenOf(const QWindow* window)
{
    QScreen* screen = window ? window->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

// The frame around the content: the real one once the window is framed, else
// the allowance, all of it above as a title bar.
QMargins frameOf(const QWindow* window)
{
    const QMargins frame = window ? window->frameMargins() : QMargins();
    if (frame.top() + frame.bottom() >= ScreenFit::frameAllowance)
        return frame;
    return QMargins(frame.left(), ScreenFit::frameAllowance - frame.bottom(), frame.right(), frame.bottom());
}

} // namespace

ScreenFit::ScreenFit(QObject* parent)
    : QObject(parent)
{
    measure();
}

void ScreenFit::setWindow(QWindow* window)
{
    if (window == m_window)
        return;
    if (m_window) {
        m_window->removeEventFilter(this);
        disconnect(m_window, nullptr, this, nullptr);
    }
    m_window = window;
    if (m_window) {
        m_window->installEventFilter(this);
        connect(m_window, &QWindow::screenChanged, this, &ScreenFit::followScreen);
        connect(m_window, &QWindow::heightChanged, this, &ScreenFit::keepInside);
        m_placing = m_window->isVisible();
    }
    followScreen();
    emit windowChanged();
}

void ScreenFit::followScreen()
{
    disconnect(m_screenArea);
    if (QScreen* screen = screenOf(m_window))
        m_screenArea = connect(screen, &QScreen::availableGeometryChanged, this, &ScreenFit::keepInside);
    keepInside();
}

void ScreenFit::measure()
{
    const QScreen* screen = screenOf(m_window);
    const QMargins frame = frameOf(m_window);
    const int available = screen ? screen->availableGeometry().height() : 0;
    const int room = std::max(leastRoom, available - frame.top() - frame.bottom());
    if (room != m_room) {
        m_room = room;
        emit roomChanged();
    }
}

void ScreenFit::keepInside()
{
    // The frame is known once the window is framed: the room follows it.
    measure();
    if (!m_window || !m_window->isVisible())
        return;
    const QScreen* screen = screenOf(m_window);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = frameOf(m_window);
    const int highest = area.top() + frame.top();
    const int lowest = area.bottom() + 1 - frame.bottom() - m_window->height();
    // Only up, and never so far that the title bar leaves the screen.
    if (m_window->y() > lowest)
        m_window->setY(std::max(highest, lowest));
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
            m_placing = true;
            keepInside();
            break;
        case QEvent::Expose:
            if (m_placing)
                keepInside();
            break;
        case QEvent::Move:
            // The window manager's placement of a newly shown window; later
            // moves are the user's, and the window stays where it was put.
            if (m_placing) {
                m_placing = false;
                keepInside();
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kavu
