#include "HoverReset.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickWindow>

namespace kavu {

void HoverReset::install()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->findChild<HoverReset*>(Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new HoverReset(app));
}

bool HoverReset::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide) {
        // Only a window's own focus leaves it as an event; the items' focus
        // inside a Qt Quick window never does.
        if (auto* window = qobject_cast<QQuickWindow*>(watched)) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(window, &leave);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kavu
