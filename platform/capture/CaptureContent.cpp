/*
 * Takes a snapshot of an X server's displays and top-level windows. current() opens a connection,
 * resolves the atoms it needs, lists the client windows and fills one record for each from its
 * attributes, geometry and properties. Windows can vanish at any moment, so each reply may be
 * absent, and a window without its basic replies is left out. The lookup methods search the stored
 * lists and never ask the server again.
 */
#include "platform/capture/CaptureContent.h"

#include "platform/capture/X11Connection.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace platform::capture {

namespace {


// Upper bounds on what is taken from the server, since other programs set these properties and may
// make them as long as they like.
constexpr uint32_t kMaxWindows = 4096;
constexpr uint32_t kMaxTitleBytes = 1024;

// The managed top-level clients, bottom to top: the window manager's stacking list, else its
// client list, else the viewable children of the root that no manager reparented.
std::vector<xcb_window_t> clientWindows(X11Connection& x) {
    std::vector<uint32_t> list = x.property32(x.root(), x.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, kMaxWindows);
    // An empty list counts the same as an absent property, so the search falls through to the next
    // source.
    if (list.empty()) list = x.property32(x.root(), x.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, kMaxWindows);
    if (!list.empty()) return {list.begin(), list.end()};
    std::vector<xcb_window_t> children;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), x.root()), nullptr));
    if (!tree) return children;
    const xcb_window_t* kids = xcb_query_tree_children(tree.get());
    const int count = std::min<int>(xcb_query_tree_children_length(tree.get()), kMaxWindows);
    for (int i = 0; i < count; ++i) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), kids[i]), nullptr));
        // Override-redirect windows, such as menus and tooltips, bypass the window manager, and
        // input-only windows have no pixels. The map state is not tested here; current() turns it
        // into isOnScreen.
        if (attributes && !attributes->override_redirect && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT)
            children.push_back(kids[i]);
    }
    return children;
}

struct NamedType {
    const char* atom;
    CaptureWindowType type;
};
// Holds names and not atoms, because the server assigns the atom numbers; current() resolves them
// for its own connection.
constexpr NamedType kWindowTypes[] = {
    {"_NET_WM_WINDOW_TYPE_NORMAL", CaptureWindowType::normal},
    {"_NET_WM_WINDOW_TYPE_DESKTOP", CaptureWindowType::desktop},
    {"_NET_WM_WINDOW_TYPE_DOCK", CaptureWindowType::dock},
    {"_NET_WM_WINDOW_TYPE_TOOLBAR", CaptureWindowType::toolbar},
    {"_NET_WM_WINDOW_TYPE_MENU", CaptureWindowType::menu},
    {"_NET_WM_WINDOW_TYPE_UTILITY", CaptureWindowType::utility},
    {"_NET_WM_WINDOW_TYPE_SPLASH", CaptureWindowType::splash},
    {"_NET_WM_WINDOW_TYPE_DIALOG", CaptureWindowType::dialog},
    {"_NET_WM_WINDOW_TYPE_NOTIFICATION", CaptureWindowType::notification},
};

}  // namespace

std::vector<CaptureDisplay> CaptureContent::currentDisplays(const std::string& displayName) {
    return X11Connection::open(displayName)->displays();
}

