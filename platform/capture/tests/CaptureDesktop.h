#pragma once
// The desktop the capture tests record: Xvfb with Composite and Damage, openbox, a green xterm
// (an I-beam pointer in blue over it) and a red window of this process that covers part of it,
// the one the control-panel cases leave out. Pictures are judged by their colours.
#include "platform/capture/CaptureContent.h"
#include "platform/capture/CaptureSample.h"
#include "platform/capture/SampleQueue.h"
#include "platform/capture/SystemCaptureStream.h"
#include "platform/capture/tests/XvfbSession.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace platform::capture::testing {

inline constexpr uint32_t kGreen = 0x00FF00;
inline constexpr uint32_t kRed = 0xFF0000;
inline constexpr uint32_t kBlue = 0x0000FF;
inline constexpr const char* kXtermTitle = "orvik capture xterm";

// The colour at (x, y) of a BGRA picture, as 0xRRGGBB.
inline uint32_t rgbAt(const CapturePicture& picture, int x, int y) {
    const uint8_t* p = picture.bytes->data() + static_cast<size_t>(y) * picture.stride + static_cast<size_t>(x) * 4;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

inline bool near(uint32_t rgb, uint32_t expected, int tolerance = 24) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = int(rgb >> shift & 0xFF), b = int(expected >> shift & 0xFF);
        if (std::abs(a - b) > tolerance) return false;
    }
    return true;
}

inline int countNear(const CapturePicture& picture, uint32_t expected, int tolerance = 60) {
    int count = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) count += near(rgbAt(picture, x, y), expected, tolerance);
    return count;
}

// Keeps what an output receives, and whether it came on the queue it was added with.
class Collector : public CaptureStreamOutput {
public:
    explicit Collector(SampleQueue* queue = nullptr) : queue_(queue) {}
    void stream(CaptureStream&, const CaptureSample& sample, CaptureOutputType type) override {
        std::lock_guard lock(mutex_);
        samples_.push_back(sample);
        types_.push_back(type);
        if (queue_ && !queue_->isCurrent()) offQueue_ = true;
        changed_.notify_all();
    }
    // Waits (bounded) until `done` holds for what came so far.
    bool waitFor(const std::function<bool(const std::vector<CaptureSample>&)>& done, double seconds = 20) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return done(samples_); });
    }
    bool waitForPictures(size_t count, double seconds = 20) {
        return waitFor([count](const std::vector<CaptureSample>& s) { return pictureCount(s) >= count; }, seconds);
    }
    std::vector<CaptureSample> samples() {
        std::lock_guard lock(mutex_);
        return samples_;
    }
    std::vector<CapturePicture> pictures() {
        std::vector<CapturePicture> out;
        for (const CaptureSample& s : samples())
            if (s.picture) out.push_back(*s.picture);
        return out;
    }
    std::vector<CaptureOutputType> types() {
        std::lock_guard lock(mutex_);
        return types_;
    }
    bool cameOffQueue() {
        std::lock_guard lock(mutex_);
        return offQueue_;
    }
    static size_t pictureCount(const std::vector<CaptureSample>& samples) {
        size_t n = 0;
        for (const CaptureSample& s : samples) n += s.picture.has_value();
        return n;
    }

private:
    SampleQueue* queue_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<CaptureSample> samples_;
    std::vector<CaptureOutputType> types_;
    bool offQueue_ = false;
};

inline CaptureStreamConfiguration screenConfiguration(int width, int height) {
    CaptureStreamConfiguration c;
    c.width = width;
    c.height = height;
    c.frameRate = 30;
    c.showsCursor = false;
    return c;
}

class CaptureDesktopTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        if (!orviktest::toolOnPath("Xvfb") || !orviktest::toolOnPath("openbox") || !orviktest::toolOnPath("xterm") ||
            !orviktest::toolOnPath("xdotool"))
            return;  // each case reports the missing judge
        session_ = new XvfbSession;
        session_->start({"+extension", "Composite", "+extension", "DAMAGE"}, true);
        if (!session_->error.empty()) return;
        xtermPid_ = session_->spawn("xterm", {"-title", kXtermTitle, "-geometry", "70x22+40+40", "-bg", "#00ff00", "-fg",
                                              "#00ff00", "-cr", "#00ff00", "-ms", "#0000ff", "-e", "sleep", "600"});
        eventually([] {
            try {
                for (const CaptureWindow& w : CaptureContent::current().windows)
                    if (w.title == kXtermTitle && w.isOnScreen) {
                        xterm_ = w;
                        return true;
                    }
            } catch (const CaptureError&) {
            }
            return false;
        }, 30);
        if (xterm_.windowID == 0) return;
        // Over the xterm, well inside it.
        red_ = new ColourWindow(int(xterm_.frame.x) + 60, int(xterm_.frame.y) + 60, 120, 80, kRed, true, "orvik control panel");
        red_->sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the xterm draw itself
    }
    static void TearDownTestSuite() {
        delete red_;
        red_ = nullptr;
        delete session_;
        session_ = nullptr;
        xterm_ = {};
    }

protected:
    void SetUp() override {
        ORVIK_REQUIRE_TOOL("Xvfb");
        ORVIK_REQUIRE_TOOL("openbox");
        ORVIK_REQUIRE_TOOL("xterm");
        ORVIK_REQUIRE_TOOL("xdotool");
        ASSERT_TRUE(session_ && session_->error.empty()) << (session_ ? session_->error : "no session");
        ASSERT_NE(xterm_.windowID, 0u) << "the xterm never showed";
        red_->raise();  // the window manager restacks its frames now and then
        red_->sync();
    }

    // Closes a managed window of the test and waits until the window manager has let it go
    // (and restacked what remains), so the next case starts on a settled desktop.
    static void unmanage(std::optional<ColourWindow>& window) {
        const uint32_t id = window->id();
        window.reset();
        eventually([&] { return CaptureContent::current().window(id) == nullptr; });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    static uint32_t mainDisplayID() { return CaptureContent::current().mainDisplay()->displayID; }
    static CaptureContentFilter displayFilter(std::vector<uint32_t> excluded = {}) {
        CaptureContentFilter f;
        f.kind = CaptureContentFilter::Kind::display;
        f.displayID = mainDisplayID();
        f.excludedWindowIDs = std::move(excluded);
        return f;
    }
    static CaptureContentFilter windowFilter(uint32_t window) {
        CaptureContentFilter f;
        f.kind = CaptureContentFilter::Kind::window;
        f.windowID = window;
        return f;
    }
    // The red window's rectangle in root coordinates.
    static int redX() { return int(xterm_.frame.x) + 60; }
    static int redY() { return int(xterm_.frame.y) + 60; }

    // Runs a screen-only stream until `count` samples came, `pictures` of them with a picture;
    // `poke` (when given) runs on this thread meanwhile, every 30 ms, to change the screen.
    static std::vector<CaptureSample> record(const CaptureContentFilter& filter, const CaptureStreamConfiguration& c,
                                             size_t count, size_t pictures = 1, const std::function<void()>& poke = {}) {
        SampleQueue queue("com.tavlen.screenrecording.samples");
        Collector collector(&queue);
        SystemCaptureStream stream(filter, c, nullptr, nullptr);
        stream.addOutput(CaptureOutputType::screen, collector, queue);
        stream.startCapture();
        const auto enough = [&](const std::vector<CaptureSample>& s) {
            return s.size() >= count && Collector::pictureCount(s) >= pictures;
        };
        bool came = false;
        if (poke) {
            came = eventually([&] {
                poke();
                return collector.waitFor(enough, 0.03);
            }, 20);
        } else {
            came = collector.waitFor(enough);
        }
        stream.stopCapture();
        EXPECT_TRUE(came) << "no " << count << " samples with " << pictures << " pictures came";
        EXPECT_FALSE(collector.cameOffQueue());
        return collector.samples();
    }
    static std::vector<CapturePicture> pictures(const std::vector<CaptureSample>& samples) {
        std::vector<CapturePicture> out;
        for (const CaptureSample& s : samples)
            if (s.picture) out.push_back(*s.picture);
        return out;
    }

    static inline XvfbSession* session_ = nullptr;
    static inline pid_t xtermPid_ = 0;
    static inline CaptureWindow xterm_;
    static inline ColourWindow* red_ = nullptr;
};

}  // namespace platform::capture::testing
