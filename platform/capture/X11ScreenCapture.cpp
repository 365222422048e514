#include "platform/capture/X11ScreenCapture.h"

#include "platform/capture/PixelRect.h"
#include "platform/capture/X11Connection.h"
#include "platform/system/ThreadName.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace platform::capture {

namespace {


// A picture being put together in source pixels: 4 bytes a pixel, B G R X. When it has the
// size of the picture handed on, it is drawn straight into that picture; otherwise into bytes
// of its own, scaled afterwards.
struct Canvas {
    int width = 0, height = 0;
    uint8_t* data = nullptr;
    uint8_t* target = nullptr;  // the picture to be handed on
    int targetWidth = 0, targetHeight = 0;
    std::vector<uint8_t> own;

    // A canvas of `w` × `h`, black when `clear` (a caller that covers all of it asks for none).
    void reset(int w, int h, bool clear = true) {
        width = w;
        height = h;
        const size_t bytes = static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)) * 4;
        if (target && w == targetWidth && h == targetHeight) {
            data = target;
        } else {
            if (own.size() != bytes) own.assign(bytes, 0);
            data = own.data();
        }
        if (clear && bytes) std::memset(data, 0, bytes);
    }
    bool isTarget() const { return data && data == target; }
    uint32_t* row(int y) { return reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * width * 4); }
};

// Picture buffers come back once every holder has let go (the engine's queue, the writer's last
// picture, the encoder): a recording allocates, and the kernel zero-fills, a few in all rather
// than one a frame.
class PictureBufferPool {
public:
    std::shared_ptr<std::vector<uint8_t>> take(size_t bytes) {
        std::unique_ptr<std::vector<uint8_t>> buffer;
        {
            std::lock_guard lock(shared_->mutex);
            while (!buffer && !shared_->free.empty()) {
                if (shared_->free.back()->size() == bytes) buffer = std::move(shared_->free.back());
                shared_->free.pop_back();  // one of another size is let go
            }
        }
        if (!buffer) buffer = std::make_unique<std::vector<uint8_t>>(bytes);
        return std::shared_ptr<std::vector<uint8_t>>(buffer.release(), [home = std::weak_ptr<Shared>(shared_)](std::vector<uint8_t>* given) {
            std::unique_ptr<std::vector<uint8_t>> back(given);
            if (const auto shared = home.lock()) {
                std::lock_guard lock(shared->mutex);
                if (shared->free.size() < kKept) shared->free.push_back(std::move(back));
            }
        });
    }

private:
    static constexpr size_t kKept = 4;
    struct Shared {
        std::mutex mutex;
        std::vector<std::unique_ptr<std::vector<uint8_t>>> free;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// What a click looks like: a ring around the pointer for a moment.
constexpr int64_t kClickRingNs = 300'000'000;
constexpr int kClickRingRadius = 18;
constexpr int kClickRingThickness = 4;
constexpr uint32_t kClickRingColour = 0xFFFFC800;  // opaque amber, as 0xAARRGGBB

// How far behind its frame grid the grabber may fall and still catch up, each late picture
// stamped with its own tick: a fifth of a second, a few frames at any rate.
constexpr int64_t kCatchUpNs = 200'000'000;

struct Click {
    int rootX = 0, rootY = 0;
    int64_t atNs = 0;
};

// Source-over of premultiplied ARGB onto the canvas.
inline void blend(uint32_t& dst, uint32_t src) {
    const uint32_t a = src >> 24;
    if (a == 0) return;
    if (a == 255) {
        dst = src;
        return;
    }
    const uint32_t inv = 255 - a;
    uint32_t out = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        out |= std::min<uint32_t>(255, s + (d * inv + 127) / 255) << shift;
    }
    dst = out;
}

}  // namespace

struct X11ScreenCapture::Impl {
    CaptureContentFilter filter;
    CaptureStreamConfiguration configuration;
    std::string displayName;

    std::unique_ptr<X11Connection> x;
    PixelRect area;  // display and region sources: what is grabbed, in root coordinates
    bool composing = false;
    bool useShm = false;
    xcb_shm_seg_t shmSeg = 0;
    uint8_t* shmData = nullptr;
    size_t shmSize = 0;
    xcb_damage_damage_t damage = 0;
    uint8_t damageEventBase = 0;
    uint8_t inputOpcode = 0;
    bool hasInput = false;
    bool hasCursorImages = false;

