/*
 * Records live X servers through X11ScreenCapture, directly or by way of SystemCaptureStream, and
 * judges the delivered samples by the known colours of test windows. Most tests share a desktop
 * with a green xterm and a red window over it; those that need a server without Composite, or that
 * switch its display off, start a session of their own. Samples come in through callbacks while
 * the test waits, so what both sides touch is guarded by a mutex or atomic. The usual order is to
 * start, wait for a condition, stop, and then judge.
 */
#include "platform/capture/X11ScreenCapture.h"

#include "platform/capture/tests/CaptureDesktop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#include <cstdlib>
#include <cstring>

#include <xcb/randr.h>

namespace platform::capture::testing {

class X11ScreenCaptureOnXvfb : public CaptureDesktopTest {};

// All three sizes keep the screen's 16:10 shape, so one factor serves both axes: at 1920x1200 it
// is 1.5, and the screen point (60, 40) is looked up at (90, 60).
TEST_F(X11ScreenCaptureOnXvfb, DisplayPicturesShowTheDesktopAtTheConfiguredSize) {
    struct Case {
        int width, height;
    } const cases[] = {{1280, 800}, {640, 400}, {1920, 1200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::vector<CapturePicture> shots = pictures(record(displayFilter(), screenConfiguration(c.width, c.height), 3));
        ASSERT_FALSE(shots.empty());
        const double scale = c.width / 1280.0;
        for (const CapturePicture& p : shots) {
            EXPECT_EQ(p.width, c.width);
            EXPECT_EQ(p.height, c.height);
            // Rows are packed at four bytes a pixel with no padding, so a row of 640 pixels takes
            // 2560 bytes.
            EXPECT_EQ(p.stride, c.width * 4);
            // An assertion, not an expectation: the pixel lookups below rely on the buffer holding
            // every row.
            ASSERT_EQ(p.bytes->size(), size_t(p.stride) * size_t(p.height));
            const auto at = [&](double x, double y) { return rgbAt(p, int(x * scale), int(y * scale)); };
            EXPECT_TRUE(near(at(xterm_.frame.x + 20, xterm_.frame.y + 20), kGreen));
            EXPECT_TRUE(near(at(redX() + 60, redY() + 40), kRed));
        }
    }
}

// The control panel's case: the red window is left out, and what lies under it shows instead.
TEST_F(X11ScreenCaptureOnXvfb, AnExcludedWindowIsInNoPicture) {
    // The red window is repainted in its own colour, so the screen's look stays the same while the
    // server still has something new to report.
    const std::vector<CapturePicture> shots = pictures(record(displayFilter({red_->id()}), screenConfiguration(1280, 800), 4, 4, [] { red_->paint(kRed); }));
    ASSERT_GE(shots.size(), 4u);  // the red window's repaints make new pictures, without it
    for (const CapturePicture& p : shots) {
        EXPECT_EQ(countNear(p, kRed, 8), 0);  // (the title bar's icon has orange-reds of its own)
        EXPECT_TRUE(near(rgbAt(p, redX() + 60, redY() + 40), kGreen));
        EXPECT_TRUE(near(rgbAt(p, int(xterm_.frame.x) + 20, int(xterm_.frame.y) + 20), kGreen));
    }
    // The rest of the desktop is as the server shows it: the xterm's frame and title bar too.
    const std::vector<CapturePicture> plain = pictures(record(displayFilter(), screenConfiguration(1280, 800), 1));
    ASSERT_FALSE(plain.empty());
    const CapturePicture& a = shots.front();
    const CapturePicture& b = plain.front();
    // The comparison starts 20 rows above the xterm's frame to take in its title bar, and skips
    // the 120x80 pixels under the red window, the one place where the two pictures have to differ.
    // Elsewhere the colours must match exactly, with no tolerance.
    int differing = 0;
    for (int y = int(xterm_.frame.y) - 20; y < int(xterm_.frame.y + xterm_.frame.height); ++y)
        for (int x = int(xterm_.frame.x); x < int(xterm_.frame.x + xterm_.frame.width); ++x) {
            const bool underRed = x >= redX() && x < redX() + 120 && y >= redY() && y < redY() + 80;
            if (!underRed && rgbAt(a, x, y) != rgbAt(b, x, y)) ++differing;
        }
    EXPECT_EQ(differing, 0);
}

// A managed window is left out with the frame the window manager put around it.
TEST_F(X11ScreenCaptureOnXvfb, AnExcludedManagedWindowGoesWithItsFrame) {
    std::optional<ColourWindow> own;
    own.emplace(1000, 560, 120, 90, kBlue, false, "orvik managed panel");
    // The window manager places the window in its own time, so its frame can be read only once the
    // listing has it.
    ASSERT_TRUE(eventually([&] { return CaptureContent::current().window(own->id()) != nullptr; }));
    own->sync();
    const CaptureWindow placed = *CaptureContent::current().window(own->id());
    // The first point is the middle of the 120x90 window. The title bar point lies 8 pixels above
    // the window's own area, so it belongs to the manager's frame and not to the window named in
    // the filter.
    const int cx = int(placed.frame.x) + 60, cy = int(placed.frame.y) + 45, titleY = int(placed.frame.y) - 8;
    const std::vector<CapturePicture> plain = pictures(record(displayFilter(), screenConfiguration(1280, 800), 1));
    const std::vector<CapturePicture> left = pictures(record(displayFilter({own->id()}), screenConfiguration(1280, 800), 1));
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(left.empty());
    EXPECT_TRUE(near(rgbAt(plain.front(), cx, cy), kBlue, 8));
    EXPECT_EQ(countNear(left.front(), kBlue, 8), 0);
    // The blue count can't tell whether the frame went too, as the title bar isn't blue; a changed
    // pixel there can.
    EXPECT_NE(rgbAt(plain.front(), cx, titleY), rgbAt(left.front(), cx, titleY)) << "the title bar stays out too";
    unmanage(own);
}

// Sets the capture-excluded mark on `window` from a connection of its own, as the recorder's
// windows do from theirs.
static void markCaptureExcluded(uint32_t window) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // The 0 asks the server to create the atom if nobody has yet, so the mark can be set before
    // the capture has ever looked for it. A failed reply is null and leaves the window unmarked.
    auto* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::strlen(kCaptureExcludedProperty)), kCaptureExcludedProperty), nullptr);
    const uint32_t one = 1;
    if (reply) xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, reply->atom, XCB_ATOM_CARDINAL, 32, 1, &one);
    std::free(reply);
    // Asking for the input focus is a round trip: waiting for its reply sends the buffered
    // property change and means the server has handled it. Without it the disconnect could drop
    // the change, and the next picture would still show the window.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

