// Real encodes through the queue, judged by ffprobe: three quality settings of a 1080p clip,
// a change of container, and the audio copied or re-encoded.
#include "EncodeQueueTestSupport.h"

#include <cmath>

using namespace tavlen;
using namespace enctest;

namespace {

// Builds two source clips once for the suite, encodes them through queues and checks what ffprobe
// reads from the results. Each test makes its own queue, adds items, calls run() and waits until
// the items have ended; statuses and output files are read after that, when they are settled.
// Sources and outputs share one scratch folder that stays until the suite is torn down, so the
// tests give their outputs different names.
class EncodeJudge : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        mediatest::app();
        folder_ = scratch("encode-judge");
        makeClip(folder_ / "hd.mov", "1920x1080", 1);
        make(folder_ / "talk.mkv", {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=1", "-f", "lavfi", "-i",
                                    "sine=f=300:d=1", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                                    "-b:a", "256k", "-shortest"});
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    void SetUp() override { ORVIK_REQUIRE_TOOL("ffprobe"); }

    // Sets the output path and the settings on the item itself, so neither the queue's naming nor
    // its shared settings come into play.
    static EncodeItem toolItem(const fs::path& in, const fs::path& out, VideoEncodeSettings s) {
        EncodeItem it;
        it.inputURL = in;
        it.outputURL = out;
        it.ownSettings = s;
        return it;
    }

    static fs::path folder_;
};

fs::path EncodeJudge::folder_;

TEST_F(EncodeJudge, ThreeQualitiesKeepTheFormatAndShrinkWithQuality) {
    auto q = makeQueue();
    struct Case {
        int crf;
        const char* name;
    };
    // Ordered from the lowest CRF to the highest: the size check below compares each file with the
    // one before it, and items()[i] is matched to cases[i] by this order.
    const Case cases[] = {{18, "q18.mp4"}, {24, "q24.mp4"}, {30, "q30.mp4"}};
    for (const auto& c : cases) {
        VideoEncodeSettings s;
        s.crf = c.crf;
        s.preset = EncodePreset::veryfast;
        s.fastStart = false;
        q->append(toolItem(folder_ / "hd.mov", folder_ / c.name, s));
    }
    q->run();
    ASSERT_TRUE(waitFor([&] { return allEnded(*q); }));
    const double sourceDuration = std::stod(probe(folder_ / "hd.mov")["format"]["duration"].get<std::string>());
    // Starts at the largest value so that the first file passes whatever its size.
    std::int64_t previous = INT64_MAX;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto& it = q->items()[i];
        ASSERT_EQ(it.status, EncodeItem::Status::finished) << it.errorMessage.value_or("");
        auto p = probe(folder_ / cases[i].name);
        auto v = stream(p, "video");
        EXPECT_EQ(v.value("codec_name", ""), "h264");
        EXPECT_EQ(v.value("pix_fmt", ""), "yuv420p");
        EXPECT_EQ(v.value("r_frame_rate", ""), "30/1");
        EXPECT_EQ(v.value("width", 0), 1920);
        EXPECT_EQ(v.value("height", 0), 1080);
        const double duration = std::stod(p["format"]["duration"].get<std::string>());
        // Allows one frame at 30 fps plus a millisecond, about 34 ms, for rounding to whole
        // frames.
        EXPECT_NEAR(duration, sourceDuration, 1.0 / 30 + 1e-3);
        const std::int64_t size = static_cast<std::int64_t>(fs::file_size(folder_ / cases[i].name));
        EXPECT_EQ(it.outputBytes, size);
        EXPECT_LT(size, previous);
        previous = size;
    }
}

TEST_F(EncodeJudge, ConvertsAnotherContainerToMP4BesideTheInput) {
    auto q = makeQueue();
    q->enqueue({folder_ / "talk.mkv"});
    ASSERT_EQ(q->items().size(), 1u);
    EXPECT_EQ(q->items()[0].outputURL, folder_ / "talk_compressed.mp4");
    q->run();
    ASSERT_TRUE(waitFor([&] { return allEnded(*q); }));
    ASSERT_EQ(q->items()[0].status, EncodeItem::Status::finished) << q->items()[0].errorMessage.value_or("");
    auto p = probe(folder_ / "talk_compressed.mp4");
    // ffprobe lists several names for this family of containers, separated by commas, so the test
    // looks for mp4 within the text.
    EXPECT_NE(p["format"].value("format_name", "").find("mp4"), std::string::npos);
    EXPECT_EQ(stream(p, "video").value("codec_name", ""), "h264");
    EXPECT_EQ(stream(p, "audio").value("codec_name", ""), "aac");
}

TEST_F(EncodeJudge, AudioIsCopiedOrReencodedAtTheChosenRate) {
    auto q = makeQueue();
    // Leaves the audio mode at its default, which the checksum comparison below expects to be a
    // copy.
    VideoEncodeSettings copy;
    copy.preset = EncodePreset::veryfast;
    VideoEncodeSettings aac = copy;
    aac.audio = AudioHandling{AudioHandling::Mode::aac, 96};
    q->append(toolItem(folder_ / "talk.mkv", folder_ / "copy.mp4", copy));
    q->append(toolItem(folder_ / "talk.mkv", folder_ / "aac96.mp4", aac));
    // The tools' items carry no facts: the loop reads them first.
    q->run();
    ASSERT_TRUE(waitFor([&] { return allEnded(*q); }));
    for (const auto& it : q->items()) ASSERT_EQ(it.status, EncodeItem::Status::finished) << it.errorMessage.value_or("");
    // Equal checksums of the audio packets show that the stream passed through untouched, although
    // the container changed.
    EXPECT_EQ(packetsMD5(folder_ / "copy.mp4", "0:a"), packetsMD5(folder_ / "talk.mkv", "0:a"));
    EXPECT_NE(packetsMD5(folder_ / "aac96.mp4", "0:a"), packetsMD5(folder_ / "talk.mkv", "0:a"));
    auto a = stream(probe(folder_ / "aac96.mp4"), "audio");
    EXPECT_EQ(a.value("codec_name", ""), "aac");
    // ffprobe gives the rate as text; a missing one becomes 0 and fails the lower bound. The
    // accepted band is 67,200 to 124,800 bits per second, well below the 256k asked for in the
    // source.
    const double rate = std::stod(a.value("bit_rate", "0"));
    EXPECT_GT(rate, 96000 * 0.7);
    EXPECT_LT(rate, 96000 * 1.3);
}

}  // namespace
