// Looks at another process's windows on the X server, and types into one,
// for tests that run the whole application under Xvfb without a window
// manager (so top-level windows are the root's own children).
//   x-windows list PID             one line per viewable window: "WxH+X+Y title"
//   x-windows key PID TITLE KEYS   focus that window, then press KEYS ("ctrl+q") as a
//                                  keyboard does: modifier down, key down, key up,
//                                  modifier up, each sent to that window
//   x-windows close PID TITLE      ask that window to close, as its title bar's button does
//   x-windows click PID TITLE X Y  click the left button at X,Y inside that window
//   x-windows tray                 succeeds while an XEmbed tray owns this screen's selection
//   x-windows docked PID           one line per viewable window of PID that another
//                                  client's window holds (a tray's docked item)
//   x-windows iconify PID TITLE    minimize that window as a window manager does: it
//                                  leaves the screen and its WM_STATE says iconic
//   x-windows active PID           succeeds while a window of PID has the input focus,
//                                  and prints its title
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> own(T* reply)
{
    return Reply<T>(reply, &std::free);
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    auto reply = own(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool ownedBy(xcb_connection_t* c, xcb_window_t w, xcb_atom_t pidAtom, unsigned pid)
{
    auto owner = own(xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    return owner && xcb_get_property_value_length(owner.get()) == 4
        && *static_cast<const uint32_t*>(xcb_get_property_value(owner.get())) == pid;
}

struct Window {
    xcb_window_t id;
    std::string title;
    int x, y, width, height;
};

std::vector<Window> viewableWindows(xcb_connection_t* c, xcb_window_t root, unsigned pid)
{
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    const xcb_atom_t nameAtom = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    std::vector<Window> found;
    auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return found;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t w = children[i];
        auto attributes = own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        if (!ownedBy(c, w, pidAtom, pid))
            continue;
        auto name = own(xcb_get_property_reply(c, xcb_get_property(c, 0, w, nameAtom, utf8, 0, 1024), nullptr));
        std::string title;
        if (name)
            title.assign(static_cast<const char*>(xcb_get_property_value(name.get())), xcb_get_property_value_length(name.get()));
        auto geometry = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
        if (!geometry)
            continue;
        found.push_back({w, title, geometry->x, geometry->y, geometry->width, geometry->height});
    }
    return found;
}

// Windows of `pid` below the root's own children: reparented into another
// client's window, as a tray does with the items it docks.
void dockedWindows(xcb_connection_t* c, xcb_window_t parent, int depth, xcb_atom_t pidAtom, unsigned pid, std::vector<Window>& found)
{
    auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr));
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t w = children[i];
        auto attributes = own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        if (depth > 0 && ownedBy(c, w, pidAtom, pid)) {
            if (auto geometry = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr)))
                found.push_back({w, {}, geometry->x, geometry->y, geometry->width, geometry->height});
            continue;
        }
        dockedWindows(c, w, depth + 1, pidAtom, pid, found);
    }
}

xcb_keycode_t keycodeOf(xcb_connection_t* c, uint32_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto map = own(xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr));
    if (!map)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    for (int k = 0; k < count; ++k)
        if (syms[k * map->keysyms_per_keycode] == keysym)
            return xcb_keycode_t(setup->min_keycode + k);
    return 0;
}

// Waits until the server has carried out a request. A client that leaves
// straight after writing can have its last requests dropped: a busy server
// that sees the connection hang up before it reads them closes it unread.
bool carriedOut(xcb_connection_t* c, xcb_void_cookie_t cookie, const char* what, bool goneIsFine = false)
{
    if (auto error = own(xcb_request_check(c, cookie))) {
        if (goneIsFine && error->error_code == XCB_WINDOW)
            return true;
        std::fprintf(stderr, "%s failed: X error %d\n", what, int(error->error_code));
        return false;
    }
    return true;
}