// Our own floating windows carry a mark instead of being named: a composed picture leaves every
// marked window out, managed (its frame with it) or not, and still shows the unmarked ones.
TEST_F(X11ScreenCaptureOnXvfb, AMarkedWindowIsInNoComposedPicture) {
    struct Case {
        const char* what;
        bool overrideRedirect;
    } const cases[] = {{"managed", false}, {"override-redirect", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<ColourWindow> own;
        own.emplace(1000, 560, 120, 90, kBlue, c.overrideRedirect, std::string("orvik marked ") + c.what);
        // An override-redirect window bypasses the window manager, so there is no placing to wait
        // for.
        if (!c.overrideRedirect) {
            ASSERT_TRUE(eventually([&] { return CaptureContent::current().window(own->id()) != nullptr; }));
        }
        own->raise();
        own->sync();
        // The control picture: the window must be plainly visible before it is marked, or the zero
        // count afterwards would prove nothing. Naming the red window in the filter makes both
        // pictures composed ones.
        const std::vector<CapturePicture> unmarked = pictures(record(displayFilter({red_->id()}), screenConfiguration(1280, 800), 1));
        markCaptureExcluded(own->id());
        const std::vector<CapturePicture> marked = pictures(record(displayFilter({red_->id()}), screenConfiguration(1280, 800), 1));
        ASSERT_FALSE(unmarked.empty());
        ASSERT_FALSE(marked.empty());
        // The window has 120 * 90 = 10800 pixels; asking for more than 8000 leaves room for some
        // of them to differ.
        EXPECT_GT(countNear(unmarked.front(), kBlue, 8), 100 * 80);
        EXPECT_EQ(countNear(marked.front(), kBlue, 8), 0);
        EXPECT_EQ(countNear(marked.front(), kRed, 8), 0) << "the named window stays out too";
        EXPECT_TRUE(near(rgbAt(marked.front(), int(xterm_.frame.x) + 20, int(xterm_.frame.y) + 20), kGreen));
        if (!c.overrideRedirect) unmanage(own);
    }
}

// Left-out windows aside, a translucent window still shows what lies under it.
TEST_F(X11ScreenCaptureOnXvfb, AComposedPictureBlendsTranslucentWindows) {
    const int x = int(xterm_.frame.x) + 250, y = int(xterm_.frame.y) + 150;
    ColourWindow veil(x, y, 60, 40, 0x80800000, true, "half red", true);  // premultiplied: half-opaque red
    veil.raise();
    veil.sync();
    // Half-opaque red over the green xterm: the alpha 0x80 lets 127/255 of the green through, so
    // 0xFF becomes 0x7F, and the premultiplied red 0x80 is added as it is. That makes 0x807F00,
    // judged within 6 for rounding.
    const std::vector<CapturePicture> shots =
        pictures(record(displayFilter({red_->id()}), screenConfiguration(1280, 800), 3, 3, [&] { veil.paint(0x80800000); }));
    ASSERT_FALSE(shots.empty());
    EXPECT_TRUE(near(rgbAt(shots.back(), x + 30, y + 20), 0x807F00, 6)) << std::hex << rgbAt(shots.back(), x + 30, y + 20);
}

// A composed picture reads only what shows, yet shows what the screen does: an opaque window laid
// partly over another and a translucent one over both, each place judged against the screen.
TEST_F(X11ScreenCaptureOnXvfb, AComposedPictureShowsTheTopWindowWhereWindowsOverlap) {
    // Seen from (x, y), the blue window covers 0 to 120 across and 0 to 80 down, the veil 90 to
    // 150 and 50 to 110. So (100, 60) lies in both, while (140, 100) is past the blue window's
    // edge and has the veil straight over the xterm.
    const int x = int(xterm_.frame.x) + 150, y = int(xterm_.frame.y) + 60;
    ColourWindow blue(x, y, 120, 80, kBlue, true, "over the xterm");
    blue.raise();
    ColourWindow veil(x + 90, y + 50, 60, 60, 0x80800000, true, "half red over both", true);
    veil.raise();
    // The veil is raised last, so it is on top of both; the sync lets the server take in the
    // stacking before the recording begins.
    veil.sync();
    const std::vector<CapturePicture> shots = pictures(
        record(displayFilter({red_->id()}), screenConfiguration(1280, 800), 3, 3, [&] { veil.paint(0x80800000); }));
    ASSERT_FALSE(shots.empty());
    struct Place {
        const char* what;
        int px, py;
        uint32_t rgb;
    } const places[] = {
        {"the blue window", x + 20, y + 20, kBlue},
        {"the xterm beside it", x - 20, y + 60, kGreen},
        {"the veil over the blue window", x + 100, y + 60, 0x80007F},
        {"the veil over the xterm", x + 140, y + 100, 0x807F00},
    };
    // The last picture is judged, and each failure names its place and prints the colour found in
    // hexadecimal.
    for (const Place& p : places)
        EXPECT_TRUE(near(rgbAt(shots.back(), p.px, p.py), p.rgb, 6)) << p.what << ": " << std::hex << rgbAt(shots.back(), p.px, p.py);
}

// A grabber that wakes late (a busy machine, an encoder warming up) catches up on its frame grid:
// every sample carries its tick's time, a frame apart, so no frame goes missing. Only a stall
// longer than the catch-up shows, as one gap, and the grid goes on from there.
TEST_F(X11ScreenCaptureOnXvfb, AGrabberThatWakesLateKeepsItsFrameGrid) {
    // At 30 frames a second 100 ms is three frames, which the grabber must make up without a
    // trace; 500 ms is fifteen, which must show as a single long step.
    struct Case {
        const char* what;
        int stallMs;
        int gaps;
    } const cases[] = {{"late by three frames", 100, 0}, {"stalled for half a second", 500, 1}};
    // Whole nanoseconds: 33,333,333, with the remaining third dropped.
    constexpr int64_t kFrame = 1'000'000'000 / 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CaptureStreamConfiguration config = screenConfiguration(64, 64);
        config.sourceRect = CaptureRect{double(redX()), double(redY()), 64, 64};
        X11ScreenCapture capture(displayFilter(), config);
        std::mutex mutex;
        std::condition_variable arrived;
        std::vector<int64_t> stamps;
        capture.start(
            [&](CaptureSample sample, std::shared_ptr<void>) {
                size_t count = 0;
                {
                    std::lock_guard lock(mutex);
                    stamps.push_back(sample.presentationTimeNs);
                    count = stamps.size();
                }
                arrived.notify_all();
                // The sleep holds up the capture's own callback, which is what makes the grabber
                // late. It comes after the lock is released, so the waiting test isn't held up as
                // well, and on the fifth sample alone, so there is one stall in each run.
                if (count == 5) std::this_thread::sleep_for(std::chrono::milliseconds(c.stallMs));
            },
            [](const std::string&) {});
        {
            std::unique_lock lock(mutex);
            // Forty samples leave 35 after the stall, enough to see that the grid goes on evenly.
            ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(20), [&] { return stamps.size() >= 40; }));
        }
        // The stamps are read without the mutex from here on, which relies on no callback running
        // once the capture has stopped.
        capture.stop();
        int gaps = 0;
        for (size_t i = 1; i < stamps.size(); ++i) {
            const int64_t step = stamps[i] - stamps[i - 1];
            // A microsecond of slack takes in the rounding of the frame length, so steps of
            // 33,333,333 and 33,333,334 both count as on the grid.
            if (std::llabs(step - kFrame) <= 1000) continue;
            ++gaps;
            // A step off the grid may only be too long; a shorter one would mean that two samples
            // crowd one tick.
            EXPECT_GT(step, kFrame) << "sample " << i << " comes before its tick";
        }
        EXPECT_EQ(gaps, c.gaps);
    }
}

