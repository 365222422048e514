/*
 * Checks what CaptureContent::current() reports about displays and windows against a live X
 * server, plus the rules by which x11DisplayName picks a server. The fixture cases share one
 * desktop and its xterm, held in static members of the base class. A case that needs a window it
 * can change opens its own, polls fresh snapshots until it is listed, has a tool or a raw X
 * request alter it, and polls again until the change shows. Such a case ends with unmanage, so the
 * next one meets a settled desktop. The last test needs no server, because it passes the values in
 * as arguments.
 */
#include "platform/capture/CaptureContent.h"

#include "platform/capture/tests/CaptureDesktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace platform::capture::testing {

// Adds nothing to the base. The type gives these cases a suite of their own, so SetUpTestSuite
// starts the desktop once for them and not once per case.
class CaptureContentOnXvfb : public CaptureDesktopTest {};

TEST_F(CaptureContentOnXvfb, ListsTheDisplayAtTheServersSize) {
    const CaptureContent content = CaptureContent::current();
    ASSERT_EQ(content.displays.size(), 1u);
    const CaptureDisplay& d = content.displays.front();
    EXPECT_NE(d.displayID, 0u);
    EXPECT_FALSE(d.name.empty());
    EXPECT_EQ(d.bounds, (CaptureRect{0, 0, 1280, 800}));
    EXPECT_EQ(d.pixelWidth, 1280);
    EXPECT_EQ(d.pixelHeight, 800);
    EXPECT_TRUE(d.isMain);
    // Compares addresses, not values: the lookups have to return pointers into content.displays,
    // so a result is usable only while its snapshot lives.
    EXPECT_EQ(content.mainDisplay(), &d);
    EXPECT_EQ(content.display(d.displayID), &d);
    // One display is listed, so the next ID belongs to none, and an unknown ID must give null.
    EXPECT_EQ(content.display(d.displayID + 1), nullptr);
}

// xwininfo judges where the window is and how big.
TEST_F(CaptureContentOnXvfb, ListsTheXtermWithItsTitleProcessAndPlace) {
    ORVIK_REQUIRE_TOOL("xwininfo");
    const CaptureContent content = CaptureContent::current();
    const CaptureWindow* xterm = content.window(xterm_.windowID);
    ASSERT_NE(xterm, nullptr);
    EXPECT_EQ(xterm->title, kXtermTitle);
    // Compared with the ID that spawn returned when the fixture started the xterm, a source
    // independent of the window list.
    EXPECT_EQ(xterm->processID, xtermPid_);
    EXPECT_EQ(xterm->applicationName, "XTerm");
    EXPECT_TRUE(xterm->isOnScreen);
    EXPECT_FALSE(xterm->isMinimised);

    const std::string info = session_->run("xwininfo", {"-id", std::to_string(xterm->windowID)});
    // Reads the number after "name:" in xwininfo's text. strtod skips the blanks and stops at the
    // first character that is no number, so "Width: 484" gives 484. A missing field gives -1,
    // which no width or height can equal, so the comparison fails and prints the whole text.
    const auto field = [&](const std::string& name) {
        const size_t at = info.find(name + ":");
        return at == std::string::npos ? -1.0 : std::strtod(info.c_str() + at + name.size() + 1, nullptr);
    };
    EXPECT_EQ(xterm->frame.x, field("Absolute upper-left X")) << info;
    EXPECT_EQ(xterm->frame.y, field("Absolute upper-left Y")) << info;
    EXPECT_EQ(xterm->frame.width, field("Width")) << info;
    EXPECT_EQ(xterm->frame.height, field("Height")) << info;
}

TEST_F(CaptureContentOnXvfb, LeavesThisProcesssWindowsOutWhenAsked) {
    // Held in an optional so that unmanage can destroy the window before the test ends and then
    // wait for it to leave the list.
    std::optional<ColourWindow> own;
    own.emplace(1000, 600, 100, 60, kBlue, false, "orvik own window");
    ASSERT_TRUE(eventually([&] { return CaptureContent::current().window(own->id()) != nullptr; }));
    const CaptureWindow* listed = nullptr;
    // Kept in a named local because listed points into it and is read several lines further on.
    const CaptureContent all = CaptureContent::current();
    listed = all.window(own->id());
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->title, "orvik own window");
    EXPECT_EQ(listed->processID, ::getpid());

    const CaptureContent others = CaptureContent::current(true);
    EXPECT_EQ(others.window(own->id()), nullptr);
    // The xterm belongs to another process and must stay, which shows the flag filters by owner
    // and does not simply empty the list.
    EXPECT_NE(others.window(xterm_.windowID), nullptr);
    unmanage(own);
}

