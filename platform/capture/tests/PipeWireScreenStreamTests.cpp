/*
 * Runs a PipeWireScreenStream against a private daemon and a two-colour picture source, then
 * checks pixels, sizes, region cuts, error texts and how often an ending is reported. The fixture
 * starts the daemon, publish() connects the source and waits for its node, and portalStream()
 * pairs a fresh connection with that node's id as input for the stream. Callbacks land in a locked
 * Received, which the test thread polls with eventually(). Two plain tests need no daemon and
 * cover constructor refusals and descriptor ownership. The last case goes through
 * SystemCaptureStream with a filter that carries a portal stream.
 */
#include "platform/capture/PipeWireScreenStream.h"

#include "platform/capture/SampleQueue.h"
#include "platform/capture/SystemCaptureStream.h"
#include "platform/capture/tests/CaptureDesktop.h"
#include "platform/capture/tests/PrivatePipeWireDaemon.h"
#include "platform/capture/tests/XvfbSession.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <mutex>

namespace platform::capture::testing {

namespace {

using orviktest::PipeWirePictureSource;
using orviktest::PrivatePipeWireDaemon;

// What a stream handed on, gathered from its thread.
struct Received {
    // Guards pictures, idle and endings, which the callbacks write while the test thread reads.
    // The two atomics are used without it.
    std::mutex mutex;
    std::vector<CaptureSample> pictures;
    // Samples without a picture are only counted, so whatever lies in pictures can be
    // dereferenced.
    int idle = 0;
    std::vector<std::string> endings;
    std::atomic<bool> afterStop{false};
    std::atomic<bool> deliveredAfterStop{false};

    // The late-delivery flag is checked before the lock is taken, so a late call is noted even
    // while a test holds the mutex.
    PipeWireScreenStream::Deliver deliver() {
        return [this](CaptureSample sample, std::shared_ptr<void>) {
            if (afterStop) deliveredAfterStop = true;
            std::lock_guard lock(mutex);
            if (sample.picture)
                pictures.push_back(std::move(sample));
            else
                ++idle;
        };
    }
    // Appends each report instead of overwriting the last, so that a duplicate ending shows up in
    // the count.
    PipeWireScreenStream::Stopped stopped() {
        return [this](const std::string& error) {
            std::lock_guard lock(mutex);
            endings.push_back(error);
        };
    }
    size_t pictureCount() {
        std::lock_guard lock(mutex);
        return pictures.size();
    }
    size_t endingCount() {
        std::lock_guard lock(mutex);
        return endings.size();
    }
    // Returns a copy made under the lock, because a later push_back may move the vector's
    // elements. At least one picture must have arrived, since back() on an empty vector is
    // undefined.
    CaptureSample lastPicture() {
        std::lock_guard lock(mutex);
        return pictures.back();
    }
};

// The alpha of the BGRA pixel at (x, y) of a picture sample (its colour is CaptureDesktop's rgbAt).
uint8_t alphaAt(const CapturePicture& picture, int x, int y) {
    // Alpha is the fourth byte of a pixel, hence the 3. With a stride of 1280, pixel (160, 120)
    // has its alpha at 120 * 1280 + 160 * 4 + 3 = 154243.
    return picture.bytes->data()[static_cast<size_t>(y) * picture.stride + static_cast<size_t>(x) * 4 + 3];
}

// The size is the wanted output, not the source's: the scaling case passes 160x120 for a 320x240
// source.
CaptureStreamConfiguration configurationOf(int width, int height) {
    CaptureStreamConfiguration configuration;
    configuration.width = width;
    configuration.height = height;
    configuration.frameRate = 30;
    return configuration;
}

// A private daemon with a picture source on it, for each case.
class PipeWireScreenStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVIK_REQUIRE_TOOL("pipewire");
        std::string error;
        // A fatal failure in SetUp keeps the test body from running without a daemon.
        ASSERT_TRUE(daemon_.start(error)) << error;
    }

    void publish(const PipeWirePictureSource::Picture& picture) {
        std::string error;
        ASSERT_TRUE(source_.start(daemon_.connectSocket(), picture, error)) << error;
        // The id arrives later, through the source's registry callback. Without this wait
        // portalStream() could hand over node 0, which the stream refuses.
        ASSERT_TRUE(eventually([&] { return source_.nodeID() != 0; })) << "the picture source published no node";
    }

    // What the portal would hand over for the published node.
    PortalStream portalStream(int width = 0, int height = 0) {
        PortalStream portal;
        // Each call opens a connection of its own, separate from the source's, and the SharedFd
        // owns it from here on.
        portal.fd = SharedFd::adopt(daemon_.connectSocket());
        portal.nodeID = source_.nodeID();
        portal.width = width;
        portal.height = height;
        return portal;
    }