    Deliver deliver;
    Stopped stopped;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopRequested = false;
    bool started = false;
    PicturesInFlight inFlight;

    SwsContext* scaler = nullptr;
    Canvas canvas;
    PictureBufferPool pictures;
    std::deque<Click> clicks;
    bool ringShown = false;
    bool damaged = true;
    bool windowGone = false;
    bool watchesDisplays = false;
    bool displaysChanged = false;
    uint8_t randrEventBase = 0;
    int lastCursorX = -1, lastCursorY = -1;
    uint32_t lastCursorSerial = 0;
    // Whether a top-level window carries kCaptureExcludedProperty, asked once per window and
    // forgotten when the window is mapped, unmapped, reparented or destroyed: no extra round
    // trip per window per frame.
    xcb_atom_t excludedMark = XCB_ATOM_NONE;
    std::unordered_map<xcb_window_t, bool> markedTopLevels;

    ~Impl() { close(); }

    void close() {
        if (scaler) sws_freeContext(scaler);
        scaler = nullptr;
        releaseShm();
        x.reset();
    }

    // ---- set-up -------------------------------------------------------------------------

    void open() {
        x = X11Connection::open(displayName);
        xcb_connection_t* c = x->get();
        const bool excluding = filter.kind == CaptureContentFilter::Kind::display && !filter.excludedWindowIDs.empty();
        const bool needsComposite = filter.kind == CaptureContentFilter::Kind::window || excluding;
        bool hasComposite = false;
        if (x->hasExtension("Composite")) {
            Reply<xcb_composite_query_version_reply_t> v(
                xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
            hasComposite = v && (v->major_version > 0 || v->minor_version >= 2);  // NameWindowPixmap
        }
        if (needsComposite && !hasComposite) {
            if (excluding)
                throw CaptureError(
                    "The recording controls can't be kept out of the recording on this display server: "
                    "it has no Composite extension.");
            throw CaptureError("Recording a window needs the Composite extension, which this display server lacks.");
        }

        xcb_drawable_t damageTarget = x->root();
        if (filter.kind == CaptureContentFilter::Kind::window) {
            Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, filter.windowID), nullptr));
            if (!g || filter.windowID == 0 || filter.windowID == x->root())
                throw CaptureError("The window is no longer available.");
            xcb_composite_redirect_window(c, filter.windowID, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
            const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;  // its destruction ends the capture
            xcb_change_window_attributes(c, filter.windowID, XCB_CW_EVENT_MASK, &events);
            damageTarget = filter.windowID;
        } else {
            if (auto refusal = placeArea(x->displays())) throw CaptureError(*refusal);
            if (x->hasExtension("RANDR")) {
                // A display that is switched off or unplugged ends the capture; one that moves is followed.
                randrEventBase = xcb_get_extension_data(c, &xcb_randr_id)->first_event;
                xcb_randr_select_input(c, x->root(),
                                       XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                           XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
                watchesDisplays = true;
            }
            if (excluding) {
                composing = true;
                xcb_composite_redirect_subwindows(c, x->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
                // X11 has no window-level "not in screen captures": our own floating windows
                // carry a mark instead, and a composed picture leaves every marked window out.
                excludedMark = x->atom(kCaptureExcludedProperty);
                const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;  // keeps the mark cache fresh
                xcb_change_window_attributes(c, x->root(), XCB_CW_EVENT_MASK, &events);
            }
        }

        if (x->hasExtension("DAMAGE")) {
            Reply<xcb_damage_query_version_reply_t> v(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
            if (v) {
                damageEventBase = xcb_get_extension_data(c, &xcb_damage_id)->first_event;
                damage = xcb_generate_id(c);
                xcb_damage_create(c, damage, damageTarget, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            }
        }
        if (configuration.showsCursor && x->hasExtension("XFIXES")) {
            Reply<xcb_xfixes_query_version_reply_t> v(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
            hasCursorImages = v != nullptr;
        }
        if (configuration.showsClicks && x->hasExtension("XInputExtension")) {
            Reply<xcb_input_xi_query_version_reply_t> v(
                xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
            if (v && (v->major_version > 2 || (v->major_version == 2 && v->minor_version >= 1))) {
                inputOpcode = xcb_get_extension_data(c, &xcb_input_id)->major_opcode;
                struct {
                    xcb_input_event_mask_t head;
                    uint32_t mask;
                } select{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
                xcb_generic_error_t* refused = xcb_request_check(c, xcb_input_xi_select_events_checked(c, x->root(), 1, &select.head));
                hasInput = refused == nullptr;
                std::free(refused);
            }
        }
        useShm = x->hasExtension("MIT-SHM");
        xcb_flush(c);
        if (x->broken()) throw CaptureError("The X display closed.");
    }

    // The grabbed area of a display or region source on `displays`; the refusal when there is none.
    std::optional<std::string> placeArea(const std::vector<CaptureDisplay>& displays) {
        const CaptureDisplay* display = nullptr;
        for (const CaptureDisplay& d : displays)
            if (d.displayID == filter.displayID) display = &d;
        if (!display) return "The display is no longer available.";
        const PixelRect bounds{int(display->bounds.x), int(display->bounds.y), int(display->bounds.width),
                             int(display->bounds.height)};
        PixelRect placed = bounds;
        if (const auto& r = configuration.sourceRect) {
            if (!std::isfinite(r->x) || !std::isfinite(r->y) || !std::isfinite(r->width) || !std::isfinite(r->height) ||
                r->width < 1 || r->height < 1 || std::abs(r->x) > 1e6 || std::abs(r->y) > 1e6 || r->width > 1e6 ||
                r->height > 1e6)
                return "The region to record is not a usable rectangle.";
            const PixelRect region{bounds.x + int(std::lround(r->x)), bounds.y + int(std::lround(r->y)),
                                 int(std::lround(r->width)), int(std::lround(r->height))};
            placed = region.intersected(bounds);
            if (placed.empty()) return "The region to record lies outside its display.";
        }
        placed = placed.intersected({0, 0, x->width(), x->height()});
        if (placed.empty()) return "The display is no longer available.";
        area = placed;
        return std::nullopt;
    }

    // ---- reading pixels -----------------------------------------------------------------

    bool ensureShm(size_t bytes) {
        if (!useShm) return false;
        if (shmSize >= bytes) return true;
        releaseShm();
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0) return useShm = false;
        void* mapped = shmat(id, nullptr, 0);
        if (mapped == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return useShm = false;
        }
        xcb_connection_t* c = x->get();
        const xcb_shm_seg_t seg = xcb_generate_id(c);
        xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_checked(c, seg, static_cast<uint32_t>(id), 0));
        shmctl(id, IPC_RMID, nullptr);  // goes once both sides detach
        if (error) {
            std::free(error);
            shmdt(mapped);
            return useShm = false;  // a remote server: plain image requests
        }
        shmSeg = seg;
        shmData = static_cast<uint8_t*>(mapped);
        shmSize = bytes;
        return true;
    }

    void releaseShm() {
        if (!shmData) return;
        if (x && !x->broken()) xcb_shm_detach(x->get(), shmSeg);
        shmdt(shmData);
        shmData = nullptr;
        shmSize = 0;
    }

    // Copies `from` of `drawable` (its own coordinates) to the canvas at (dx, dy), laid `overlay`
    // over what is there; false when the drawable is gone or of a depth without 32-bit pixels.
    bool readArea(xcb_drawable_t drawable, PixelRect from, int dx, int dy, bool overlay = false) {
        xcb_connection_t* c = x->get();
        const size_t bytes = static_cast<size_t>(from.width) * static_cast<size_t>(from.height) * 4;
        const uint8_t* data = nullptr;
        Reply<xcb_shm_get_image_reply_t> shmReply;
        Reply<xcb_get_image_reply_t> plainReply;
        uint8_t depth = 0;
        if (ensureShm(bytes)) {
            shmReply.reset(xcb_shm_get_image_reply(
                c,
                xcb_shm_get_image(c, drawable, int16_t(from.x), int16_t(from.y), uint16_t(from.width), uint16_t(from.height),
                                  ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, shmSeg, 0),
                nullptr));
            if (!shmReply) return false;
            depth = shmReply->depth;
            data = shmData;
        } else {
            plainReply.reset(xcb_get_image_reply(
                c,
                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(from.x), int16_t(from.y), uint16_t(from.width),
                              uint16_t(from.height), ~0u),
                nullptr));
            if (!plainReply || size_t(xcb_get_image_data_length(plainReply.get())) < bytes) return false;
            depth = plainReply->depth;
            data = xcb_get_image_data(plainReply.get());
        }
        if (depth != 24 && depth != 32) return false;
        const PixelRect target = PixelRect{dx, dy, from.width, from.height}.intersected({0, 0, canvas.width, canvas.height});
        for (int y = target.y; y < target.y + target.height; ++y) {
            const uint8_t* src = data + (static_cast<size_t>(y - dy) * from.width + (target.x - dx)) * 4;
            if (depth == 32 && overlay) {
                // A translucent window (premultiplied ARGB) shows what lies under it.
                const auto* pixels = reinterpret_cast<const uint32_t*>(src);
                uint32_t* row = canvas.row(y) + target.x;
                for (int i = 0; i < target.width; ++i) blend(row[i], pixels[i]);
            } else {
                std::memcpy(canvas.row(y) + target.x, src, static_cast<size_t>(target.width) * 4);
            }
        }
        return true;
    }

    // The top-level window (a child of the root) that holds `window`; 0 when none.
    xcb_window_t topLevelOf(xcb_window_t window) {
        xcb_connection_t* c = x->get();
        for (int depth = 0; depth < 64 && window != XCB_NONE; ++depth) {
            Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
            if (!tree) return XCB_NONE;
            if (tree->parent == x->root() || tree->parent == XCB_NONE) return window;
            window = tree->parent;
        }
        return XCB_NONE;
    }

    // Whether the top-level `window` (a window manager's frame or a client) holds a window that
    // carries the capture-excluded mark; looked for a few levels down, as frames nest clients.
    bool isMarkedTopLevel(xcb_window_t window) {
        if (excludedMark == XCB_ATOM_NONE) return false;
        if (auto known = markedTopLevels.find(window); known != markedTopLevels.end()) return known->second;
        xcb_connection_t* c = x->get();
        bool marked = false;
        std::vector<xcb_window_t> level{window};
        for (int depth = 0; depth < 4 && !marked && !level.empty(); ++depth) {
            std::vector<xcb_window_t> next;
            for (xcb_window_t w : level) {
                if (!x->property32(w, excludedMark, XCB_ATOM_CARDINAL, 1).empty()) {
                    marked = true;
                    break;
                }
                if (depth == 3) continue;
                Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
                if (!tree) continue;
                const xcb_window_t* children = xcb_query_tree_children(tree.get());
                const int count = xcb_query_tree_children_length(tree.get());
                for (int i = 0; i < count && next.size() < 64; ++i) next.push_back(children[i]);
            }
            level = std::move(next);
        }
        if (markedTopLevels.size() > 4096) markedTopLevels.clear();
        markedTopLevels[window] = marked;
        return marked;
    }

    // The display picture without the excluded windows: the root's background, then every
    // viewable top-level window's own pixmap, bottom to top. Only what shows is read: a part that
    // an opaque window above covers is neither fetched nor copied (a full-screen window above the
    // others costs one read, as a plain grab does).
    void compose() {
        xcb_connection_t* c = x->get();
        canvas.reset(area.width, area.height, false);  // every pixel is drawn below
        std::vector<xcb_window_t> excluded;
        for (uint32_t id : filter.excludedWindowIDs)
            if (xcb_window_t top = topLevelOf(id)) excluded.push_back(top);

        struct Shown {
            xcb_window_t window;
            PixelRect outer;                 // root coordinates, border included
            std::vector<PixelRect> visible;  // root coordinates
            bool translucent;
        };
        std::vector<Shown> shown;
        if (Reply<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(c, xcb_query_tree(c, x->root()), nullptr)}) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            const int count = xcb_query_tree_children_length(tree.get());
            for (int i = 0; i < count; ++i) {
                const xcb_window_t child = children[i];
                if (std::find(excluded.begin(), excluded.end(), child) != excluded.end()) continue;
                auto attributesCookie = xcb_get_window_attributes(c, child);
                auto geometryCookie = xcb_get_geometry(c, child);
                Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
                Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, geometryCookie, nullptr));
                if (!attributes || !g || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
                    attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
                    continue;
                if (isMarkedTopLevel(child)) continue;
                const PixelRect outer{g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width};
                const PixelRect seen = outer.intersected(area);
                if (seen.empty()) continue;
                shown.push_back({child, outer, {seen}, g->depth == 32});
            }
        }
        // From the top down, each opaque window hides what lies under it.
        std::vector<PixelRect> background{area};
        for (auto above = shown.rbegin(); above != shown.rend(); ++above) {
            if (above->translucent) continue;
            const PixelRect cover = above->outer.intersected(area);
            for (auto below = std::next(above); below != shown.rend(); ++below) subtractRect(below->visible, cover);
            subtractRect(background, cover);
        }

        const std::vector<uint32_t> wallpaper =
            background.empty() ? std::vector<uint32_t>{}
                               : x->property32(x->root(), x->atom("_XROOTPMAP_ID", true), XCB_ATOM_PIXMAP, 1);
        for (const PixelRect& r : background)
            if (wallpaper.empty() || !readArea(wallpaper.front(), r, r.x - area.x, r.y - area.y)) clearRect(r);
        for (const Shown& s : shown) {
            if (s.visible.empty()) continue;
            const xcb_pixmap_t pixmap = xcb_generate_id(c);
            xcb_generic_error_t* error = xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, s.window, pixmap));
            if (error) {
                std::free(error);  // unmapped meanwhile
                for (const PixelRect& r : s.visible) clearRect(r);
                continue;
            }
            for (const PixelRect& r : s.visible)
                if (!readArea(pixmap, {r.x - s.outer.x, r.y - s.outer.y, r.width, r.height}, r.x - area.x, r.y - area.y,
                              true))
                    clearRect(r);
            xcb_free_pixmap(c, pixmap);
        }
    }

    // Black over `r` (root coordinates) of the composed canvas.
    void clearRect(const PixelRect& r) {
        const PixelRect inside = PixelRect{r.x - area.x, r.y - area.y, r.width, r.height}.intersected(
            {0, 0, canvas.width, canvas.height});
        for (int y = inside.y; y < inside.y + inside.height; ++y)
            std::memset(canvas.row(y) + inside.x, 0, static_cast<size_t>(inside.width) * 4);
    }

    // The window's own contents (its redirected pixmap, so covered parts too); false when the
    // window is gone. `origin` gets the window's position in root coordinates.
    bool grabWindow(int& originX, int& originY) {
        xcb_connection_t* c = x->get();
        auto geometryCookie = xcb_get_geometry(c, filter.windowID);
        auto originCookie = xcb_translate_coordinates(c, filter.windowID, x->root(), 0, 0);
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, geometryCookie, nullptr));
        Reply<xcb_translate_coordinates_reply_t> o(xcb_translate_coordinates_reply(c, originCookie, nullptr));
        if (!g || !o) return false;
        originX = o->dst_x;
        originY = o->dst_y;
        canvas.reset(g->width, g->height);
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_generic_error_t* error = xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, filter.windowID, pixmap));
        if (error) {
            std::free(error);  // unmapped (minimised): a black picture until it returns
            return true;
        }
        readArea(pixmap, {g->border_width, g->border_width, g->width, g->height}, 0, 0);
        xcb_free_pixmap(c, pixmap);
        return true;
    }

    // ---- pointer and clicks -------------------------------------------------------------

    void drawCursor(const xcb_xfixes_get_cursor_image_reply_t& cursor, int originX, int originY) {
        const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(&cursor);
        const int left = cursor.x - cursor.xhot - originX, top = cursor.y - cursor.yhot - originY;
        for (int cy = 0; cy < cursor.height; ++cy) {
            const int y = top + cy;
            if (y < 0 || y >= canvas.height) continue;
            uint32_t* row = canvas.row(y);
            for (int cx = 0; cx < cursor.width; ++cx) {
                const int px = left + cx;
                if (px >= 0 && px < canvas.width) blend(row[px], pixels[cy * cursor.width + cx]);
            }
        }
    }

    void drawRing(int centreX, int centreY) {
        const int outer = kClickRingRadius, inner = kClickRingRadius - kClickRingThickness;
        for (int dy = -outer; dy <= outer; ++dy) {
            const int y = centreY + dy;
            if (y < 0 || y >= canvas.height) continue;
            uint32_t* row = canvas.row(y);
            for (int dx = -outer; dx <= outer; ++dx) {
                const int d2 = dx * dx + dy * dy, px = centreX + dx;
                if (d2 <= outer * outer && d2 > inner * inner && px >= 0 && px < canvas.width) row[px] = kClickRingColour;
            }
        }
    }

    void pumpEvents() {
        xcb_connection_t* c = x->get();
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const uint8_t type = event->response_type & 0x7F;
            if (damage && type == damageEventBase + XCB_DAMAGE_NOTIFY) {
                damaged = true;
            } else if (watchesDisplays && (type == randrEventBase + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                           type == randrEventBase + XCB_RANDR_NOTIFY)) {
                displaysChanged = true;
            } else if (type == XCB_DESTROY_NOTIFY) {
                const xcb_window_t gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
                windowGone = windowGone || gone == filter.windowID;
                markedTopLevels.erase(gone);
            } else if (type == XCB_MAP_NOTIFY) {
                markedTopLevels.erase(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window);
            } else if (type == XCB_UNMAP_NOTIFY) {
                markedTopLevels.erase(reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window);
            } else if (type == XCB_REPARENT_NOTIFY) {
                const auto* moved = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
                markedTopLevels.erase(moved->window);
                markedTopLevels.erase(moved->parent);
            } else if (hasInput && type == XCB_GE_GENERIC) {
                const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
                if (generic->extension == inputOpcode && generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
                    const auto* press = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
                    if (press->detail < 4 || press->detail > 7) {  // not a wheel step
                        Reply<xcb_query_pointer_reply_t> p(xcb_query_pointer_reply(c, xcb_query_pointer(c, x->root()), nullptr));
                        if (p) clicks.push_back({p->root_x, p->root_y, hostTimeNs()});
                        if (clicks.size() > 32) clicks.pop_front();
                    }
                }
            }
            std::free(event);
        }
    }

    // ---- the loop -----------------------------------------------------------------------

    // The canvas, when it is not the picture itself, scaled into the picture.
    void scaleInto(uint8_t* out) {
        const int outW = configuration.width, outH = configuration.height;
        const size_t bytes = static_cast<size_t>(outW) * outH * 4;
        if (canvas.isTarget()) return;
        if (canvas.width <= 0 || canvas.height <= 0) {
            std::memset(out, 0, bytes);
            return;
        }
        scaler = sws_getCachedContext(scaler, canvas.width, canvas.height, AV_PIX_FMT_BGR0, outW, outH, AV_PIX_FMT_BGRA,
                                      SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) {
            std::memset(out, 0, bytes);
            return;
        }
        const uint8_t* srcPlanes[4] = {canvas.data, nullptr, nullptr, nullptr};
        const int srcStrides[4] = {canvas.width * 4, 0, 0, 0};
        uint8_t* dstPlanes[4] = {out, nullptr, nullptr, nullptr};
        const int dstStrides[4] = {outW * 4, 0, 0, 0};
        sws_scale(scaler, srcPlanes, srcStrides, 0, canvas.height, dstPlanes, dstStrides);
    }

    // One tick of the frame grid, its samples stamped `dueNs` (host clock): a picture, an idle
    // sample, or (a returned text) the reason the source ended.
    std::optional<std::string> tick(int64_t dueNs) {
        pumpEvents();
        if (x->broken()) return "The X display closed.";
        if (windowGone) return "The window is no longer available.";
        if (displaysChanged) {
            displaysChanged = false;
            if (auto gone = placeArea(x->displays())) return gone;
            damaged = true;
        }
        if (inFlight.full(configuration.queueDepth)) return std::nullopt;  // the consumer is behind
        const int64_t now = hostTimeNs();
        xcb_connection_t* c = x->get();

        Reply<xcb_xfixes_get_cursor_image_reply_t> cursor;
        if (hasCursorImages) cursor.reset(xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
        bool changed = damaged;
        if (cursor && (cursor->x != lastCursorX || cursor->y != lastCursorY || cursor->cursor_serial != lastCursorSerial)) {
            changed = true;
            lastCursorX = cursor->x;
            lastCursorY = cursor->y;
            lastCursorSerial = cursor->cursor_serial;
        }
        while (!clicks.empty() && now - clicks.front().atNs >= kClickRingNs) clicks.pop_front();
        if (!clicks.empty() || ringShown) changed = true;  // a ring grows in or has to go

        if (!changed) {
            deliver(idlePictureSample(dueNs), nullptr);
            return std::nullopt;
        }
        if (damaged && damage) xcb_damage_subtract(c, damage, XCB_NONE, XCB_NONE);
        damaged = false;

        // The picture to hand on, drawn into directly when the source has its size.
        auto bytes = pictures.take(static_cast<size_t>(configuration.width) * configuration.height * 4);
        canvas.target = bytes->data();
        canvas.targetWidth = configuration.width;
        canvas.targetHeight = configuration.height;
        int originX = area.x, originY = area.y;
        if (filter.kind == CaptureContentFilter::Kind::window) {
            if (!grabWindow(originX, originY)) return x->broken() ? "The X display closed." : "The window is no longer available.";
        } else if (composing) {
            compose();
        } else {
            canvas.reset(area.width, area.height, false);  // the grab covers all of it
            if (!readArea(x->root(), area, 0, 0)) {
                if (x->broken()) return "The X display closed.";
                canvas.reset(area.width, area.height);
            }
        }
        if (cursor) drawCursor(*cursor, originX, originY);
        for (const Click& click : clicks) drawRing(click.rootX - originX, click.rootY - originY);
        ringShown = !clicks.empty();

        scaleInto(bytes->data());
        canvas.target = nullptr;
        deliver(completePictureSample(dueNs, configuration.width, configuration.height, std::move(bytes)),
                inFlight.token());
        return std::nullopt;
    }

    void run() {
        platform::nameCurrentThread("Tavlen.X11Capture");
        const auto interval = std::chrono::nanoseconds(1'000'000'000 / configuration.frameRate);
        // The grid's times on the samples' host clock.
        const auto gridStart = std::chrono::steady_clock::now();
        const int64_t hostStart = hostTimeNs();
        auto due = gridStart;
        for (;;) {
            {
                std::unique_lock lock(mutex);
                if (wake.wait_until(lock, due, [this] { return stopRequested; })) return;
            }
            // Each picture carries the time of its tick, so the frames keep their grid when this
            // thread wakes late on a busy machine (as at the start, while the encoder and the sound
            // sources warm up): late ticks follow at once until the grid is caught up. A thread
            // further behind than kCatchUpNs starts the grid again from now; that stall shows.
            const int64_t dueNs = hostStart + std::chrono::duration_cast<std::chrono::nanoseconds>(due - gridStart).count();
            if (auto ended = tick(dueNs)) {
                std::unique_lock lock(mutex);
                if (stopRequested) return;
                lock.unlock();
                stopped(*ended);
                return;
            }
            due += interval;
            if (const auto now = std::chrono::steady_clock::now(); now - due > std::chrono::nanoseconds(kCatchUpNs))
                due = now;
        }
    }
};

X11ScreenCapture::X11ScreenCapture(CaptureContentFilter filter, CaptureStreamConfiguration configuration, std::string displayName)
    : impl_(std::make_unique<Impl>()) {
    const auto& cfg = configuration;
    if (cfg.width < 2 || cfg.height < 2 || cfg.width > 16384 || cfg.height > 16384)
        throw CaptureError("The capture size " + std::to_string(cfg.width) + "×" + std::to_string(cfg.height) +
                           " is out of range.");
    if (cfg.frameRate < 1 || cfg.frameRate > 240)
        throw CaptureError("The frame rate " + std::to_string(cfg.frameRate) + " is out of range.");
    if (cfg.queueDepth < 1 || cfg.queueDepth > 64)
        throw CaptureError("The queue depth " + std::to_string(cfg.queueDepth) + " is out of range.");
    if (filter.excludedWindowIDs.size() > 256) throw CaptureError("Too many windows to leave out of the recording.");
    impl_->filter = std::move(filter);
    impl_->configuration = std::move(configuration);
    impl_->displayName = std::move(displayName);
}

X11ScreenCapture::~X11ScreenCapture() {
    stop();
    if (impl_->thread.joinable()) impl_->thread.join();  // a stop asked for on the capture's own thread
    impl_->close();
}

void X11ScreenCapture::start(Deliver deliver, Stopped stopped) {
    if (impl_->started) throw CaptureError("The screen capture has already run.");
    impl_->started = true;
    impl_->open();
    impl_->deliver = std::move(deliver);
    impl_->stopped = std::move(stopped);
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

void X11ScreenCapture::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopRequested = true;
    }
    impl_->wake.notify_all();
    if (impl_->thread.joinable() && impl_->thread.get_id() != std::this_thread::get_id()) {
        impl_->thread.join();
        impl_->close();  // the server drops our redirections with the connection
    }
}

}  // namespace platform::capture