// `import` (ImageMagick) judges what the screen holds at a place.
static uint32_t screenPixel(XvfbSession& session, int x, int y) {
    // The crop is a single pixel written as text, so the output has a heading line and one line
    // for the pixel.
    const std::string out = session.run("import", {"-window", "root", "-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y),
                                                   "-depth", "8", "txt:-"});
    // "0,0: (0,255,0)  #00FF00  lime"
    const size_t hash = out.find('#', out.find('\n'));
    // The search starts after the first line break because the heading begins with a '#' of its
    // own. From "#00FF00" the six digits give 0x00FF00; with no such text the result is
    // 0xFFFFFFFF, which no six-digit colour can equal.
    return hash == std::string::npos || hash + 7 > out.size() ? 0xFFFFFFFF
                                                             : uint32_t(std::strtoul(out.substr(hash + 1, 6).c_str(), nullptr, 16));
}

TEST_F(X11ScreenCaptureOnXvfb, ARegionGivesTheRegionsPixels) {
    ORVIK_REQUIRE_TOOL("import");
    // Across the red window's left edge: green on the left half, red on the right.
    const CaptureRect region{double(redX() - 40), double(redY() + 10), 80, 40};
    // The region starts 40 pixels left of the red window, so its edge falls between columns 39 and
    // 40 of 80, and between 79 and 80 at double size.
    struct Case {
        int width, height;
    } const cases[] = {{80, 40}, {160, 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        CaptureStreamConfiguration config = screenConfiguration(c.width, c.height);
        config.sourceRect = region;
        const std::vector<CapturePicture> shots = pictures(record(displayFilter(), config, 1));
        ASSERT_FALSE(shots.empty());
        const CapturePicture& p = shots.front();
        ASSERT_EQ(p.width, c.width);
        ASSERT_EQ(p.height, c.height);
        // Columns are given in region pixels and multiplied by this. At double size 36 and 44
        // become 72 and 88, which stay clear of the edge at 80, where scaling may mix the two
        // colours.
        const int s = c.width / 80;
        for (int y = 0; y < c.height; y += 4) {
            EXPECT_TRUE(near(rgbAt(p, 2 * s, y), kGreen)) << y;
            EXPECT_TRUE(near(rgbAt(p, 36 * s, y), kGreen)) << y;
            EXPECT_TRUE(near(rgbAt(p, 44 * s, y), kRed)) << y;
            EXPECT_TRUE(near(rgbAt(p, 78 * s, y), kRed)) << y;
        }
        // Only at its own size does each picture pixel stand for exactly one screen pixel. Columns
        // 39 and 40 lie on either side of the edge, so a shift by one would show, and the corners
        // (0, 0) and (79, 39) pin the region's ends.
        if (s == 1) {
            for (const auto& [x, y] : {std::pair{0, 0}, {39, 20}, {40, 20}, {79, 39}})
                EXPECT_EQ(rgbAt(p, x, y), screenPixel(*session_, int(region.x) + x, int(region.y) + y)) << x << "," << y;
        }
    }
}

TEST_F(X11ScreenCaptureOnXvfb, AWindowSourceShowsTheWindowUnderWhatCoversIt) {
    struct Case {
        int width, height;
    } const cases[] = {{int(xterm_.frame.width), int(xterm_.frame.height)}, {200, 100}};
    // The second size need not have the window's proportions. As every pixel must be green,
    // neither the red window nor any border around a scaled picture may appear.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::vector<CapturePicture> shots =
            pictures(record(windowFilter(xterm_.windowID), screenConfiguration(c.width, c.height), 3));
        ASSERT_FALSE(shots.empty());
        for (const CapturePicture& p : shots) {
            ASSERT_EQ(p.width, c.width);
            ASSERT_EQ(p.height, c.height);
            EXPECT_EQ(countNear(p, kGreen, 8), c.width * c.height) << "the whole xterm, red window and all";
        }
    }
}

