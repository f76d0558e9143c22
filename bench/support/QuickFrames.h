#pragma once

// Frames of an off-screen Qt Quick window, for the benchmarks that draw the
// real pages: waiting for the next frame, for the first frame that shows
// something, and finding items by object name.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace kavu::bench {

// Runs the event loop until the window shows a new frame; false after ten
// minutes without one.
inline bool nextFrame(QQuickWindow& window)
{
    QEventLoop loop;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(600'000, &loop, [&loop] { loop.exit(1); });
    window.update();
    return loop.exec() == 0;
}

// Frames until `shown` holds after one of them; false when it does not
// within ten minutes.
inline bool framesUntil(QQuickWindow& window, const std::function<bool()>& shown)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 600'000) {
        if (!nextFrame(window))
            return false;
        if (shown())
            return true;
    }
    return false;
}

// A condition for bench::turns(): true once a frame was drawn while `shown`
// held, so the change is on screen. Once `shown` holds it asks for that
// frame, in case the change left nothing to draw.
inline std::function<bool()> drawnWhen(QQuickWindow& window, std::function<bool()> shown)
{
    struct State {
        bool drawn = false;
        bool asked = false;
        QMetaObject::Connection connection;
    };
    auto state = std::make_shared<State>();
    state->connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [state, shown] {
        if (!state->drawn && shown())
            state->drawn = true;
    });
    return [&window, state, shown] {
        if (state->drawn) {
            QObject::disconnect(state->connection);
            return true;
        }
        if (!state->asked && shown()) {
            state->asked = true;
            window.update();
        }
        return false;
    };
}

// With KAVU_BENCH_SHOTS naming a folder, the window as it stands saved there
// as `name`.png, to look at what a row timed.
inline void shot(QQuickWindow& window, const QString& name)
{
    const QString folder = qEnvironmentVariable("KAVU_BENCH_SHOTS");
    if (!folder.isEmpty())
        window.grabWindow().save(folder + u'/' + QString(name).replace(u' ', u'-') + QStringLiteral(".png"));
}

inline QQuickItem* named(QQuickItem* under, const QString& name)
{
    if (!under)
        return nullptr;
    for (QQuickItem* child : under->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = named(child, name))
            return found;
    }
    return nullptr;
}

// Whether the list view `list` has lines made down to its bottom edge (or
// to its end, when shorter): what a frame drawn then shows is a full list,
// not one whose lines are still being made.
inline bool listFilled(QQuickItem* list)
{
    auto* content = list ? list->property("contentItem").value<QQuickItem*>() : nullptr;
    if (!content || list->property("count").toInt() == 0)
        return false;
    qreal bottom = 0;
    for (const QQuickItem* line : content->childItems())
        if (line->isVisible())
            bottom = std::max(bottom, line->y() + line->height());
    const qreal seen = list->property("contentY").toReal() + list->height();
    const auto* footer = list->property("footerItem").value<QQuickItem*>();
    const qreal end = list->property("originY").toReal() + list->property("contentHeight").toReal()
        - (footer ? footer->height() : 0);
    return bottom >= std::min(seen, end) - 1;
}

} // namespace kavu::bench
