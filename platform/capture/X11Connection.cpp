/*
 * Opens a connection to an X server and answers questions about it: atoms, window properties,
 * extensions and displays. Requests go out through XCB and their replies are awaited here; a
 * missing reply becomes an empty result rather than an exception, while failing to connect throws
 * CaptureError. The display list tries RandR monitors, then RandR outputs, then the whole screen,
 * so it has at least one entry and at least one marked as main.
 */
#include "platform/capture/X11Connection.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform::capture {

// The limit counts bytes and excludes the added ellipsis. With a limit of 4, "abcé" has 5 bytes
// and byte 4 is the second half of é, so the cut moves back to 3 and gives "abc…".
std::string elided(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole characters
    return text.substr(0, cut) + "…";
}

// An explicit request wins over the variable. The environment values come in as arguments, either
// of which may be null; the Wayland one only chooses which error is thrown.
std::string x11DisplayName(const std::string& requested, const char* displayVariable, const char* waylandVariable) {
    std::string name = !requested.empty() ? requested : (displayVariable ? displayVariable : "");
    if (name.empty()) {
        if (waylandVariable && *waylandVariable)
            throw CaptureError(
                "Screen recording needs an X11 session. This is a Wayland session without an X display, "
                "where only XWayland windows could be recorded.");
        throw CaptureError("No X display: DISPLAY is not set.");
    }
    if (name.size() > 255) throw CaptureError("No X display named \"" + elided(name) + "\".");
    return name;
}

std::unique_ptr<X11Connection> X11Connection::open(const std::string& displayName) {
    const std::string name = x11DisplayName(displayName, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(name.c_str(), &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        // XCB reports a failed connection through an error state on an object that must still be
        // released.
        if (connection) xcb_disconnect(connection);
        throw CaptureError("No X display: could not connect to \"" + elided(name) + "\".");
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // xcb_connect fills in the screen number from the name: ":0.1" gives 1, so one step is taken.
    // The iterator runs out when the server has fewer screens.
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(connection);
        throw CaptureError("No X display: \"" + elided(name) + "\" has no such screen.");
    }
    return std::unique_ptr<X11Connection>(new X11Connection(connection, it.data, name));
}

X11Connection::~X11Connection() { xcb_disconnect(connection_); }

// Waits for one round trip. The result is XCB_ATOM_NONE when the request fails, or when
// onlyIfExists is set and the server has no such atom; the property readers accept that value and
// return nothing.
xcb_atom_t X11Connection::atom(const char* name, bool onlyIfExists) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, onlyIfExists, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::optional<std::string> X11Connection::property8(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                                    uint32_t maxBytes) {
    if (property == XCB_ATOM_NONE) return std::nullopt;
    // The length is asked in units of 4 bytes, rounded up: for maxBytes 10 it is 3 units, so up to
    // 12 bytes may arrive and the cut below is still needed.
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, type, 0, (maxBytes + 3) / 4), nullptr));
    // The server answers for a property that does not exist with type None, which is told apart
    // here from one that exists but is empty.
    if (!reply || reply->format != 8 || reply->type == XCB_ATOM_NONE) return std::nullopt;
    const int length = xcb_get_property_value_length(reply.get());
    std::string value(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      static_cast<size_t>(std::max(0, length)));
    if (value.size() > maxBytes) {
        size_t cut = maxBytes;  // whole UTF-8 characters only
        while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
        value.resize(cut);
    }
    return value;
}

std::vector<uint32_t> X11Connection::property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                                uint32_t maxItems) {
    std::vector<uint32_t> values;
    if (property == XCB_ATOM_NONE) return values;
    // Here the length unit is already one 32-bit item, so maxItems goes in unchanged.
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, property, type, 0, maxItems), nullptr));
    if (!reply || reply->format != 32) return values;
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes: 12 bytes are 3 items. A missing property, a wrong format and
    // an empty value all give an empty vector.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    values.assign(data, data + std::min<int>(count, static_cast<int>(maxItems)));
    return values;
}

