// Which VAAPI encoder the "hardware" choice runs: the listing ffmpeg gives, the render node that
// opens, and the argument list each choice builds.
#include "core/media/FFmpegCommand.h"
#include "core/media/HardwareEncoders.h"

#include <gtest/gtest.h>

#include <set>

using namespace tavlen;
using Strings = std::vector<std::string>;

namespace {

// The legend rows begin with flag columns much like real encoder rows do, so a reader has to skip
// down to the dashes before it takes names. The text ends with that dashed row, so whatever is
// appended lands inside the table.
constexpr const char* kLegend =
    "Encoders:\n"
    " V..... = Video\n"
    " A..... = Audio\n"
    " S..... = Subtitle\n"
    " .F.... = Frame-level multithreading\n"
    " ..S... = Slice-level multithreading\n"
    " ...X.. = Codec is experimental\n"
    " ....B. = Supports draw_horiz_band\n"
    " .....D = Supports direct rendering method 1\n"
    " ------\n";

std::string listing(const std::string& rows) { return std::string(kLegend) + rows; }

}  // namespace

// A name counts when it stands in the name column of a row after the dashes whose flags start with
// V. Searching the whole text for "h264_vaapi" would wrongly accept the description, audio and
// before-the-dashes cases.
TEST(HardwareEncoders, ReadsTheVaapiVideoEncodersFfmpegLists) {
    struct Case {
        const char* what;
        std::string text;
        Strings expected;
    };
    // The result holds H.264 and HEVC names but not vp9_vaapi, and a repeated row adds its name
    // once. Carriage returns and a last row without a line break or description must not hide a
    // name.
    const Case cases[] = {
        {"both listed, among others",
         listing(" V....D libx264              libx264 H.264 / AVC (codec h264)\n"
                 " V....D h264_vaapi           H.264/AVC (VAAPI) (codec h264)\n"
                 " V....D hevc_vaapi           H.265/HEVC (VAAPI) (codec hevc)\n"
                 " V....D vp9_vaapi            VP9 (VAAPI) (codec vp9)\n"),
         {"h264_vaapi", "hevc_vaapi"}},
        {"only HEVC", listing(" V....D hevc_vaapi           H.265/HEVC (VAAPI) (codec hevc)\n"), {"hevc_vaapi"}},
        {"a build without VAAPI", listing(" V....D libx264              libx264 H.264 / AVC (codec h264)\n"), {}},
        {"named only in another encoder's description",
         listing(" V....D h264_nvenc           NVIDIA NVENC H.264 encoder, not h264_vaapi (codec h264)\n"), {}},
        {"a line that is not a video encoder", listing(" A....D h264_vaapi           misfiled (codec h264)\n"), {}},
        {"before the table's dashes",
         "Encoders:\n V....D h264_vaapi           H.264/AVC (VAAPI) (codec h264)\n", {}},
        {"Windows line ends",
         "Encoders:\r\n ------\r\n V....D h264_vaapi           H.264/AVC (VAAPI) (codec h264)\r\n", {"h264_vaapi"}},
        {"listed twice", listing(" V....D h264_vaapi a\n V....D h264_vaapi b\n"), {"h264_vaapi"}},
        {"nothing at all", "", {}},
        {"the name alone at the end", listing(" V....D h264_vaapi"), {"h264_vaapi"}},
    };
    for (const Case& c : cases) EXPECT_EQ(HardwareEncoders::vaapiEncoders(c.text), c.expected) << c.what;
}

