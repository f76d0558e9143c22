// An XEmbed system tray of the test's own, as a panel's tray: a strip along
// the top of the screen that owns _NET_SYSTEM_TRAY_S<screen>, announces
// itself to the root window with MANAGER and docks every icon that asks.
// It prints "tray" once it owns the selection and "docked WINDOW" for each
// icon. Killed, it leaves its icons to the root (they are in its save-set),
// as a real tray's death does.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kRequestDock = 0;
constexpr uint32_t kEmbeddedNotify = 0;
// Side of a docked icon in pixels. The strip is kIcon + 2 = 24 high, which leaves one pixel above
// and below an icon placed at y = 1.
constexpr uint16_t kIcon = 22;

// Waits for the server's answer, creating the atom if it does not exist yet; a failed request
// gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* c, const std::string& name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

// Only queues the event, so the caller must flush. With an empty mask the server delivers it to
// the client that created `to`; otherwise to the clients that selected one of the mask's events
// there.
void sendMessage(xcb_connection_t* c, xcb_window_t to, xcb_atom_t type, uint32_t mask, const uint32_t (&data)[5])
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = to;
    event.type = type;
    std::memcpy(event.data.data32, data, sizeof data);
    xcb_send_event(c, 0, to, mask, reinterpret_cast<const char*>(&event));
}

} // namespace

int main()
{
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X server\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t* screen = screens.data;

    const xcb_window_t strip = xcb_generate_id(c);
    // The values must follow the order of the mask bits: back pixel, override-redirect, event
    // mask. Override-redirect keeps a window manager from placing or framing the strip.
    const uint32_t values[] = {0x3c3c3c, 1, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, strip, screen->root, 0, 0, screen->width_in_pixels, kIcon + 2, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    const uint32_t horizontal = 0;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, strip, atom(c, "_NET_SYSTEM_TRAY_ORIENTATION"), XCB_ATOM_CARDINAL, 32, 1,
                        &horizontal);
    xcb_map_window(c, strip);

    const xcb_atom_t selection = atom(c, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
    xcb_set_selection_owner(c, strip, selection, XCB_CURRENT_TIME);
    // Setting the owner brings no reply, so ownership is known only by asking for it back; a
    // missing reply counts as not owned.
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool owned = owner && owner->owner == strip;
    std::free(owner);
    if (!owned) {
        std::fprintf(stderr, "another tray owns the selection\n");
        return 1;
    }
    sendMessage(c, screen->root, atom(c, "MANAGER"), XCB_EVENT_MASK_STRUCTURE_NOTIFY, {XCB_CURRENT_TIME, selection, strip, 0, 0});
    // The announcement must leave the output buffer before the loop below blocks, since waiting
    // for events does not flush it.
    xcb_flush(c);
    std::printf("tray\n");
    std::fflush(stdout);

    const xcb_atom_t opcode = atom(c, "_NET_SYSTEM_TRAY_OPCODE");
    const xcb_atom_t xembed = atom(c, "_XEMBED");
    // The x of the next icon, with a gap of two pixels between icons: 1, 25, 49 and so on.
    int16_t next = 1;
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        // The top bit marks events sent by SendEvent, as dock requests are: 161 becomes 33,
        // XCB_CLIENT_MESSAGE.
        const uint8_t type = event->response_type & 0x7f;
        // Another client has taken the selection, so the tray ends. The break skips the free at
        // the loop's end, hence the one here.
        if (type == XCB_SELECTION_CLEAR) {
            std::free(event);
            break;
        }
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (type == XCB_CLIENT_MESSAGE && message->type == opcode && message->data.data32[1] == kRequestDock) {
            const xcb_window_t icon = message->data.data32[2];
            // Goes before the reparenting, so that there is no moment when the tray's death would
            // destroy the icon along with the strip.
            xcb_change_save_set(c, XCB_SET_MODE_INSERT, icon);
            xcb_reparent_window(c, icon, strip, next, 1);
            const uint32_t size[] = {kIcon, kIcon};
            xcb_configure_window(c, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
            xcb_map_window(c, icon);
            sendMessage(c, icon, xembed, XCB_EVENT_MASK_NO_EVENT, {XCB_CURRENT_TIME, kEmbeddedNotify, 0, strip, 0});
            xcb_flush(c);
            next = int16_t(next + kIcon + 2);
            std::printf("docked %u\n", icon);
            std::fflush(stdout);
        }
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}
