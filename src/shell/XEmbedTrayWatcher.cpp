#include "XEmbedTrayWatcher.h"

#include "foundation/Log.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <memory>

namespace kavu {

namespace {

template <typename T>
std::unique_ptr<T, decltype(&std::free)> own(T* reply)
{
    return {reply, &std::free};
}

} // namespace

XEmbedTrayWatcher::XEmbedTrayWatcher(const QByteArray& display, QObject* parent)
    : QObject(parent)
{
    int screenNumber = 0;
    m_connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        logWarning(QStringLiteral("cannot reach the X server to watch the system tray"));
        stop();
        return;
    }
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(m_connection, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present) {
        logWarning(QStringLiteral("the X server lacks XFixes; a system tray that goes away is not noticed"));
        stop();
        return;
    }
    // The client's version must be announced before any other request.
    own(xcb_xfixes_query_version_reply(m_connection, xcb_xfixes_query_version(m_connection, 1, 0), nullptr));
    m_notifyEvent = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem <= 0) {
        logWarning(QStringLiteral("the X server has no screen %1 to watch the system tray on").arg(screenNumber));
        stop();
        return;
    }
    const xcb_window_t root = screens.data->root;
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber);
    auto atom = own(xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.constData()),
                                          nullptr));
    if (!atom) {
        stop();
        return;
    }
    m_selection = atom->atom;
    // A new owner, and the owner's window or connection going away.
    xcb_xfixes_select_selection_input(m_connection, root, m_selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // Asked after the selection of events, so no change falls between.
    m_hasHost = ownerPresent();

    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &XEmbedTrayWatcher::readEvents);
    // Events read with the replies above wait in the queue, where the
    // socket no longer signals them.
    QMetaObject::invokeMethod(this, &XEmbedTrayWatcher::readEvents, Qt::QueuedConnection);
}

XEmbedTrayWatcher::~XEmbedTrayWatcher()
{
    stop();
}

void XEmbedTrayWatcher::stop()
{
    // Possibly from within the notifier's own signal.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_connection)
        xcb_disconnect(m_connection);
    m_connection = nullptr;
}

bool XEmbedTrayWatcher::ownerPresent()
{
    auto reply = own(xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr));
    return reply && reply->owner != XCB_NONE;
}

void XEmbedTrayWatcher::readEvents()
{
    if (!m_connection)
        return;
    bool changed = false;
    // Asking for the owner can queue further events: read until none is left.
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == m_notifyEvent
                && reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event)->selection == m_selection)
                changed = true;
            std::free(event);
        }
        if (xcb_connection_has_error(m_connection)) {
            logWarning(QStringLiteral("lost the X server while watching the system tray"));
            stop();
            return;
        }
        if (!changed)
            return;
        changed = false;
        // The events say what happened; the server says what holds now.
        if (const bool present = ownerPresent(); present != m_hasHost) {
            m_hasHost = present;
            emit hostChanged(present);
        }
    }
}

} // namespace kavu