TEST_F(X11ScreenCaptureOnXvfb, AStaticScreenGivesIdleSamplesUntilSomethingChanges) {
    // The queue is declared first and so destroyed last, after the collector and the stream that
    // use it.
    SampleQueue queue("idle test");
    Collector collector(&queue);
    SystemCaptureStream stream(displayFilter(), screenConfiguration(640, 400), nullptr, nullptr);
    stream.addOutput(CaptureOutputType::screen, collector, queue);
    stream.startCapture();
    // Ten idle samples in a row after the first picture.
    const auto idleRun = [](const std::vector<CaptureSample>& samples, size_t from) {
        size_t run = 0;
        for (size_t i = from; i < samples.size(); ++i) run = samples[i].frameStatus == 1 ? run + 1 : 0;
        return run;
    };
    ASSERT_TRUE(collector.waitFor([&](const auto& s) { return idleRun(s, 0) >= 10; }));
    // The search below starts at this index, so no picture from before the change can satisfy it.
    const size_t before = collector.samples().size();
    ColourWindow blue(1100, 650, 60, 60, kBlue, true, "a change");
    blue.sync();
    // The picture is half the screen's size, so the middle of the blue window at (1130, 680) is
    // looked up at (565, 340).
    ASSERT_TRUE(collector.waitFor([&](const auto& s) {
        for (size_t i = before; i < s.size(); ++i)
            if (s[i].picture && near(rgbAt(*s[i].picture, 1130 / 2, 680 / 2), kBlue)) return true;
        return false;
    }));
    stream.stopCapture();

    const std::vector<CaptureSample> samples = collector.samples();
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples.front().frameStatus, 0);
    EXPECT_TRUE(samples.front().picture.has_value());
    int64_t last = 0;
    // Status 0 goes with a picture and status 1, idle, without one. The times must rise strictly
    // across both kinds, and the last may not lie ahead of the host clock.
    for (const CaptureSample& s : samples) {
        ASSERT_TRUE(s.frameStatus == 0 || s.frameStatus == 1);
        EXPECT_EQ(s.picture.has_value(), s.frameStatus == 0);
        EXPECT_GT(s.presentationTimeNs, last);
        last = s.presentationTimeNs;
    }
    EXPECT_LE(last, hostTimeNs());
}