CaptureContent CaptureContent::current(bool excludingCurrentProcess, const std::string& displayName) {
    auto x = X11Connection::open(displayName);
    CaptureContent content;
    content.displays = x->displays();

    const xcb_atom_t utf8 = x->atom("UTF8_STRING");
    const xcb_atom_t netName = x->atom("_NET_WM_NAME");
    const xcb_atom_t netPid = x->atom("_NET_WM_PID");
    const xcb_atom_t netState = x->atom("_NET_WM_STATE");
    const xcb_atom_t hidden = x->atom("_NET_WM_STATE_HIDDEN");
    const xcb_atom_t wmState = x->atom("WM_STATE");
    const xcb_atom_t above = x->atom("_NET_WM_STATE_ABOVE");
    const xcb_atom_t below = x->atom("_NET_WM_STATE_BELOW");
    const xcb_atom_t windowType = x->atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t excludedMark = x->atom(kCaptureExcludedProperty);
    std::vector<std::pair<xcb_atom_t, CaptureWindowType>> types;
    for (const NamedType& t : kWindowTypes) types.emplace_back(x->atom(t.atom), t.type);
    const auto self = static_cast<int32_t>(::getpid());

    for (xcb_window_t id : clientWindows(*x)) {
        // All three requests go out before the first reply is awaited, so a window costs about one
        // round trip here instead of three.
        auto attributesCookie = xcb_get_window_attributes(x->get(), id);
        auto geometryCookie = xcb_get_geometry(x->get(), id);
        // A window's own geometry is relative to its parent, which may be a window manager's
        // frame. Translating its corner (0, 0) to the root gives the position on the screen.
        auto translateCookie = xcb_translate_coordinates(x->get(), id, x->root(), 0, 0);
        Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(x->get(), attributesCookie, nullptr));
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(x->get(), geometryCookie, nullptr));
        Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(x->get(), translateCookie, nullptr));
        if (!attributes || !geometry || !origin) continue;  // gone while we looked

        CaptureWindow window;
        window.windowID = id;
        const std::vector<uint32_t> pid = x->property32(id, netPid, XCB_ATOM_CARDINAL, 1);
        // 0 means that the window names no process. Such a window is kept even when the current
        // process is excluded, since it cannot be matched to it.
        window.processID = pid.empty() ? 0 : static_cast<int32_t>(pid.front());
        if (excludingCurrentProcess && window.processID == self) continue;
        // The UTF-8 title comes first, and the older WM_NAME, accepted in any type, is read only
        // if that is absent.
        if (auto title = x->property8(id, netName, utf8, kMaxTitleBytes)) window.title = *title;
        else if (auto legacy = x->property8(id, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, kMaxTitleBytes))
            window.title = *legacy;
        if (auto wmClass = x->property8(id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, kMaxTitleBytes)) {
            // "instance\0class\0": the class names the application.
            const size_t split = wmClass->find('\0');
            // For "xterm\0XTerm\0" the split is at 5, the rest is "XTerm\0", and cutting at its
            // zero leaves "XTerm". Without any zero the whole value is the name.
            std::string name = split == std::string::npos ? *wmClass : wmClass->substr(split + 1);
            if (const size_t end = name.find('\0'); end != std::string::npos) name.resize(end);
            // An empty class, as in "xterm\0\0", falls back to the instance name before the first
            // zero.
            window.applicationName = name.empty() ? wmClass->substr(0, split) : name;
        }
        window.frame = {double(origin->dst_x), double(origin->dst_y), double(geometry->width), double(geometry->height)};

        const std::vector<uint32_t> states = x->property32(id, netState, XCB_ATOM_ATOM, 64);
        // The property WM_STATE has a type of the same name, hence the atom passed twice. Its
        // first value is the state.
        const std::vector<uint32_t> icccm = x->property32(id, wmState, wmState, 2);
        constexpr uint32_t kIconicState = 3;
        // Either sign is enough, as a window manager may set just one of the two.
        window.isMinimised = std::find(states.begin(), states.end(), hidden) != states.end() ||
                             (!icccm.empty() && icccm.front() == kIconicState);
        // Viewable means that the window and all its ancestors are mapped. It may still be covered
        // by others or lie outside the displays.
        window.isOnScreen = attributes->map_state == XCB_MAP_STATE_VIEWABLE && !window.isMinimised;
        window.isOverrideRedirect = attributes->override_redirect != 0;
        const std::vector<uint32_t> mark = x->property32(id, excludedMark, XCB_ATOM_CARDINAL, 1);
        window.isCaptureExcluded = !mark.empty() && mark.front() != 0;
        // If a window carries both states, above wins. With neither, the layer keeps its default.
        if (std::find(states.begin(), states.end(), above) != states.end()) window.layer = 1;
        else if (std::find(states.begin(), states.end(), below) != states.end()) window.layer = -1;
        // The first entry is the client's preferred type.
        const std::vector<uint32_t> declared = x->property32(id, windowType, XCB_ATOM_ATOM, 16);
        // A window that declares no type keeps the default, while one whose first type is not in
        // the table becomes other. Later entries are not consulted.
        if (!declared.empty()) {
            window.type = CaptureWindowType::other;
            for (const auto& [atom, type] : types)
                if (atom == declared.front()) window.type = type;
        }
        content.windows.push_back(std::move(window));
    }
    return content;
}

// The result points into this object's own list, so it is valid only while that list is unchanged
// and the object lives. An unknown ID gives null.
const CaptureDisplay* CaptureContent::display(uint32_t displayID) const {
    for (const CaptureDisplay& d : displays)
        if (d.displayID == displayID) return &d;
    return nullptr;
}

// If no display is marked as main, the first one stands in, so null means that there are no
// displays at all.
const CaptureDisplay* CaptureContent::mainDisplay() const {
    for (const CaptureDisplay& d : displays)
        if (d.isMain) return &d;
    return displays.empty() ? nullptr : &displays.front();
}

// The pointer has the same lifetime as one from display(). A window closed since the snapshot is
// still found.
const CaptureWindow* CaptureContent::window(uint32_t windowID) const {
    for (const CaptureWindow& w : windows)
        if (w.windowID == windowID) return &w;
    return nullptr;
}

}  // namespace platform::capture
