#pragma once
// One connection to the X server with the few helpers the capture code shares: atoms, text and
// number properties, and the displays of the screen. Only the capture's own sources include it.
#include "platform/capture/CaptureContent.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::capture {

// A reply of xcb, which the caller frees with free().
template <typename T>
struct FreeReply {
    void operator()(T* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply<T>>;

class X11Connection {
public:
    // Opens `displayName` (empty: $DISPLAY); throws CaptureError.
    static std::unique_ptr<X11Connection> open(const std::string& displayName);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* get() const { return connection_; }
    xcb_window_t root() const { return screen_->root; }
    int width() const { return screen_->width_in_pixels; }
    int height() const { return screen_->height_in_pixels; }
    uint8_t rootDepth() const { return screen_->root_depth; }
    bool broken() const { return xcb_connection_has_error(connection_) != 0; }
    const std::string& name() const { return name_; }

    xcb_atom_t atom(const char* name, bool onlyIfExists = false);
    // A property's bytes, at most `maxBytes`; none when unset or of another format.
    std::optional<std::string> property8(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint32_t maxBytes = 4096);
    std::vector<uint32_t> property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint32_t maxItems = 4096);
    // Whether the server offers the extension (by its protocol name).
    bool hasExtension(const char* name);

    // The RandR monitors as `xrandr --listmonitors` shows them (a server before RandR 1.5: the
    // connected outputs with a mode); the whole screen as one display when RandR reports none.
    // `randrMinor` is the newest RandR 1.x this client speaks: the server answers the older of
    // its own and that one, so a smaller number reads the displays as an older server gives them.
    std::vector<CaptureDisplay> displays(unsigned randrMinor = 5);

private:
    X11Connection(xcb_connection_t* connection, xcb_screen_t* screen, std::string name)
        : connection_(connection), screen_(screen), name_(std::move(name)) {}
    xcb_connection_t* connection_;
    xcb_screen_t* screen_;
    std::string name_;
};

// `text` cut to `limit` bytes with an ellipsis, for quoting outside text in refusals.
std::string elided(const std::string& text, size_t limit = 60);

}  // namespace platform::capture