    // Order matters: members are destroyed in reverse, so the source disconnects while its daemon
    // is still running.
    PrivatePipeWireDaemon daemon_;
    PipeWirePictureSource source_;
};

}  // namespace

// ---- pictures ----------------------------------------------------------------------------------

struct FormatCase {
    // Goes to the picture source and also becomes the test's name suffix, so it must be a format
    // the source knows and contain only characters valid in a test name.
    const char* format;
};

class PipeWireScreenStreamFormats : public PipeWireScreenStreamTest, public ::testing::WithParamInterface<FormatCase> {};

// Both halves get the same colour, so one value fits every pixel. Its three channels differ (E0,
// 80, 20), so swapped red and blue would read as 0x2080E0 and fail.
TEST_P(PipeWireScreenStreamFormats, PicturesArriveInTheSourcesColourAndSizeAsOpaqueBGRA) {
    publish({GetParam().format, 320, 240, 0xE08020, 0xE08020});
    PipeWireScreenStream stream(portalStream(320, 240), configurationOf(320, 240));
    Received received;
    stream.start(received.deliver(), received.stopped());
    ASSERT_TRUE(eventually([&] { return received.pictureCount() >= 3; })) << "no pictures came";
    EXPECT_EQ(stream.negotiatedSize(), (PipeWireScreenStream::Size{320, 240}));
    const CaptureSample sample = received.lastPicture();
    const CapturePicture& picture = *sample.picture;
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 240);
    // Rows are packed without padding: 320 * 4 = 1280 bytes each, 307200 for the whole picture.
    ASSERT_EQ(picture.stride, 320 * 4);
    ASSERT_EQ(picture.bytes->size(), size_t(320 * 240 * 4));
    EXPECT_EQ(sample.frameStatus, int(CaptureFrameStatus::complete));
    EXPECT_GT(sample.presentationTimeNs, 0);
    // The four corners and the centre, so that a shifted or short row or column is noticed.
    for (const auto& [x, y] : {std::pair{0, 0}, {319, 0}, {160, 120}, {0, 239}, {319, 239}}) {
        EXPECT_EQ(rgbAt(picture, x, y), 0xE08020u) << "at " << x << "," << y;
        // The source writes 0x00 as the fourth byte of BGRx and RGBx, so for those two formats the
        // stream itself has to set the alpha to 0xFF.
        EXPECT_EQ(alphaAt(picture, x, y), 0xFF) << "at " << x << "," << y;
    }
    stream.stop();
    EXPECT_EQ(received.endingCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Formats, PipeWireScreenStreamFormats,
                         ::testing::Values(FormatCase{"BGRx"}, FormatCase{"RGBx"}, FormatCase{"BGRA"}),
                         [](const auto& info) { return std::string(info.param.format); });

// Halving the width moves the colour boundary from x = 160 to x = 80. The probes at 10 and 150
// stay well away from it, where scaling could blend the two colours.
TEST_F(PipeWireScreenStreamTest, PicturesAreScaledToTheConfiguredSize) {
    publish({"BGRx", 320, 240, 0x2040C0, 0xC04020});
    PipeWireScreenStream stream(portalStream(320, 240), configurationOf(160, 120));
    Received received;
    stream.start(received.deliver(), received.stopped());
    ASSERT_TRUE(eventually([&] { return received.pictureCount() >= 2; }));
    EXPECT_EQ(stream.negotiatedSize(), (PipeWireScreenStream::Size{320, 240}));  // the stream's own size
    // Copied out, because lastPicture() returns a temporary sample that is gone after this
    // statement.
    const CapturePicture picture = *received.lastPicture().picture;
    ASSERT_EQ(picture.width, 160);
    ASSERT_EQ(picture.height, 120);
    EXPECT_EQ(rgbAt(picture, 10, 60), 0x2040C0u);
    EXPECT_EQ(rgbAt(picture, 150, 60), 0xC04020u);
    EXPECT_EQ(alphaAt(picture, 150, 60), 0xFF);
}

// A region is in the display's points; the portal's size says how many pixels a point is.
struct RegionCase {
    const char* name;
    // The display's size in points. 320 for a 320-pixel stream means one pixel a point, 160 means
    // two, and 0 means no size was given, so the region is counted in pixels.
    int portalWidth, portalHeight;
    CaptureRect region;
    // Equals the region's size in pixels in each case, so nothing is scaled and no edge is
    // blended.
    int outWidth, outHeight;
    uint32_t expected;  // every pixel
};

