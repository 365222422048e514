#include "Tavlen/editor/recording/RecorderX11Window.h"

#include "platform/capture/CaptureStream.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace tavlen::recorderx11 {

namespace {

struct RecorderReplyFree {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using RecorderReply = std::unique_ptr<T, RecorderReplyFree>;

// Qt's own connection: requests on it are ordered with Qt's map and property requests.
xcb_connection_t* recorderConnection() {
    if (!isActive()) return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t nativeWindow(QWindow* window) { return window ? static_cast<xcb_window_t>(window->winId()) : 0; }

xcb_atom_t recorderAtom(xcb_connection_t* c, const char* name) {
    RecorderReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_window_t rootOf(xcb_connection_t* c, xcb_window_t window) {
    RecorderReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (g) return g->root;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return screen ? screen->root : 0;
}

}  // namespace

bool isActive() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

void markCaptureExcluded(QWindow* window) {
    xcb_connection_t* c = recorderConnection();
    const xcb_window_t id = nativeWindow(window);
    if (!c || !id) return;
    const uint32_t one = 1;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, recorderAtom(c, platform::capture::kCaptureExcludedProperty),
                        XCB_ATOM_CARDINAL, 32, 1, &one);
    xcb_flush(c);
}

void addStickyStateBeforeMap(QWindow* window) {
    xcb_connection_t* c = recorderConnection();
    const xcb_window_t id = nativeWindow(window);
    if (!c || !id) return;
    const xcb_atom_t state = recorderAtom(c, "_NET_WM_STATE"), sticky = recorderAtom(c, "_NET_WM_STATE_STICKY");
    // Appended, so the states Qt sets itself (above) stay; the window manager reads the list
    // when it maps the window.
    RecorderReply<xcb_get_property_reply_t> current(
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 64), nullptr));
    if (current && current->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(current.get()));
        const int count = xcb_get_property_value_length(current.get()) / 4;
        for (int i = 0; i < count; ++i)
            if (atoms[i] == sticky) return;
    }
    xcb_change_property(c, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1, &sticky);
    // Some window managers (openbox) know "every desktop" only as desktop 0xFFFFFFFF.
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, recorderAtom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    xcb_flush(c);
}

void requestStickyState(QWindow* window) {
    xcb_connection_t* c = recorderConnection();
    const xcb_window_t id = nativeWindow(window);
    if (!c || !id) return;
    // Qt makes a parentless tool window transient for the application's group leader, and
    // openbox keeps a transient on its group's desktop, refusing "sticky": the panel floats on
    // its own, so it is no one's transient.
    xcb_delete_property(c, id, XCB_ATOM_WM_TRANSIENT_FOR);
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = recorderAtom(c, "_NET_WM_STATE");
    message.data.data32[0] = 1;  // _NET_WM_STATE_ADD
    message.data.data32[1] = recorderAtom(c, "_NET_WM_STATE_STICKY");
    message.data.data32[3] = 1;  // from a normal application
    const xcb_window_t root = rootOf(c, id);
    const uint32_t toManager = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_send_event(c, 0, root, toManager, reinterpret_cast<const char*>(&message));
    // The same wish as a desktop: every desktop.
    message.type = recorderAtom(c, "_NET_WM_DESKTOP");
    message.data.data32[0] = 0xFFFFFFFF;
    message.data.data32[1] = 1;  // from a normal application
    message.data.data32[3] = 0;
    xcb_send_event(c, 0, root, toManager, reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

void clearInputShape(QWindow* window) {
    xcb_connection_t* c = recorderConnection();
    const xcb_window_t id = nativeWindow(window);
    if (!c || !id) return;
    // Region requests need XFixes 2; asking for the version is what enables them for a client.
    RecorderReply<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    if (!version || version->major_version < 2) return;
    const xcb_xfixes_region_t empty = xcb_generate_id(c);
    xcb_xfixes_create_region(c, empty, 0, nullptr);
    xcb_xfixes_set_window_shape_region(c, id, XCB_SHAPE_SK_INPUT, 0, 0, empty);
    xcb_xfixes_destroy_region(c, empty);
    xcb_flush(c);
}

void setBoundingShape(QWindow* window, const std::vector<QRect>& rectangles) {
    xcb_connection_t* c = recorderConnection();
    const xcb_window_t id = nativeWindow(window);
    if (!c || !id) return;
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    if (!shape || !shape->present) return;
    if (rectangles.empty()) {
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_NONE);
    } else {
        std::vector<xcb_rectangle_t> parts;
        for (const QRect& r : rectangles)
            if (!r.isEmpty())
                parts.push_back({static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()), static_cast<uint16_t>(r.width()),
                                 static_cast<uint16_t>(r.height())});
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                             static_cast<uint32_t>(parts.size()), parts.data());
    }
    xcb_flush(c);
}

bool compositorRunning() {
    xcb_connection_t* c = recorderConnection();
    if (!c) return false;
    // Qt shows every window on X screen 0 (one root spanning the outputs).
    const xcb_atom_t selection = recorderAtom(c, "_NET_WM_CM_S0");
    RecorderReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return owner && owner->owner != XCB_NONE;
}

}  // namespace tavlen::recorderx11