TEST_F(X11ScreenCaptureOnXvfb, ThePointerIsDrawnOnlyWhenAsked) {
    const int px = int(xterm_.frame.x) + 30, py = int(xterm_.frame.y + xterm_.frame.height) - 40;
    session_->run("xdotool", {"mousemove", std::to_string(px), std::to_string(py)});
    CaptureStreamConfiguration config = screenConfiguration(1280, 800);
    // The region puts the pointer at its middle, (30, 30), and the output is set to the same
    // 60x60, so the cursor is not scaled.
    config.sourceRect = CaptureRect{double(px - 30), double(py - 30), 60, 60};
    config.width = 60;
    config.height = 60;
    for (bool shows : {true, false}) {
        SCOPED_TRACE(shows ? "showsCursor" : "no cursor");
        config.showsCursor = shows;
        const std::vector<CapturePicture> shots = pictures(record(displayFilter(), config, 1));
        ASSERT_FALSE(shots.empty());
        // The picture without the cursor is the counterproof: its count of 0 shows that the blue
        // in the other one comes from the pointer and not from the desktop.
        const int blue = countNear(shots.front(), kBlue, 60);
        if (shows) {
            EXPECT_GT(blue, 5) << "the xterm's blue I-beam";
        } else {
            EXPECT_EQ(blue, 0);
        }
    }
}