class PipeWireScreenStreamRegions : public PipeWireScreenStreamTest, public ::testing::WithParamInterface<RegionCase> {};

// The source changes colour at pixel x = 160 and each region lies wholly on one side, so a wrong
// offset or scale brings in the other colour. At two pixels a point, x = 80 must become pixel 160;
// taken as pixels, the region 80 to 160 would show the left colour.
TEST_P(PipeWireScreenStreamRegions, ARegionSourceIsCutFromTheStream) {
    const RegionCase& c = GetParam();
    publish({"BGRx", 320, 240, 0x10A030, 0xA01030});
    CaptureStreamConfiguration configuration = configurationOf(c.outWidth, c.outHeight);
    configuration.sourceRect = c.region;
    PipeWireScreenStream stream(portalStream(c.portalWidth, c.portalHeight), configuration);
    Received received;
    stream.start(received.deliver(), received.stopped());
    ASSERT_TRUE(eventually([&] { return received.pictureCount() >= 2; }));
    const CapturePicture picture = *received.lastPicture().picture;
    ASSERT_EQ(picture.width, c.outWidth);
    ASSERT_EQ(picture.height, c.outHeight);
    // A grid of every seventh pixel is enough to find a foreign colour, and ASSERT stops at the
    // first mismatch instead of printing hundreds.
    for (int y = 0; y < picture.height; y += 7)
        for (int x = 0; x < picture.width; x += 7) ASSERT_EQ(rgbAt(picture, x, y), c.expected) << "at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(
    Regions, PipeWireScreenStreamRegions,
    ::testing::Values(RegionCase{"RightHalfAtOnePixelAPoint", 320, 240, {160, 0, 160, 240}, 160, 240, 0xA01030},
                      RegionCase{"LeftQuarterAtOnePixelAPoint", 320, 240, {0, 60, 80, 120}, 80, 120, 0x10A030},
                      RegionCase{"RightHalfAtTwoPixelsAPoint", 160, 120, {80, 0, 80, 120}, 160, 240, 0xA01030},
                      RegionCase{"NoPortalSizeCountsPixels", 0, 0, {200, 100, 100, 100}, 100, 100, 0xA01030}),
    [](const auto& info) { return std::string(info.param.name); });