int pressKeys(xcb_connection_t* c, xcb_window_t root, const Window& target, const std::string& keys)
{
    uint16_t state = 0;
    std::string rest = keys;
    for (size_t plus; (plus = rest.find('+')) != std::string::npos; rest.erase(0, plus + 1)) {
        const std::string modifier = rest.substr(0, plus);
        if (modifier == "ctrl")
            state |= XCB_MOD_MASK_CONTROL;
        else if (modifier == "shift")
            state |= XCB_MOD_MASK_SHIFT;
        else {
            std::fprintf(stderr, "unknown modifier %s\n", modifier.c_str());
            return 2;
        }
    }
    if (rest == "comma")
        rest = ",";
    else if (rest.size() != 1 || rest[0] < 'a' || rest[0] > 'z') {
        std::fprintf(stderr, "only one lower-case letter or comma after the modifiers\n");
        return 2;
    }
    const xcb_keycode_t code = keycodeOf(c, uint32_t(rest[0]));
    if (!code) {
        std::fprintf(stderr, "no key for %s\n", rest.c_str());
        return 1;
    }
    struct Stroke {
        uint8_t type;
        xcb_keycode_t code;
        uint16_t state;
    };
    std::vector<Stroke> strokes;
    // The modifiers go down first and come up last, each with the state
    // before it, as a keyboard sends them.
    uint16_t held = 0;
    const std::pair<uint16_t, uint32_t> modifiers[] = {{XCB_MOD_MASK_CONTROL, 0xffe3 /* Control_L */},
                                                       {XCB_MOD_MASK_SHIFT, 0xffe1 /* Shift_L */}};
    for (const auto& [mask, keysym] : modifiers)
        if (state & mask) {
            const xcb_keycode_t modifier = keycodeOf(c, keysym);
            if (!modifier) {
                std::fprintf(stderr, "no key for a modifier\n");
                return 1;
            }
            strokes.push_back({XCB_KEY_PRESS, modifier, held});
            held |= mask;
        }
    strokes.push_back({XCB_KEY_PRESS, code, held});
    strokes.push_back({XCB_KEY_RELEASE, code, held});
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it)
        if (state & it->first) {
            strokes.push_back({XCB_KEY_RELEASE, keycodeOf(c, it->second), held});
            held &= uint16_t(~it->first);
        }
    if (!carriedOut(c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_POINTER_ROOT, target.id, XCB_CURRENT_TIME), "focus"))
        return 1;
    bool pressedTheKey = false;
    for (const Stroke& stroke : strokes) {
        xcb_key_press_event_t event{};
        event.response_type = stroke.type;
        event.detail = stroke.code;
        event.time = XCB_CURRENT_TIME;
        event.root = root;
        event.event = target.id;
        event.child = XCB_WINDOW_NONE;
        event.event_x = event.event_y = 10;
        event.root_x = int16_t(target.x + 10);
        event.root_y = int16_t(target.y + 10);
        event.state = stroke.state;
        event.same_screen = 1;
        const uint32_t mask = stroke.type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE;
        // The key may close the window (Ctrl+Q) before what follows it arrives.
        if (!carriedOut(c, xcb_send_event_checked(c, 1, target.id, mask, reinterpret_cast<const char*>(&event)), "key",
                        pressedTheKey))
            return 1;
        pressedTheKey = pressedTheKey || (stroke.type == XCB_KEY_PRESS && stroke.code == code);
    }
    return 0;
}

// What a window manager does to minimize a window (ICCCM's iconic state):
// the window leaves the screen and its WM_STATE says so.
int iconify(xcb_connection_t* c, const Window& target)
{
    const xcb_atom_t wmState = atom(c, "WM_STATE");
    const uint32_t iconic[2] = {3 /* IconicState */, XCB_WINDOW_NONE};
    xcb_unmap_window(c, target.id);
    if (!carriedOut(c, xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, target.id, wmState, wmState, 32, 2, iconic),
                    "iconify"))
        return 1;
    const xcb_atom_t netState = atom(c, "_NET_WM_STATE");
    const xcb_atom_t hidden = atom(c, "_NET_WM_STATE_HIDDEN");
    return carriedOut(c, xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, target.id, netState, XCB_ATOM_ATOM, 32, 1,
                                                     &hidden),
                      "iconify")
               ? 0
               : 1;
}

// The window of `pid` that holds the input focus, itself or as an ancestor
// of the focused window.
int active(xcb_connection_t* c, xcb_window_t root, unsigned pid)
{
    auto focus = own(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!focus)
        return 1;
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    for (xcb_window_t w = focus->focus; w != XCB_WINDOW_NONE && w != root && w != XCB_INPUT_FOCUS_POINTER_ROOT;) {
        if (ownedBy(c, w, pidAtom, pid)) {
            for (const Window& viewable : viewableWindows(c, root, pid))
                if (viewable.id == w) {
                    std::printf("%s\n", viewable.title.c_str());
                    return 0;
                }
            return 1;
        }
        auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        if (!tree)
            return 1;
        w = tree->parent;
    }
    return 1;
}