// The mark by which the recorder's own floating windows stay out of captures, as xprop sets it.
TEST_F(CaptureContentOnXvfb, ReadsTheCaptureExclusionMark) {
    ORVIK_REQUIRE_TOOL("xprop");
    std::optional<ColourWindow> own;
    own.emplace(900, 500, 120, 90, kBlue, false, "orvik marked window");
    const std::string id = std::to_string(own->id());
    ASSERT_TRUE(eventually([&] { return CaptureContent::current().window(own->id()) != nullptr; }));
    // The snapshot is a temporary here; it lives to the end of the full expression, long enough to
    // read one flag through the pointer.
    EXPECT_FALSE(CaptureContent::current().window(own->id())->isCaptureExcluded);
    // Any value but zero marks the window, hence the 7. The expected flag flips at every step
    // (false before the loop, then true, false, true), so a stale reading from the step before
    // cannot pass.
    const std::pair<const char*, bool> cases[] = {{"1", true}, {"0", false}, {"7", true}};
    for (const auto& [value, excluded] : cases) {
        // The format 32c tells xprop to store a 32-bit cardinal; it has no built-in format for a
        // property it does not know.
        session_->run("xprop", {"-id", id, "-f", kCaptureExcludedProperty, "32c", "-set", kCaptureExcludedProperty, value});
        EXPECT_TRUE(eventually([&] {
            const CaptureContent now = CaptureContent::current();
            const CaptureWindow* w = now.window(own->id());
            return w && w->isCaptureExcluded == excluded;
        }, 5)) << value;
    }
    // The last value left the other window marked, so this shows the mark is read per window.
    EXPECT_FALSE(CaptureContent::current().window(xterm_.windowID)->isCaptureExcluded);
    unmanage(own);
}