// The region starts at (400, 300), beyond a 320x240 stream, so nothing is left to cut. The error
// comes through the stopped callback, not as an exception from the constructor or start().
TEST_F(PipeWireScreenStreamTest, ARegionOutsideTheStreamEndsItOnce) {
    publish({"BGRx", 320, 240, 0x10A030, 0x10A030});
    CaptureStreamConfiguration configuration = configurationOf(64, 64);
    configuration.sourceRect = CaptureRect{400, 300, 64, 64};
    PipeWireScreenStream stream(portalStream(320, 240), configuration);
    Received received;
    stream.start(received.deliver(), received.stopped());
    ASSERT_TRUE(eventually([&] { return received.endingCount() >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // later buffers add no second report
    // Held while the vectors are read directly. Calling endingCount() or pictureCount() under it
    // would lock the same non-recursive mutex twice.
    std::lock_guard lock(received.mutex);
    ASSERT_EQ(received.endings.size(), 1u);
    EXPECT_EQ(received.endings.front(), "The region to record lies outside its display.");
    EXPECT_TRUE(received.pictures.empty());
}

// ---- endings -----------------------------------------------------------------------------------

TEST_F(PipeWireScreenStreamTest, StopIsIdempotentAndEndsTheDeliveriesWithoutAReport) {
    // Empty braces take the Picture's default values, as the colours do not matter here.
    publish({});
    PipeWireScreenStream stream(portalStream(320, 240), configurationOf(320, 240));
    Received received;
    stream.start(received.deliver(), received.stopped());
    ASSERT_TRUE(eventually([&] { return received.pictureCount() >= 1; }));
    stream.stop();
    // Raised only after stop() has returned: a delivery still running during the stop is allowed,
    // a later one is not.
    received.afterStop = true;
    stream.stop();
    // Long enough for about six ticks of the source's 33 ms timer, so a stream that still
    // delivered would be caught.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(received.deliveredAfterStop);
    EXPECT_EQ(received.endingCount(), 0u);
    source_.removeNode();  // the node going away after the stop reports nothing either
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(received.endingCount(), 0u);
}

TEST_F(PipeWireScreenStreamTest, TheNodeGoingAwayIsReportedOnceAfterTheLastPicture) {
    publish({});
    PipeWireScreenStream stream(portalStream(320, 240), configurationOf(320, 240));
    Received received;
    stream.start(received.deliver(), received.stopped());
    ASSERT_TRUE(eventually([&] { return received.pictureCount() >= 1; }));
    source_.removeNode();
    ASSERT_TRUE(eventually([&] { return received.endingCount() >= 1; }));
    // Taken once the ending is visible. An unchanged count 200 ms later shows that no picture
    // followed the report.
    const size_t picturesAtEnd = received.pictureCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
        // The inner scope releases the mutex before endingCount() below takes it again.
        std::lock_guard lock(received.mutex);
        ASSERT_EQ(received.endings.size(), 1u);
        EXPECT_EQ(received.endings.front(), "The screen or window that the desktop shared is no longer available.");
        EXPECT_EQ(received.pictures.size(), picturesAtEnd);
    }
    stream.stop();  // the owner still stops it afterwards
    stream.stop();
    // Stopping after the node was lost adds no second report.
    EXPECT_EQ(received.endingCount(), 1u);
}

TEST_F(PipeWireScreenStreamTest, TheServerGoingAwayIsReportedOnce) {
    publish({});
    PipeWireScreenStream stream(portalStream(320, 240), configurationOf(320, 240));
    Received received;
    stream.start(received.deliver(), received.stopped());
    ASSERT_TRUE(eventually([&] { return received.pictureCount() >= 1; }));
    // Returns only after the process has been reaped, so the server's end of the connection is
    // closed by then. The node is lost as well, yet the report must name the connection.
    daemon_.kill();
    ASSERT_TRUE(eventually([&] { return received.endingCount() >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::lock_guard lock(received.mutex);
    ASSERT_EQ(received.endings.size(), 1u);
    EXPECT_EQ(received.endings.front(), "The PipeWire connection closed.");
}

TEST_F(PipeWireScreenStreamTest, ANodeThatIsNotThereIsRefusedAtStart) {
    publish({});
    PortalStream portal = portalStream(320, 240);
    // Only the id is wrong; the descriptor is still a working connection, so the refusal must come
    // from looking up the node.
    portal.nodeID = 4000;
    PipeWireScreenStream stream(portal, configurationOf(320, 240));
    Received received;
    try {
        stream.start(received.deliver(), received.stopped());
        // Reached only if start() returns normally.
        FAIL() << "a missing node was accepted";
    } catch (const CaptureError& e) {
        EXPECT_STREQ(e.what(), "The screen or window that the desktop shared is no longer available.");
    }
    // The exception is the only report; the stopped callback must not repeat it.
    EXPECT_EQ(received.endingCount(), 0u);
}

TEST_F(PipeWireScreenStreamTest, ADescriptorThatIsNoPipeWireRemoteIsRefusedAtStart) {
    int pipeFds[2];
    // The write end of a pipe is an open descriptor but no socket. The constructor takes it, and
    // only start() finds that no server answers.
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    ::close(pipeFds[0]);
    PortalStream portal;
    // The SharedFd owns the write end from here, so the test closes only the read end itself.
    portal.fd = SharedFd::adopt(pipeFds[1]);
    portal.nodeID = 42;
    PipeWireScreenStream stream(portal, configurationOf(320, 240));
    Received received;
    EXPECT_THROW(stream.start(received.deliver(), received.stopped()), CaptureError);
}

// ---- refusals before any connection ------------------------------------------------------------

TEST(PipeWireScreenStreamSetUp, OutOfRangeStreamsAndConfigurationsAreRefused) {
    // An open /dev/null gives a valid descriptor, so the value under test is the only reason for
    // refusal. A size of 0x0 is allowed and means the portal gave none.
    const auto withFd = [](uint32_t node, int width = 0, int height = 0) {
        PortalStream portal;
        portal.fd = SharedFd::adopt(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        portal.nodeID = node;
        portal.width = width;
        portal.height = height;
        return portal;
    };
    CaptureStreamConfiguration badRegion = configurationOf(320, 240);
    // NaN compares false with everything, so a plain range check alone could let it through.
    badRegion.sourceRect = CaptureRect{0, 0, std::nan(""), 10};
    CaptureStreamConfiguration badRate = configurationOf(320, 240);
    badRate.frameRate = 0;
    struct Case {
        const char* name;
        PortalStream portal;
        CaptureStreamConfiguration configuration;
    } cases[] = {
        {"no descriptor", PortalStream{{}, 42, 320, 240}, configurationOf(320, 240)},
        {"node 0", withFd(0), configurationOf(320, 240)},
        {"any node", withFd(0xFFFFFFFFu), configurationOf(320, 240)},
        {"negative size", withFd(42, -5, 240), configurationOf(320, 240)},
        {"huge size", withFd(42, 100000, 240), configurationOf(320, 240)},
        {"tiny picture", withFd(42), configurationOf(1, 240)},
        {"no frame rate", withFd(42), badRate},
        {"region not finite", withFd(42), badRegion},
    };
    // Each row breaks one rule and keeps the others. Only the constructor runs, so the refusal has
    // to come before start().
    for (const Case& c : cases) EXPECT_THROW(PipeWireScreenStream(c.portal, c.configuration), CaptureError) << c.name;
}

TEST(PortalStreamDescriptor, CopiesShareOneDescriptorThatTheLastCopyClosesOnce) {
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    ::close(pipeFds[0]);
    // The bare number is kept so that the descriptor can still be queried after its owners are
    // gone.
    const int fd = pipeFds[1];
    int handedOver = -1;
    {
        PortalStream first{SharedFd::adopt(fd), 7, 0, 0};
        PortalStream second = first;
        EXPECT_EQ(second, first);
        EXPECT_EQ(second.fd.get(), fd);
        // Makes a separate descriptor whose taker must close it, as this test does at the end.
        handedOver = first.fd.duplicateForHandOver();
        EXPECT_GE(handedOver, 0);
        EXPECT_NE(handedOver, fd);
        {
            // Created and destroyed at once: one copy ending must not close the descriptor for the
            // other two.
            PortalStream third = second;
        }
        EXPECT_NE(::fcntl(fd, F_GETFD), -1) << "closed while copies remain";
    }
    // F_GETFD fails on a closed descriptor, so -1 proves that the end of the scope closed it.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the last copy left the descriptor open";
    EXPECT_NE(::fcntl(handedOver, F_GETFD), -1) << "the hand-over duplicate belongs to its taker";
    // The duplicate must keep close-on-exec, or programs started later would inherit it.
    EXPECT_TRUE(::fcntl(handedOver, F_GETFD) & FD_CLOEXEC);
    ::close(handedOver);
    EXPECT_FALSE(SharedFd::adopt(-1).valid());
    // With nothing to duplicate, the result is -1 instead of an exception.
    EXPECT_EQ(SharedFd{}.duplicateForHandOver(), -1);
}

// ---- the capture stream of the application -----------------------------------------------------

namespace {

struct CollectingOutput final : CaptureStreamOutput {
    std::mutex mutex;
    std::vector<CaptureSample> screen;
    // Drops other output types and samples without a picture, so count() counts screen pictures
    // only and each stored sample can be dereferenced.
    void stream(CaptureStream&, const CaptureSample& sample, CaptureOutputType type) override {
        std::lock_guard lock(mutex);
        if (type == CaptureOutputType::screen && sample.picture) screen.push_back(sample);
    }
    size_t count() {
        std::lock_guard lock(mutex);
        return screen.size();
    }
};

struct StopDelegate final : CaptureStreamDelegate {
    // Atomic because the test polls it while the callback may be running on another thread.
    std::atomic<int> calls{0};
    void streamDidStop(CaptureStream&, const std::string&) override { ++calls; }
};

}  // namespace

// The filter names both a window and a portal stream, and the portal stream must win. Pictures,
// the loss of the node and the final stop are followed through to the output and the delegate.
TEST_F(PipeWireScreenStreamTest, AFilterWithAPortalStreamTakesItsPicturesFromPipeWire) {
    publish({"BGRx", 320, 240, 0x3060F0, 0x3060F0});
    CaptureContentFilter filter;
    filter.kind = CaptureContentFilter::Kind::window;
    filter.windowID = 123456;  // no such X window: the X server is never asked
    filter.portal = portalStream(320, 240);
    SampleQueue queue("com.tavlen.screenrecording.samples");
    CollectingOutput output;
    StopDelegate delegate;
    {
        // The inner scope destroys the stream before the final checks, while the queue, output and
        // delegate it uses, declared earlier, are still alive.
        SystemCaptureStream stream(filter, configurationOf(320, 240), &delegate, nullptr, ":65000");
        stream.addOutput(CaptureOutputType::screen, output, queue);
        stream.startCapture();
        ASSERT_TRUE(eventually([&] { return output.count() >= 2; }));
        source_.removeNode();
        ASSERT_TRUE(eventually([&] { return delegate.calls.load() >= 1; }));
        stream.stopCapture();
    }
    // Still one call after the lost node, stopCapture() and the destructor, so the owner's own
    // stop is not reported on top.
    EXPECT_EQ(delegate.calls.load(), 1);
    std::lock_guard lock(output.mutex);
    EXPECT_EQ(rgbAt(*output.screen.back().picture, 100, 100), 0x3060F0u);
}

}  // namespace platform::capture::testing