// A left click: the pointer moves there, then presses and releases.
int click(xcb_connection_t* c, xcb_window_t root, const Window& target, int x, int y)
{
    for (const uint8_t type : {uint8_t(XCB_MOTION_NOTIFY), uint8_t(XCB_BUTTON_PRESS), uint8_t(XCB_BUTTON_RELEASE)}) {
        xcb_button_press_event_t event{};
        event.response_type = type;
        event.detail = type == XCB_MOTION_NOTIFY ? 0 : 1;
        event.time = XCB_CURRENT_TIME;
        event.root = root;
        event.event = target.id;
        event.child = XCB_WINDOW_NONE;
        event.event_x = int16_t(x);
        event.event_y = int16_t(y);
        event.root_x = int16_t(target.x + x);
        event.root_y = int16_t(target.y + y);
        event.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
        event.same_screen = 1;
        const uint32_t mask = type == XCB_MOTION_NOTIFY ? XCB_EVENT_MASK_POINTER_MOTION
                              : type == XCB_BUTTON_PRESS ? XCB_EVENT_MASK_BUTTON_PRESS
                                                         : XCB_EVENT_MASK_BUTTON_RELEASE;
        if (!carriedOut(c, xcb_send_event_checked(c, 1, target.id, mask, reinterpret_cast<const char*>(&event)), "click",
                        type == XCB_BUTTON_RELEASE))
            return 1;
    }
    return 0;
}

// The window manager's close request: WM_DELETE_WINDOW in a WM_PROTOCOLS message.
bool askToClose(xcb_connection_t* c, const Window& target)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = target.id;
    event.type = atom(c, "WM_PROTOCOLS");
    event.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    return carriedOut(c, xcb_send_event_checked(c, 0, target.id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event)),
                      "close request");
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (!((command == "list" && argc == 3) || (command == "key" && argc == 5) || (command == "close" && argc == 4)
          || (command == "click" && argc == 6) || (command == "tray" && argc == 2) || (command == "docked" && argc == 3)
          || (command == "iconify" && argc == 4) || (command == "active" && argc == 3))) {
        std::fprintf(stderr, "usage: x-windows list PID | x-windows key PID TITLE KEYS | x-windows close PID TITLE"
                             " | x-windows click PID TITLE X Y | x-windows tray | x-windows docked PID"
                             " | x-windows iconify PID TITLE | x-windows active PID\n");
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X server\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    if (command == "tray") {
        const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber);
        auto owner = own(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom(c, name.c_str())), nullptr));
        const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
        xcb_disconnect(c);
        return owned ? 0 : 1;
    }
    if (command == "docked") {
        std::vector<Window> docked;
        dockedWindows(c, root, 0, atom(c, "_NET_WM_PID"), unsigned(std::strtoul(argv[2], nullptr, 10)), docked);
        for (const Window& w : docked)
            std::printf("%dx%d+%d+%d\n", w.width, w.height, w.x, w.y);
        xcb_disconnect(c);
        return docked.empty() ? 1 : 0;
    }
    const unsigned pid = unsigned(std::strtoul(argv[2], nullptr, 10));
    if (command == "active") {
        const int status = active(c, root, pid);
        xcb_disconnect(c);
        return status;
    }
    const std::vector<Window> windows = viewableWindows(c, root, pid);
    int status = 0;
    if (command == "list") {
        for (const Window& w : windows)
            std::printf("%dx%d+%d+%d %s\n", w.width, w.height, w.x, w.y, w.title.c_str());
    } else {
        bool found = false;
        for (const Window& w : windows)
            if (!found && w.title == argv[3]) {
                found = true;
                if (command == "key")
                    status = pressKeys(c, root, w, argv[4]);
                else if (command == "iconify")
                    status = iconify(c, w);
                else if (command == "click")
                    status = click(c, root, w, std::atoi(argv[4]), std::atoi(argv[5]));
                else
                    status = askToClose(c, w) ? 0 : 1;
            }
        if (!found) {
            std::fprintf(stderr, "no viewable window titled %s\n", argv[3]);
            status = 1;
        }
    }
    xcb_disconnect(c);
    return status;
}