// xprop sets the type as a client would; wmctrl asks the window manager for the layers, which
// then writes the window's state itself.
TEST_F(CaptureContentOnXvfb, ReadsTheWindowsTypeAndLayer) {
    ORVIK_REQUIRE_TOOL("xprop");
    ORVIK_REQUIRE_TOOL("wmctrl");
    const CaptureContent content = CaptureContent::current();
    const CaptureWindow* xterm = content.window(xterm_.windowID);
    ASSERT_NE(xterm, nullptr);
    EXPECT_EQ(xterm->layer, 0);
    EXPECT_FALSE(xterm->isOverrideRedirect);

    std::optional<ColourWindow> own;
    own.emplace(900, 500, 120, 90, kBlue, false, "orvik typed window");
    const std::string id = std::to_string(own->id());
    ASSERT_TRUE(eventually([&] { return CaptureContent::current().window(own->id()) != nullptr; }));
    const CaptureContent before = CaptureContent::current();
    ASSERT_NE(before.window(own->id()), nullptr);
    // No type and an unknown type are kept apart: unspecified here, other for the made-up atom
    // below.
    EXPECT_EQ(before.window(own->id())->type, CaptureWindowType::unspecified);

    // Neighbouring rows differ in type, and the first differs from unspecified, so each poll has
    // to see its own change.
    struct Case {
        const char* atom;
        CaptureWindowType type;
    } const cases[] = {
        {"_NET_WM_WINDOW_TYPE_DOCK", CaptureWindowType::dock},
        {"_NET_WM_WINDOW_TYPE_NORMAL", CaptureWindowType::normal},
        {"_NET_WM_WINDOW_TYPE_DESKTOP", CaptureWindowType::desktop},
        {"_NET_WM_WINDOW_TYPE_DIALOG", CaptureWindowType::dialog},
        {"_ORVIK_WINDOW_TYPE_UNHEARD_OF", CaptureWindowType::other},
    };
    for (const Case& c : cases) {
        session_->run("xprop", {"-id", id, "-f", "_NET_WM_WINDOW_TYPE", "32a", "-set", "_NET_WM_WINDOW_TYPE", c.atom});
        EXPECT_TRUE(eventually([&] {
            const CaptureContent now = CaptureContent::current();
            const CaptureWindow* w = now.window(own->id());
            return w && w->type == c.type;
        }, 5)) << c.atom;
    }
    // Several types (xprop sets one only): the first is the one the client prefers.
    {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const auto atom = [c](const char* name) {
            // The 0 lets the server create an atom it does not have yet. The reply is allocated
            // for the caller, who must free it, and is null on an error.
            auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
            const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
            std::free(reply);
            return a;
        };
        // Utility stands first and normal second, so a reader that took the last entry would
        // report normal. The loop left the type at other, so neither answer can be left over.
        const xcb_atom_t both[] = {atom("_NET_WM_WINDOW_TYPE_UTILITY"), atom("_NET_WM_WINDOW_TYPE_NORMAL")};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, own->id(), atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 2, both);
        // A round trip before closing: requests still unread when a client goes can be lost.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
    }
    // The xprop call in the message runs only when the expectation fails, since gtest evaluates
    // the streamed part on that path alone.
    EXPECT_TRUE(eventually([&] {
        const CaptureContent now = CaptureContent::current();
        const CaptureWindow* w = now.window(own->id());
        return w && w->type == CaptureWindowType::utility;
    }, 5)) << session_->run("xprop", {"-id", id, "_NET_WM_WINDOW_TYPE"});

    // Asks for one state change and polls until the layer follows, as the window manager acts on
    // the request in its own time. With -i, wmctrl takes the -r argument as a window ID and not as
    // a title.
    const auto layerBecomes = [&](const std::string& change, int layer) {
        session_->run("wmctrl", {"-i", "-r", id, "-b", change});
        return eventually([&] {
            const CaptureContent now = CaptureContent::current();
            const CaptureWindow* w = now.window(own->id());
            return w && w->layer == layer;
        }, 5);
    };
    // Each step expects a different layer from the one before (0, 1, 0, -1, 0), and above is
    // removed before below is added, so the two states are not requested together.
    EXPECT_TRUE(layerBecomes("add,above", 1));
    EXPECT_TRUE(layerBecomes("remove,above", 0));
    EXPECT_TRUE(layerBecomes("add,below", -1));
    EXPECT_TRUE(layerBecomes("remove,below", 0));
    unmanage(own);
}

TEST_F(CaptureContentOnXvfb, AServerThatIsNotThereIsNoXDisplay) {
    // Caught by hand because the message matters too: it must give the reason and name the display
    // that was asked for.
    try {
        CaptureContent::current(false, ":987");
        FAIL() << "no error";
    } catch (const CaptureError& e) {
        EXPECT_NE(std::string(e.what()).find("No X display"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(":987"), std::string::npos) << e.what();
    }
}

TEST(CaptureDisplayName, ComesFromTheRequestThenDisplayAndRefusesWaylandAlone) {
    // An explicit request wins over the second argument; an empty one falls through to it.
    EXPECT_EQ(x11DisplayName(":5", ":1", nullptr), ":5");
    EXPECT_EQ(x11DisplayName("", ":1", "wayland-0"), ":1");  // XWayland's display is recorded

    // An empty string counts as unset, for the display as for Wayland, so each refusal is tried
    // with both a null and an empty value.
    struct Case {
        const char* display;
        const char* wayland;
        const char* says;
    } const cases[] = {
        {nullptr, "wayland-0", "needs an X11 session"},
        {"", "wayland-0", "needs an X11 session"},
        {nullptr, nullptr, "No X display"},
        {nullptr, "", "No X display"},
    };
    for (const Case& c : cases) {
        try {
            x11DisplayName("", c.display, c.wayland);
            // ADD_FAILURE records the miss and goes on, so the remaining rows are still tried.
            ADD_FAILURE() << "no error for wayland=" << (c.wayland ? c.wayland : "(unset)");
        } catch (const CaptureError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // A message under 120 bytes cannot contain the 400-byte name, so the limit proves that the
    // name was shortened.
    const std::string longName(400, 'x');
    try {
        x11DisplayName(longName, nullptr, nullptr);
        ADD_FAILURE() << "a 400-byte display name was taken";
    } catch (const CaptureError& e) {
        EXPECT_LT(std::string(e.what()).size(), 120u) << "the refusal quotes the name elided";
    }
}

}  // namespace platform::capture::testing