TEST_F(X11ScreenCaptureOnXvfb, AClickShowsARingAroundThePointer) {
    const int px = int(xterm_.frame.x) + 40, py = int(xterm_.frame.y + xterm_.frame.height) - 40;
    session_->run("xdotool", {"mousemove", std::to_string(px), std::to_string(py)});
    CaptureStreamConfiguration config = screenConfiguration(100, 100);
    // The click lands at (50, 50) of the picture, so the point 16 pixels to its right is (66, 50).
    config.sourceRect = CaptureRect{double(px - 50), double(py - 50), 100, 100};
    config.showsClicks = true;
    SampleQueue queue("click test");
    Collector collector(&queue);
    SystemCaptureStream stream(displayFilter(), config, nullptr, nullptr);
    stream.addOutput(CaptureOutputType::screen, collector, queue);
    stream.startCapture();
    // A first picture from before the click shows that the capture is running and that the ring
    // isn't there already.
    ASSERT_TRUE(collector.waitForPictures(1));
    const auto ringed = [](const CaptureSample& s) {
        // amber on the ring, 16 pixels right of the click, green at its centre
        return s.picture && near(rgbAt(*s.picture, 66, 50), 0xFFC800) && near(rgbAt(*s.picture, 50, 50), kGreen);
    };
    EXPECT_FALSE(ringed(collector.samples().front()));
    session_->run("xdotool", {"click", "1"});
    // The ring may be gone from the newest sample by the time this looks, so all samples so far
    // are searched. The wait after it looks at the newest alone, which must show green where the
    // ring was.
    EXPECT_TRUE(collector.waitFor([&](const auto& s) { return std::any_of(s.begin(), s.end(), ringed); }));
    // And it goes again.
    EXPECT_TRUE(collector.waitFor([&](const auto& s) { return s.back().picture && !ringed(s.back()) &&
                                                               near(rgbAt(*s.back().picture, 66, 50), kGreen); }));
    stream.stopCapture();
}

// While `queueDepth` pictures are still undelivered, no more are grabbed.
TEST_F(X11ScreenCaptureOnXvfb, PicturesInFlightStayWithinTheQueueDepth) {
    CaptureStreamConfiguration config = screenConfiguration(64, 64);
    config.sourceRect = CaptureRect{double(redX()), double(redY()), 64, 64};
    config.queueDepth = 2;
    X11ScreenCapture capture(displayFilter(), config);
    std::mutex mutex;
    std::condition_variable changed;
    // Each picture comes with a token and counts as undelivered for as long as the token is kept.
    // Holding them here plays a consumer that doesn't finish.
    std::vector<std::shared_ptr<void>> held;
    int pictureCount = 0;
    uint32_t colour = kRed;
    capture.start(
        [&](CaptureSample sample, std::shared_ptr<void> inFlight) {
            // Idle samples are let go at once, so only pictures use up the queue's two places.
            if (!sample.picture) return;
            {
                std::lock_guard lock(mutex);
                ++pictureCount;
                held.push_back(std::move(inFlight));
            }
            // Flipping the low byte gives a different colour each time, so the screen has changed
            // for every grab and a missing picture can't be put down to a still screen.
            colour ^= 0x0000FF;  // a change for the next grab
            red_->paint(colour);
            changed.notify_all();
        },
        [](const std::string&) {});
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return pictureCount >= 2; }));
    // The mutex must be free during the sleep: a callback with a third picture would otherwise
    // block on it, and the count would stay at 2 for the wrong reason.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // a dozen ticks pass
    lock.lock();
    EXPECT_EQ(pictureCount, 2);
    // Dropping the tokens frees both places, and a third picture must follow.
    held.clear();
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return pictureCount >= 3; }));
    // Released before stopping, since a callback still under way may need the mutex to finish.
    lock.unlock();
    capture.stop();
    // The callback left the window in one of two colours; this puts the red back.
    red_->paint(kRed);
    red_->sync();
}