// The order of the list decides, not the number of nodes that open: with both opening, renderD128
// wins, and renderD129 is taken when the first fails.
TEST(HardwareEncoders, TakesTheFirstNodeThatOpens) {
    const Strings nodes = {"/dev/dri/renderD128", "/dev/dri/renderD129"};
    struct Case {
        std::set<std::string> opening;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {{"/dev/dri/renderD128", "/dev/dri/renderD129"}, "/dev/dri/renderD128"},
        {{"/dev/dri/renderD129"}, "/dev/dri/renderD129"},
        {{}, std::nullopt},
    };
    // The probe is passed in, so the test decides which nodes open and needs no graphics device.
    for (const Case& c : cases)
        EXPECT_EQ(HardwareEncoders::firstOpenableNode(nodes, [&](const std::string& n) { return c.opening.count(n) > 0; }),
                  c.expected);
    // The probe would accept anything, but with no nodes there is nothing to offer it.
    EXPECT_EQ(HardwareEncoders::firstOpenableNode({}, [](const std::string&) { return true; }), std::nullopt);
}

TEST(HardwareEncoders, RunsH264OverVaapiOnlyWithTheEncoderAndADevice) {
    struct Case {
        Strings listed;
        std::optional<std::string> node;
        std::optional<HardwareVideoEncoder> expected;
    };
    // Both halves are needed: HEVC alone is not taken in place of H.264, and H.264 without a node
    // is no choice either. An empty result is what leads the argument builder to libx264.
    const Case cases[] = {
        {{"h264_vaapi", "hevc_vaapi"}, "/dev/dri/renderD128", HardwareVideoEncoder{"h264_vaapi", "/dev/dri/renderD128"}},
        {{"h264_vaapi"}, std::nullopt, std::nullopt},
        {{"hevc_vaapi"}, "/dev/dri/renderD128", std::nullopt},
        {{}, "/dev/dri/renderD128", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(HardwareEncoders::choose(c.listed, c.node), c.expected);
}

TEST(HardwareEncoders, TheArgumentsNameTheEncoderThatRuns) {
    const HardwareVideoEncoder vaapi{"h264_vaapi", "/dev/dri/renderD128"};
    struct Case {
        const char* what;
        VideoEncoder encoder;
        std::optional<HardwareVideoEncoder> device;
        std::optional<int> sourceHeight;  // above the 1080 cap: a scale comes first; 16:9 width
        Strings expected;
    };
    // The parts the cases share. Only the middle, from the device or input to the video codec
    // options, differs between them, so a failure points at the encoder choice.
    const Strings head = {"-hide_banner", "-nostdin", "-y", "-loglevel", "error", "-progress", "pipe:1"};
    const Strings tail = {"-c:a", "copy", "-movflags", "+faststart", "file:/media/out.mp4"};
    // Starts from a copy of head, so the shared lists stay unchanged from one case to the next.
    auto join = [&](Strings middle) {
        Strings all = head;
        all.insert(all.end(), middle.begin(), middle.end());
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    // The device is named before the input. Scaling works on frames in ordinary memory, so
    // "format=nv12,hwupload" comes last, converting the frames and moving them to the device for
    // the encoder. VAAPI then gets "-qp" in place of libx264's "-crf", "-preset" and "-pix_fmt".
    // Without a device the hardware choice keeps its quality but uses libx264 with "ultrafast",
    // and the software choice ignores a device that is present.
    const Case cases[] = {
        {"hardware with a device", VideoEncoder::hardware, vaapi, std::nullopt,
         join({"-vaapi_device", "/dev/dri/renderD128", "-i", "file:/media/in.mov", "-vf", "format=nv12,hwupload",
               "-map", "0:v:0", "-map", "0:a:0?", "-c:v", "h264_vaapi", "-qp", "23"})},
        {"hardware with a device, scaled first", VideoEncoder::hardware, vaapi, 2160,
         join({"-vaapi_device", "/dev/dri/renderD128", "-i", "file:/media/in.mov", "-vf",
               "scale=-2:1080,format=nv12,hwupload", "-map", "0:v:0", "-map", "0:a:0?", "-c:v",
               "h264_vaapi", "-qp", "23"})},
        // 720 x 405: 4:2:0 (nv12 and libx264's) takes no odd side.
        {"hardware with a device, an odd size made even first", VideoEncoder::hardware, vaapi, 405,
         join({"-vaapi_device", "/dev/dri/renderD128", "-i", "file:/media/in.mov", "-vf",
               "scale=trunc(iw/2)*2:trunc(ih/2)*2,format=nv12,hwupload", "-map", "0:v:0", "-map", "0:a:0?",
               "-c:v", "h264_vaapi", "-qp", "23"})},
        {"hardware without a device, an odd size made even first", VideoEncoder::hardware, std::nullopt, 405,
         join({"-i", "file:/media/in.mov", "-vf", "scale=trunc(iw/2)*2:trunc(ih/2)*2", "-map", "0:v:0", "-map",
               "0:a:0?", "-c:v", "libx264", "-crf", "23", "-preset", "ultrafast", "-pix_fmt", "yuv420p"})},
        {"hardware without a device", VideoEncoder::hardware, std::nullopt, std::nullopt,
         join({"-i", "file:/media/in.mov", "-map", "0:v:0", "-map", "0:a:0?", "-c:v", "libx264", "-crf", "23",
               "-preset", "ultrafast", "-pix_fmt", "yuv420p"})},
        {"software keeps libx264 whatever the device", VideoEncoder::softwareCRF, vaapi, std::nullopt,
         join({"-i", "file:/media/in.mov", "-map", "0:v:0", "-map", "0:a:0?", "-c:v", "libx264", "-crf", "23",
               "-preset", "slow", "-pix_fmt", "yuv420p"})},
    };
    for (const Case& c : cases) {
        FFmpegCommand cmd;
        cmd.inputPath = "/media/in.mov";
        cmd.outputPath = "/media/out.mp4";
        cmd.mode = FFmpegCommand::Encode{};
        cmd.hasAudio = true;
        cmd.audioCanCopy = true;
        cmd.settings.encoder = c.encoder;
        // Quality 60 gives 23 on both scales, as "-qp" with VAAPI and as "-crf" in the libx264
        // fallback.
        cmd.settings.hardwareQuality = 60;
        cmd.hardwareEncoder = c.device;
        if (c.sourceHeight) {
            // Multiplying first keeps the integer division exact: 2160 * 16 / 9 = 3840 and 405 *
            // 16 / 9 = 720. Computing 16 / 9 first would give 1 and a square picture.
            cmd.sourceWidth = *c.sourceHeight * 16 / 9;
            cmd.sourceHeight = c.sourceHeight;
            // The limit is set for both heights but acts on 2160 alone. A height of 405 is below
            // it, so that case gets just the even-size step.
            cmd.settings.resolution = ResolutionLimit::fhd1080;
        }
        EXPECT_EQ(FFmpegArgumentBuilder::arguments(cmd), c.expected) << c.what;
    }
}

// The frame is written as a PNG, which a video encoder has no part in. Searching each argument for
// "vaapi" catches the device option, the encoder name and any filter naming it, wherever they
// stand in the list.
TEST(HardwareEncoders, AStillFrameNeverUsesTheDevice) {
    FFmpegCommand cmd;
    cmd.inputPath = "/media/in.mov";
    cmd.outputPath = "/tmp/frame.png";
    cmd.mode = FFmpegCommand::StillFrame{1.0};
    cmd.settings.encoder = VideoEncoder::hardware;
    cmd.hardwareEncoder = HardwareVideoEncoder{"h264_vaapi", "/dev/dri/renderD128"};
    for (const std::string& a : FFmpegArgumentBuilder::arguments(cmd)) EXPECT_EQ(a.find("vaapi"), std::string::npos) << a;
}

// These are the values crfForHardwareQuality gives for the same qualities, so a setting keeps its
// number whether the device or libx264 does the encoding. Change one mapping and the other has to
// follow.
TEST(HardwareEncoders, QuantiserFollowsTheQualityScale) {
    struct Case {
        int quality, qp;
    };
    for (const Case& c : {Case{30, 30}, Case{60, 23}, Case{90, 16}})
        EXPECT_EQ(HardwareEncoders::qpForHardwareQuality(c.quality), c.qp) << c.quality;
}