bool X11Connection::hasExtension(const char* name) {
    Reply<xcb_query_extension_reply_t> reply(xcb_query_extension_reply(
        connection_, xcb_query_extension(connection_, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply && reply->present;
}

namespace {

// Enough for any desk; a server that answers more is not believed past it.
constexpr int kMostDisplays = 64;

// RandR 1.5 monitors, as `xrandr --listmonitors` shows them: a monitor the user defined over
// several outputs (a tiled screen) is one display, and a part of the screen the user named a
// monitor is one too. Each is known by its name's atom, which the server keeps unique among
// monitors. Only the part on the screen counts; a monitor wholly off it is left out.
std::vector<CaptureDisplay> monitorDisplays(xcb_connection_t* c, xcb_window_t root, int screenWidth, int screenHeight) {
    std::vector<CaptureDisplay> found;
    // The final 1 asks for active monitors only.
    Reply<xcb_randr_get_monitors_reply_t> reply(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
    if (!reply) return found;
    // Name requests are all sent before the first reply is awaited, which saves a round trip per
    // monitor. Both vectors grow together, so names[i] belongs to found[i].
    std::vector<xcb_get_atom_name_cookie_t> names;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem && int(found.size()) < kMostDisplays;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t& m = *it.data;
        const int left = std::max<int>(m.x, 0), top = std::max<int>(m.y, 0);
        // Clips to the screen: a monitor at x = -100 and 1920 wide on a 1600 wide screen gets left
        // 0 and right min(1820, 1600), so it is 1600 wide. The sum is made in int because the
        // fields are 16 bits wide.
        const int right = std::min<int>(int(m.x) + m.width, screenWidth), bottom = std::min<int>(int(m.y) + m.height, screenHeight);
        if (right <= left || bottom <= top || m.name == XCB_ATOM_NONE) continue;
        CaptureDisplay display;
        display.displayID = m.name;
        display.bounds = {double(left), double(top), double(right - left), double(bottom - top)};
        display.pixelWidth = right - left;
        display.pixelHeight = bottom - top;
        display.isMain = m.primary != 0;
        found.push_back(std::move(display));
        names.push_back(xcb_get_atom_name(c, m.name));
    }
    for (size_t i = 0; i < found.size(); ++i) {
        Reply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(c, names[i], nullptr));
        // The name is cut to 255 bytes; without a reply the display stays in the list and its name
        // is left unset.
        if (name)
            found[i].name.assign(xcb_get_atom_name_name(name.get()),
                                 static_cast<size_t>(std::min(xcb_get_atom_name_name_length(name.get()), 255)));
    }
    return found;
}

// The connected RandR outputs with a CRTC, for a server older than RandR 1.5.
std::vector<CaptureDisplay> outputDisplays(xcb_connection_t* c, xcb_window_t root) {
    std::vector<CaptureDisplay> found;
    Reply<xcb_randr_get_screen_resources_current_reply_t> resources(
        xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, root), nullptr));
    if (!resources) return found;
    // May come back null; then no output is marked as main here and displays() picks one.
    Reply<xcb_randr_get_output_primary_reply_t> primary(
        xcb_randr_get_output_primary_reply(c, xcb_randr_get_output_primary(c, root), nullptr));
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    for (int i = 0; i < count && int(found.size()) < kMostDisplays; ++i) {
        Reply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
            c, xcb_randr_get_output_info(c, outputs[i], resources->config_timestamp), nullptr));
        // An output that is connected but switched off has no CRTC, so it has no place on the
        // screen to capture.
        if (!info || info->connection != XCB_RANDR_CONNECTION_CONNECTED || info->crtc == XCB_NONE) continue;
        Reply<xcb_randr_get_crtc_info_reply_t> crtc(xcb_randr_get_crtc_info_reply(
            c, xcb_randr_get_crtc_info(c, info->crtc, resources->config_timestamp), nullptr));
        if (!crtc || crtc->width == 0 || crtc->height == 0) continue;
        CaptureDisplay display;
        // The ID is the output's here, a name atom for monitors and the root window for the whole
        // screen, so IDs from different paths must not be compared.
        display.displayID = outputs[i];
        display.name.assign(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                            static_cast<size_t>(xcb_randr_get_output_info_name_length(info.get())));
        display.bounds = {double(crtc->x), double(crtc->y), double(crtc->width), double(crtc->height)};
        display.pixelWidth = crtc->width;
        display.pixelHeight = crtc->height;
        display.isMain = primary && primary->output == outputs[i];
        found.push_back(std::move(display));
    }
    return found;
}

}  // namespace

// The argument caps the RandR version asked for, at 1.5 at most; passing 3 asks for no more than
// 1.3, which leads to the path through the outputs.
std::vector<CaptureDisplay> X11Connection::displays(unsigned randrMinor) {
    std::vector<CaptureDisplay> found;
    if (hasExtension("RANDR")) {
        Reply<xcb_randr_query_version_reply_t> version(
            xcb_randr_query_version_reply(connection_, xcb_randr_query_version(connection_, 1, std::min(randrMinor, 5u)), nullptr));
        // A null version reply fails each test. Version 1.4 fails at(5) and passes at(3), so the
        // outputs are used; below 1.3 neither runs, as the calls for current resources and the
        // primary output came with 1.3.
        const auto at = [&](unsigned minor) {
            return version && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= minor));
        };
        if (at(5))
            found = monitorDisplays(connection_, root(), width(), height());
        else if (at(3))
            found = outputDisplays(connection_, root());
    }
    // Also reached when a RandR query failed or left no usable display, so the list is not empty
    // below and front() is valid.
    if (found.empty()) {
        // A server without RandR monitors or outputs still has its one screen.
        CaptureDisplay whole;
        whole.displayID = root();
        whole.name = "screen";
        whole.bounds = {0, 0, double(width()), double(height())};
        whole.pixelWidth = width();
        whole.pixelHeight = height();
        found.push_back(whole);
    }
    bool anyMain = false;
    for (const CaptureDisplay& d : found) anyMain = anyMain || d.isMain;
    if (!anyMain) {
        // With no primary set, the display at the origin becomes main, or the first in the list if
        // none starts there. The coordinates come from integers, so the exact comparison holds.
        CaptureDisplay* main = &found.front();
        for (CaptureDisplay& d : found)
            if (d.bounds.x == 0 && d.bounds.y == 0) {
                main = &d;
                break;
            }
        main->isMain = true;
    }
    return found;
}

}  // namespace platform::capture