TEST_F(X11ScreenCaptureOnXvfb, AClosedWindowEndsTheCaptureOnce) {
    auto window = std::make_unique<ColourWindow>(900, 500, 80, 60, kBlue, true, "closes");
    std::atomic<int> stops{0};
    // Written before `stops` is raised and read only after `stops` has been seen above 0; that
    // order on the atomic is what makes the plain string readable here without a mutex.
    std::string why;
    std::atomic<int> shots{0};
    X11ScreenCapture capture(windowFilter(window->id()), screenConfiguration(80, 60));
    capture.start([&](CaptureSample s, std::shared_ptr<void>) { shots += s.picture.has_value(); },
                  [&](const std::string& error) {
                      why = error;
                      ++stops;
                  });
    ASSERT_TRUE(eventually([&] { return shots > 0; }));
    window->paint(kRed);  // a change, so the next tick grabs and finds the window gone
    window.reset();
    ASSERT_TRUE(eventually([&] { return stops > 0; }));
    capture.stop();
    // Counted after stop(), so a second report made by stopping would show too.
    EXPECT_EQ(stops, 1);
    EXPECT_NE(why.find("no longer available"), std::string::npos) << why;
}

TEST_F(X11ScreenCaptureOnXvfb, RefusesWhatCannotBeCaptured) {
    // Takes in the constructor as well as start(), so it doesn't matter which of them refuses. If
    // neither throws, the text is empty, the expected words aren't found in it and the case fails.
    const auto refusal = [](const CaptureContentFilter& filter, const CaptureStreamConfiguration& config) -> std::string {
        try {
            X11ScreenCapture capture(filter, config);
            capture.start([](CaptureSample, std::shared_ptr<void>) {}, [](const std::string&) {});
        } catch (const CaptureError& e) {
            return e.what();
        }
        return {};
    };
    CaptureStreamConfiguration outside = screenConfiguration(64, 64);
    // The screen is 1280x800, so this rectangle shares no pixel with it.
    outside.sourceRect = CaptureRect{2000, 2000, 64, 64};
    CaptureStreamConfiguration notFinite = screenConfiguration(64, 64);
    notFinite.sourceRect = CaptureRect{0, 0, std::numeric_limits<double>::infinity(), 64};
    CaptureStreamConfiguration fast = screenConfiguration(64, 64);
    fast.frameRate = 0;
    CaptureStreamConfiguration deep = screenConfiguration(64, 64);
    deep.queueDepth = 0;
    CaptureContentFilter otherDisplay = displayFilter();
    otherDisplay.displayID += 1000;
    struct Case {
        const char* name;
        CaptureContentFilter filter;
        CaptureStreamConfiguration config;
        const char* says;
    } const cases[] = {
        {"no size", displayFilter(), screenConfiguration(0, 400), "out of range"},
        {"huge size", displayFilter(), screenConfiguration(100000, 400), "out of range"},
        {"no frame rate", displayFilter(), fast, "frame rate"},
        {"no queue", displayFilter(), deep, "queue depth"},
        {"region off the display", displayFilter(), outside, "outside"},
        {"endless region", displayFilter(), notFinite, "not a usable rectangle"},
        {"unknown display", otherDisplay, screenConfiguration(64, 64), "display is no longer available"},
        {"unknown window", windowFilter(0x7FFFFF), screenConfiguration(64, 64), "window is no longer available"},
    };
    for (const Case& c : cases) EXPECT_NE(refusal(c.filter, c.config).find(c.says), std::string::npos) << c.name;
}

// A server without Composite can record, but not leave the controls out.
TEST(X11ScreenCaptureWithoutComposite, AnExcludingStartFailsWithTheControlsText) {
    ORVIK_REQUIRE_TOOL("Xvfb");
    XvfbSession session;
    session.start({"-extension", "Composite"}, false);
    ASSERT_TRUE(session.error.empty()) << session.error;
    ColourWindow panel(10, 10, 50, 50, kRed, true, "panel");
    CaptureContentFilter filter;
    filter.displayID = CaptureContent::current().mainDisplay()->displayID;
    filter.excludedWindowIDs = {panel.id()};
    X11ScreenCapture excluding(filter, screenConfiguration(640, 400));
    try {
        excluding.start([](CaptureSample, std::shared_ptr<void>) {}, [](const std::string&) {});
        // FAIL() returns from the test and doesn't throw, so the handler below sees only the
        // capture's own error.
        FAIL() << "started";
    } catch (const CaptureError& e) {
        EXPECT_NE(std::string(e.what()).find("recording controls can't be kept out of the recording"), std::string::npos)
            << e.what();
    }
    // The same display without exclusions must record, which ties the refusal to the excluded
    // window and not to the server as such.
    filter.excludedWindowIDs.clear();
    std::atomic<int> shots{0};
    X11ScreenCapture plain(filter, screenConfiguration(640, 400));
    plain.start([&](CaptureSample s, std::shared_ptr<void>) { shots += s.picture.has_value(); }, [](const std::string&) {});
    EXPECT_TRUE(eventually([&] { return shots > 0; }));
    plain.stop();
}

}  // namespace platform::capture::testing

namespace platform::capture::testing {

// Switches the server's first CRTC off, as unplugging its monitor does.
static bool switchFirstDisplayOff() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // RandR expects a client to announce its version first, and 1.3 is the one that brought the
    // request for the current resources. The answer itself isn't needed.
    std::free(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 3), nullptr));
    auto* resources = xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, screen->root), nullptr);
    bool off = false;
    if (resources && resources->num_crtcs > 0) {
        const xcb_randr_crtc_t crtc = xcb_randr_get_screen_resources_current_crtcs(resources)[0];
        // A CRTC given no mode and no outputs is switched off. The timestamp comes from the
        // resources just read; the server turns the request down if its configuration has changed
        // since.
        auto* set = xcb_randr_set_crtc_config_reply(
            c, xcb_randr_set_crtc_config(c, crtc, XCB_CURRENT_TIME, resources->config_timestamp, 0, 0, XCB_NONE,
                                         XCB_RANDR_ROTATION_ROTATE_0, 0, nullptr),
            nullptr);
        // A missing reply counts as failure just as a refusing status does, so the test stops
        // there and doesn't wait for an end that can't come.
        off = set && set->status == XCB_RANDR_SET_CONFIG_SUCCESS;
        std::free(set);
    }
    std::free(resources);
    xcb_disconnect(c);
    return off;
}

TEST(X11ScreenCaptureOnBareXvfb, ADisplaySwitchedOffEndsTheCaptureOnce) {
    // Uses a server of its own, as the switched-off display would be missing for any test that
    // shared it.
    ORVIK_REQUIRE_TOOL("Xvfb");
    XvfbSession session;
    session.start({}, false);
    ASSERT_TRUE(session.error.empty()) << session.error;
    CaptureContentFilter filter;
    filter.displayID = CaptureContent::current().mainDisplay()->displayID;
    std::atomic<int> shots{0}, stops{0};
    std::mutex mutex;
    std::string why;
    X11ScreenCapture capture(filter, screenConfiguration(320, 200));
    capture.start([&](CaptureSample s, std::shared_ptr<void>) { shots += s.picture.has_value(); },
                  [&](const std::string& error) {
                      std::lock_guard lock(mutex);
                      why = error;
                      ++stops;
                  });
    // The display goes off only after a picture has arrived, so what is tested is a running
    // capture that ends and not a start that is refused.
    ASSERT_TRUE(eventually([&] { return shots > 0; }));
    ASSERT_TRUE(switchFirstDisplayOff());
    ASSERT_TRUE(eventually([&] { return stops > 0; }));
    // Stopping a capture that has already ended must be harmless and must not report the end
    // again.
    capture.stop();
    EXPECT_EQ(stops, 1);
    std::lock_guard lock(mutex);
    EXPECT_NE(why.find("display is no longer available"), std::string::npos) << why;
}

}  // namespace platform::capture::testing
