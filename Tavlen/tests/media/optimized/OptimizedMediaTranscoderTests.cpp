// Chunks made from long-GOP sources, judged by ffprobe: dense keyframes, no frame reordering,
// High profile, no audio, source timestamps, the display rotation kept, big pictures halved;
// sources the preview cannot be proxied from are refused with their reason.
#include "Tavlen/media/optimized/OptimizedMediaTranscoder.h"

#include "Tavlen/tests/media/MediaFixtures.h"
#include "model/rules/OptimizedMediaPlan.h"
#include "Tavlen/media/ffmpeg/MediaProbe.h"
#include "Tavlen/media/optimized/DecodeSpeed.h"
#include "Tavlen/media/read/BackgroundReadHold.h"
#include "platform/media/ChunkEncoder.h"
#include "Tavlen/tests/media/PrivateMediaCache.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <locale>
#include <random>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>

namespace fs = std::filesystem;

namespace tavlen {
namespace {

namespace Transcoder = OptimizedMediaTranscoder;
namespace Store = OptimizedMediaStore;
using Failure = Transcoder::Failure;

// The media paths come from a fixture cache shared between test processes, so tests read them and
// write nothing there. Whatever a test creates goes under `folder`.
struct Sources {
    fs::path folder;
    fs::path longGop1080;  // 13 s at 25 fps, keyframes 300 frames (12 s) apart, B-frames, with audio
    fs::path small4k;      // 3840x2160, 2 s
    fs::path phone;        // 640x360 stored, shown turned by 90 degrees
    fs::path tenBit, hlg, pq, prores, mjpeg, audioOnly;
    fs::path ntsc;  // 29.97 fps: 10 s is no whole number of its frames
};

// The output path must come last on ffmpeg's command line, after the options that apply to it.
// ASSERT_EQ returns from this helper alone, so a calling test still goes on after a failed encode
// and meets a missing or broken file.
void make(const fs::path& out, std::vector<std::string> args) {
    std::vector<std::string> argv = {"ffmpeg", "-y", "-v", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(out.string());
    const auto r = mediatest::runTool(argv, true);
    ASSERT_EQ(r.exitCode, 0) << r.out;
}

// The lambda runs on the first call, and C++ makes that initialisation happen once even with
// several threads. Later calls return the same paths, so every test after the first gets them
// without building anything.
const Sources& sources() {
    static const Sources s = [] {
        // The sources come from the build tree's fixture folder, made once for every test process;
        // what the tests write goes to this process's own folder.
        Sources s;
        // Static, so that the folder object lives until the process ends. A plain local would be
        // destroyed when the lambda returns, while `s.folder` goes on naming its path.
        static const testing::TempFolder written("optchunks");
        s.folder = written.path();
        // The pixel format is spelled out so that every source built from these arguments has 8
        // bits per sample; the ten-bit source lists its own arguments instead.
        const std::vector<std::string> x264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
        // Takes its first list by value and returns it with the second appended, so calls can be
        // nested: input arguments first, then the shared encoder arguments, then what is special
        // to one source.
        auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
            a.insert(a.end(), b.begin(), b.end());
            return a;
        };
        // 13 s at 25 fps are 325 frames, so `-g 300` puts keyframes at 0 s and 12 s, and chunk 1,
        // which begins at 10 s, starts between them. `-bf 2` has to be given because the ultrafast
        // preset switches B-frames off.
        s.longGop1080 = mediatest::cachedMedia("long-gop.mp4",
            with({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=13", "-f", "lavfi", "-i",
                "sine=frequency=440:duration=13"},
                with(x264, {"-g", "300", "-bf", "2", "-c:a", "aac", "-shortest"})));
        // Only 48 frames long, far below the 300 of `-g`, so the source has a single keyframe at
        // its start. Dense keyframes in its chunk must therefore come from the transcoder.
        s.small4k = mediatest::cachedMedia("uhd.mp4",
            with({"-f", "lavfi", "-i", "testsrc2=size=3840x2160:rate=24:duration=2"}, with(x264, {"-g", "300"})));
        const fs::path plainPhone = mediatest::cachedMedia("phone-plain.mp4",
            with({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30:duration=3"}, with(x264, {"-g", "300"})));
        // A stream copy changes no pixels: the pictures stay stored as 640x360 and just the
        // display metadata asks for the turn. That lets a test tell a kept rotation from one drawn
        // into the pixels.
        s.phone = mediatest::cachedMedia("phone.mp4",
            {"-i", "file:" + plainPhone.string(), "-c", "copy", "-metadata:s:v", "rotate=90"});
        s.tenBit = mediatest::cachedMedia("ten-bit.mp4",
            {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=1", "-c:v", "libx264", "-preset",
                "ultrafast", "-pix_fmt", "yuv420p10le"});
        // Made with the 8-bit arguments and tagged with an HDR transfer function, so a refusal
        // must come from the transfer and cannot be put down to the bit depth. The next source
        // differs from this one in the transfer alone.
        s.hlg = mediatest::cachedMedia("hlg.mp4",
            with({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=1"},
                with(x264, {"-color_primaries", "bt2020", "-colorspace", "bt2020nc", "-color_trc", "arib-std-b67"})));
        s.pq = mediatest::cachedMedia("pq.mp4",
            with({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=1"},
                with(x264, {"-color_primaries", "bt2020", "-colorspace", "bt2020nc", "-color_trc", "smpte2084"})));
        s.prores = mediatest::cachedMedia("prores.mov",
            {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=1", "-c:v", "prores_ks"});
        s.mjpeg = mediatest::cachedMedia("mjpeg.avi",
            {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=1", "-c:v", "mjpeg"});
        // One second longer than a chunk, so that chunk 0 is a full one and its end is set by the
        // ten-second limit, not by the end of the source.
        s.ntsc = mediatest::cachedMedia("ntsc.mp4",
            with({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30000/1001:duration=11"}, with(x264, {"-g", "300"})));
        s.audioOnly = mediatest::cachedMedia("tone.m4a",
            {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac"});
        return s;
    }();
    return s;
}

// The `file:` prefix keeps ffprobe from taking a colon in the path for a protocol name. Parsing
// runs without exceptions, so output that is no JSON comes back as a discarded value rather than
// throwing here.
nlohmann::json ffprobe(const fs::path& file, std::vector<std::string> args) {
    std::vector<std::string> argv = {"ffprobe", "-v", "error", "-of", "json"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("file:" + file.string());
    const auto r = mediatest::runTool(argv);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return nlohmann::json::parse(r.out, nullptr, false);
}

// ffprobe gives times and durations as JSON strings but a rotation as a number, so both forms are
// accepted.
double number(const nlohmann::json& j) { return j.is_string() ? std::stod(j.get<std::string>()) : j.get<double>(); }

// What ffprobe says of a chunk's streams and packets.
struct Judged {
    int videoStreams = 0, audioStreams = 0;
    std::string profile;
    // The -1 is no count ffprobe would give, so a chunk without a video stream cannot pass the
    // check for zero B-frames by its default value.
    int width = 0, height = 0, hasBFrames = -1;
    // NaN is near no number, so the start time check fails when no video stream filled this in.
    double startTime = NAN;
    std::optional<double> rotation;
    double largestKeyframeGap = 0;
    // Holds until a packet disproves it, and so also for a chunk without packets; the packet count
    // has to be checked beside it.
    bool ptsEqualsDts = true;
    int packets = 0;
    // As ffmpeg's header trace reads them, the picture parameter sets' entropy_coding_mode_flag
    // values and the slices' disable_deblocking_filter_idc values: a preview copy is coded to
    // decode cheaply, with CAVLC (0) and without the deblocking filter (1).
    std::set<int> entropyCodingModes, deblockingOff;
};

// Every value the header trace gives the syntax element `element`.
std::set<int> headerValues(const fs::path& chunk, std::string_view element) {
    // The trace_headers filter prints each H.264 header field as the packets pass through. With
    // `-c copy` nothing is encoded again, so the values are those stored in the chunk. The log
    // goes to stderr, hence the `true`: the text is searched in `r.out`.
    const auto r = mediatest::runTool({"ffmpeg", "-nostdin", "-v", "trace", "-i", "file:" + chunk.string(), "-c", "copy",
                                       "-bsf:v", "trace_headers", "-f", "null", "-"},
                                      true);
    // A trace is very long, so a failure shows its last 2000 characters, where ffmpeg's final
    // error stands. Shorter output is shown whole, from position 0.
    EXPECT_EQ(r.exitCode, 0) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    // Repeated values collapse into one entry. Comparing the set with {0} thus proves two things:
    // the element was found at least once, and no occurrence had another value.
    std::set<int> modes;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find(element);
        if (at == std::string::npos) continue;
        // The value follows the last equals sign on the line. A line that names the element
        // without such a sign after it is passed over, which also keeps std::stoi from text that
        // is no number.
        const auto eq = line.rfind('=');
        if (eq != std::string::npos && eq > at) modes.insert(std::stoi(line.substr(eq + 1)));
    }
    return modes;
}

// Gives nothing when the stream has no side data or none of its entries carries a rotation, so a
// missing display matrix stays distinct from a rotation of 0.
std::optional<double> rotationOf(const nlohmann::json& stream) {
    if (!stream.contains("side_data_list")) return std::nullopt;
    for (const auto& side : stream["side_data_list"])
        if (side.contains("rotation")) return number(side["rotation"]);
    return std::nullopt;
}

// `end` is a time on the source's clock, like the chunk's own timestamps: 13 for a chunk covering
// 10 s to 13 s, not 3. It closes the last keyframe gap, which no later keyframe would measure.
// With a keyframe at 12.5 s that gap is 13 - 12.5 - 1/60, about 0.483 s.
Judged judge(const fs::path& chunk, double end) {
    Judged j;
    const auto streams = ffprobe(chunk, {"-show_streams"});
    for (const auto& st : streams["streams"]) {
        if (st["codec_type"] == "audio") ++j.audioStreams;
        if (st["codec_type"] != "video") continue;
        ++j.videoStreams;
        j.profile = st.value("profile", "");
        j.width = st["width"];
        j.height = st["height"];
        j.hasBFrames = st["has_b_frames"];
        j.startTime = number(st["start_time"]);
        j.rotation = rotationOf(st);
    }
    const auto packets = ffprobe(chunk, {"-select_streams", "v:0", "-show_entries", "packet=pts_time,dts_time,flags"});
    // NaN stands for no keyframe seen yet, so the first keyframe opens a gap without measuring
    // one. Were it 0, chunk 1 would show a false gap of 10 s at its start.
    double lastKey = NAN;
    for (const auto& p : packets["packets"]) {
        ++j.packets;
        const double pts = number(p["pts_time"]);
        // The two times are compared as ffprobe printed them, so no rounding can hide a
        // difference. A reordered frame is decoded at another time than it is shown.
        if (p["pts_time"] != p["dts_time"]) j.ptsEqualsDts = false;
        if (p["flags"].get<std::string>().find('K') != std::string::npos) {
            if (!std::isnan(lastKey)) j.largestKeyframeGap = std::max(j.largestKeyframeGap, pts - lastKey);
            lastKey = pts;
        }
    }
    // The frames after the last keyframe lie within half a second of it too.
    if (!std::isnan(lastKey)) j.largestKeyframeGap = std::max(j.largestKeyframeGap, end - lastKey - 1.0 / 60);
    j.entropyCodingModes = headerValues(chunk, "entropy_coding_mode_flag");
    j.deblockingOff = headerValues(chunk, "disable_deblocking_filter_idc");
    return j;
}

// ffmpeg's PSNR over all planes of a chunk against the source frames of whole seconds
// [start, end) it stands for, in dB; NaN when ffmpeg gives none.
double psnrAgainstSource(const fs::path& chunk, const fs::path& source, int start, int end) {
    // The chunk starts at its source time and the trimmed source does too, but both are moved to
    // zero so that psnr pairs frame with frame. Without the trim the chunk's first picture would
    // be compared with the source's very first one.
    const std::string graph = "[0:v]setpts=PTS-STARTPTS[copy];[1:v]trim=start=" + std::to_string(start) +
                              ":end=" + std::to_string(end) + ",setpts=PTS-STARTPTS[source];[copy][source]psnr";
    const auto r = mediatest::runTool({"ffmpeg", "-nostdin", "-i", "file:" + chunk.string(), "-i",
                                       "file:" + source.string(), "-lavfi", graph, "-f", "null", "-"},
                                      true);
    EXPECT_EQ(r.exitCode, 0) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    // The summary is printed at the end of the run, so the search goes backwards. The 8 skipped
    // below is the length of "average:".
    const auto at = r.out.rfind("average:");
    if (at == std::string::npos) return NAN;
    std::istringstream number(r.out.substr(at + 8));
    // ffmpeg writes a decimal point, so the number is read with the classic locale and does not
    // depend on the one the process runs in.
    number.imbue(std::locale::classic());
    double db = NAN;
    number >> db;
    return db;
}

// Gives each test a store of its own, so index contents, file counts and used bytes reflect what
// that test made and nothing left by another.
class OptimizedMediaTranscoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // The folder is named here but not created. A test below relies on that when it checks
        // that a refused chunk leaves no root behind.
        root_ = sources().folder / ("cache-" + std::to_string(rd()));
        Store::setRootOverride(root_);
    }
    void TearDown() override {
        // The store is pointed back at the process's private root before the folder goes, so
        // nothing run later works on a deleted one. Removal ignores errors, since a test may never
        // have created the folder.
        Store::setRootOverride(mediatest::privateOptimizedMediaRoot());
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    static Transcoder::Source load(const fs::path& file) {
        auto loaded = Transcoder::loadSource(file);
        if (auto* f = std::get_if<Failure>(&loaded)) ADD_FAILURE() << f->text;
        // After a failed load the reason is already reported, and this std::get throws, which ends
        // the test instead of letting it go on with an empty source.
        return std::get<Transcoder::Source>(loaded);
    }
    // Runs the transcoder in the calling thread with a flag nobody sets, so the flag may live on
    // the stack. Tests that cancel call `transcode` themselves.
    static Transcoder::Result<fs::path> chunk(const Transcoder::Source& s, std::int64_t n, Transcoder::Limits limits = {}) {
        OptimizedMediaTranscoder::CancelFlag flag;
        return Transcoder::transcode(s, n, flag, limits);
    }
    // A folder that does not exist sets the error code and counts as 0, so callers can ask about a
    // chunk folder that may never have been made.
    static std::size_t filesIn(const fs::path& folder) {
        std::size_t n = 0;
        std::error_code ec;
        for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); ++it) ++n;
        return n;
    }
    fs::path root_;
};

TEST_F(OptimizedMediaTranscoderTest, ChunksOfALongGopSourceSeekCheaplyAndKeepSourceTime) {
    const Transcoder::Source src = load(sources().longGop1080);
    EXPECT_NEAR(src.duration, 13, 0.05);
    const auto sourceStreams = ffprobe(sources().longGop1080, {"-show_streams", "-select_streams", "v:0"});
    // Without B-frames in the source, the later check that the chunk reorders nothing would pass
    // even if the transcoder copied the source's frame order.
    ASSERT_GT(sourceStreams["streams"][0]["has_b_frames"].get<int>(), 0) << "the source reorders frames";
    // Chunk 1 lies between two keyframes of the source: reading starts 10 s before it.
    for (std::int64_t n : {1}) {
        const auto made = chunk(src, n);
        ASSERT_TRUE(std::holds_alternative<fs::path>(made)) << std::get<Failure>(made).text;
        const fs::path file = std::get<fs::path>(made);
        EXPECT_EQ(file, root_ / Store::folderName(src.identity) / ("chunk-" + std::to_string(n) + ".mov"));
        // The last chunk is cut short by the source: min(13, 20) gives 13, so chunk 1 lasts 3 s.
        const double end = std::min(src.duration, 10.0 * n + 10);
        const Judged j = judge(file, end);
        EXPECT_EQ(j.videoStreams, 1);
        EXPECT_EQ(j.audioStreams, 0);
        EXPECT_EQ(j.profile, "High");
        EXPECT_EQ(j.entropyCodingModes, std::set<int>{0}) << "coded with CAVLC";
        EXPECT_EQ(j.deblockingOff, std::set<int>{1}) << "coded without the deblocking filter";
        EXPECT_EQ(j.hasBFrames, 0);
        EXPECT_TRUE(j.ptsEqualsDts) << "no frame reordering";
        EXPECT_EQ(j.width, 1920);
        EXPECT_EQ(j.height, 1080);
        // Chunk 1 must begin at 10 s and not at zero, which is what lets a reader look up a source
        // time in it without converting.
        EXPECT_NEAR(j.startTime, 10.0 * n, 0.002) << "chunk " << n;
        EXPECT_LE(j.largestKeyframeGap, 0.5 + 1e-6) << "chunk " << n;
        // Three seconds at 25 fps are 75 frames; one more or less is allowed for the container's
        // rounding of the source's duration.
        EXPECT_NEAR(j.packets, std::round((end - 10.0 * n) * 25), 1);
        // Made fast, it still looks like its source: a frame out of step or a wrong colour range
        // falls far below this.
        EXPECT_GE(psnrAgainstSource(file, sources().longGop1080, 10, 13), 40.0) << "chunk " << n;
    }
    // The index is looked up by the source file, not by the chunk folder, so this also shows that
    // the stored entry still matches that file.
    const auto index = Store::validIndex(sources().longGop1080);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->chunks.size(), 1u);
    EXPECT_GT(Store::usedBytes(), 0);
    // Nothing but the chunks and the index is left in the folder.
    EXPECT_EQ(filesIn(root_ / Store::folderName(src.identity)), 2u);
    // Chunk 2 would begin at 20 s, past the 13 s the source lasts.
    EXPECT_EQ(std::get<Failure>(chunk(src, 2)), (Failure{Failure::Kind::readerFailed, "块在源的结尾之外"}));
}

// Chunks made one after another go on from the decode the chunk before ended on, instead of
// decoding again from the keyframe before them: the pictures are the same as a chunk made alone.
TEST_F(OptimizedMediaTranscoderTest, AChunkMadeAfterTheOneBeforeItIsTheChunkMadeAlone) {
    const Transcoder::Source src = load(sources().longGop1080);
    // Lists one line per decoded frame, holding its timestamps, size and hash, so equal lists mean
    // equal pictures at equal times. The header lines start with '#' and are dropped.
    const auto pictures = [](const fs::path& file) {
        const auto r = mediatest::runTool({"ffmpeg", "-nostdin", "-v", "error", "-i", "file:" + file.string(), "-f",
                                           "framemd5", "-"});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        std::vector<std::string> frames;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#') frames.push_back(line);
        return frames;
    };
    ASSERT_TRUE(std::holds_alternative<fs::path>(chunk(src, 0)));
    const auto following = chunk(src, 1);
    ASSERT_TRUE(std::holds_alternative<fs::path>(following)) << std::get<Failure>(following).text;
    // The hashes are taken before chunk 1 is made again, because both results are stored under one
    // file name.
    const std::vector<std::string> afterChunk0 = pictures(std::get<fs::path>(following));
    // Drops the decode kept from the earlier chunks, so that the next chunk has to begin at a
    // keyframe. For 10 s that is the one at 0 s, and ten seconds are decoded just to get there.
    platform::media::releaseParkedChunkDecode();
    const auto alone = chunk(src, 1);
    ASSERT_TRUE(std::holds_alternative<fs::path>(alone)) << std::get<Failure>(alone).text;
    const std::vector<std::string> madeAlone = pictures(std::get<fs::path>(alone));
    // Also keeps the comparison below from passing with two empty lists.
    EXPECT_EQ(afterChunk0.size(), 75u) << "3 s at 25 fps";
    EXPECT_EQ(afterChunk0, madeAlone);
}

// A chunk's movie ends at the chunk's end, also where its last frame would reach past it: ten
// seconds of 29.97 fps end inside the 300th frame (which would end at 10.01 s).
TEST_F(OptimizedMediaTranscoderTest, AFullChunkLastsTenSecondsAtAFrameRateThatDoesNotDivideThem) {
    const Transcoder::Source src = load(sources().ntsc);
    const auto made = chunk(src, 0);
    ASSERT_TRUE(std::holds_alternative<fs::path>(made)) << std::get<Failure>(made).text;
    const auto streams = ffprobe(std::get<fs::path>(made), {"-show_streams", "-select_streams", "v:0"});
    ASSERT_EQ(streams["streams"].size(), 1u);
    // The tolerance is far smaller than the 0.01 s by which an uncut last frame would reach over:
    // 300 x 1001 / 30000 is 10.01 s.
    EXPECT_NEAR(number(streams["streams"][0]["duration"]), 10.0, 0.0005);
    // The 300th frame starts at 299 x 1001 / 30000, about 9.977 s, and belongs to the chunk. The
    // next would start at 10.01 s and does not.
    EXPECT_EQ(judge(std::get<fs::path>(made), 10).packets, 300) << "every frame that starts before 10 s";
}

TEST_F(OptimizedMediaTranscoderTest, A4kSourceIsHalvedAndAPhoneRecordingKeepsItsRotation) {
    const Transcoder::Source uhd = load(sources().small4k);
    const auto uhdChunk = chunk(uhd, 0);
    ASSERT_TRUE(std::holds_alternative<fs::path>(uhdChunk)) << std::get<Failure>(uhdChunk).text;
    const Judged u = judge(std::get<fs::path>(uhdChunk), uhd.duration);
    EXPECT_EQ(u.width, 1920);
    EXPECT_EQ(u.height, 1080);
    EXPECT_LE(u.largestKeyframeGap, 0.5 + 1e-6);
    EXPECT_NEAR(u.startTime, 0, 0.002);

    // The expected rotation is read from the fixture with the same tool, so the test does not
    // depend on which sign ffprobe gives a turn by 90 degrees.
    const auto sourceStreams = ffprobe(sources().phone, {"-show_streams", "-select_streams", "v:0"});
    const auto sourceRotation = rotationOf(sourceStreams["streams"][0]);
    ASSERT_TRUE(sourceRotation) << "the fixture carries a display matrix";
    const Transcoder::Source phone = load(sources().phone);
    const auto phoneChunk = chunk(phone, 0);
    ASSERT_TRUE(std::holds_alternative<fs::path>(phoneChunk)) << std::get<Failure>(phoneChunk).text;
    const Judged p = judge(std::get<fs::path>(phoneChunk), phone.duration);
    EXPECT_EQ(p.width, 640) << "pixels stay unrotated";
    EXPECT_EQ(p.height, 360);
    ASSERT_TRUE(p.rotation);
    EXPECT_DOUBLE_EQ(*p.rotation, *sourceRotation);
}

TEST_F(OptimizedMediaTranscoderTest, TenBitHlgAndPqSourcesAreRefusedWithTheirReason) {
    struct Case {
        fs::path file;
        std::string reason;
    };
    for (const Case& c : std::vector<Case>{{sources().tenBit, "10-bit"},
                                           {sources().hlg, "HDR (arib-std-b67)"},
                                           {sources().pq, "HDR (smpte2084)"}}) {
        const auto loaded = Transcoder::loadSource(c.file);
        ASSERT_TRUE(std::holds_alternative<Failure>(loaded)) << c.file;
        // Kind and text are both compared, so changing the wording of a reason breaks this test.
        // The HDR reasons carry the transfer name as ffmpeg spells it.
        EXPECT_EQ(std::get<Failure>(loaded), (Failure{Failure::Kind::unsupportedSource, c.reason}));
    }
    EXPECT_EQ(std::get<Failure>(Transcoder::loadSource(sources().audioOnly)), (Failure{Failure::Kind::noVideoTrack, {}}));
    EXPECT_EQ(std::get<Failure>(Transcoder::loadSource(sources().folder / "gone.mp4")),
              (Failure{Failure::Kind::readerFailed, "stat"}));
}

// All three clips get the same duration and keyframe interval, so those cannot explain why just
// the H.264 source is planned. ProRes and MJPEG code each frame on its own and are quick to seek
// in already.
TEST_F(OptimizedMediaTranscoderTest, ProResAndMjpegSourcesAreNotPlanned) {
    TimelineState state;
    for (const fs::path& file : {sources().prores, sources().mjpeg, sources().longGop1080}) {
        const auto probed = MediaProbe::probe(file, mediatest::ffmpegPath());
        ASSERT_TRUE(std::holds_alternative<MediaInfo>(probed)) << file;
        EditClip c;
        c.sourceURL = "file://" + file.string();
        c.sourceDuration = 1;
        MediaInfo info = std::get<MediaInfo>(probed);
        info.keyframeInterval = 10;  // as if every source were slow to seek in
        c.info = info;
        state.mainClips = [&] {
            std::vector<EditClip> clips(state.mainClips.begin(), state.mainClips.end());
            clips.push_back(c);
            return clips;
        }();
    }
    EXPECT_EQ(OptimizedMediaPlan::sourcesNeedingOptimization(state, 240),
              (std::set<std::string>{"file://" + sources().longGop1080.string()}));
}

TEST_F(OptimizedMediaTranscoderTest, ChunksBeyondTheEndAndOverrunStepsFailWithoutTouchingTheIndex) {
    const Transcoder::Source src = load(sources().phone);
    EXPECT_EQ(std::get<Failure>(chunk(src, 1)), (Failure{Failure::Kind::readerFailed, "块在源的结尾之外"}));
    // The refusal comes before anything is written: not even the store's root exists.
    EXPECT_FALSE(fs::exists(root_));

    // A step that takes longer than its limit gives the chunk up, and the queue goes on.
    const auto stuck = chunk(src, 0, Transcoder::Limits{Store::defaultCapacityBytes, std::chrono::milliseconds(0)});
    ASSERT_TRUE(std::holds_alternative<Failure>(stuck));
    EXPECT_EQ(std::get<Failure>(stuck).kind, Failure::Kind::writerFailed);
    EXPECT_EQ(std::get<Failure>(stuck).text.rfind("timed out", 0), 0u) << std::get<Failure>(stuck).text;
    EXPECT_EQ(filesIn(root_ / Store::folderName(src.identity)), 0u) << "the temporary file is removed";
    EXPECT_FALSE(Store::validIndex(sources().phone));

    OptimizedMediaTranscoder::CancelFlag cancelled;
    // Set before the call, so the transcoder meets a cancelled flag from the start. It answers
    // with its own failure kind and no text, and leaves no file behind.
    cancelled.cancelled = true;
    EXPECT_EQ(std::get<Failure>(Transcoder::transcode(src, 0, cancelled, {})), (Failure{Failure::Kind::cancelled, {}}));
    EXPECT_EQ(filesIn(root_ / Store::folderName(src.identity)), 0u);
}

TEST_F(OptimizedMediaTranscoderTest, AChunkWaitsWhileAnExportRunsAndIsMadeOnceItEnds) {
    const Transcoder::Source src = load(sources().phone);
    const fs::path stored = root_ / Store::folderName(src.identity) / "chunk-0.mov";
    struct Case {
        const char* name;
        bool cancelWhileHeld;
    };
    // The order matters because both cases share one store. The cancelled case expects no chunk
    // file, and the released one leaves it there.
    for (const Case& c : {Case{"cancelled while held", true}, Case{"released", false}}) {
        SCOPED_TRACE(c.name);
        OptimizedMediaTranscoder::CancelFlag flag;
        std::optional<Transcoder::Result<fs::path>> made;
        // Taken before the worker starts, so the transcode cannot slip through ahead of it. The
        // pointer allows the hold to end at a chosen moment rather than at the end of the block.
        auto hold = std::make_unique<BackgroundReadHold::Scope>();
        // No ASSERT may stand between this line and the join: returning early would destroy a
        // running thread and terminate the process. The worker writes `made` and this thread reads
        // it after the join, so it needs no lock.
        std::thread worker([&] { made = Transcoder::transcode(src, 0, flag, {}); });
        // However long the export runs, no chunk is stored while it does.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_FALSE(fs::exists(stored));
        // In this case the hold stays in place until after the join, which proves that a waiting
        // transcode notices the cancel by itself. If it did not, the join would never return.
        if (c.cancelWhileHeld) flag.cancelled = true;
        else hold.reset();
        worker.join();
        hold.reset();
        ASSERT_TRUE(made.has_value());
        if (c.cancelWhileHeld) {
            EXPECT_EQ(std::get<Failure>(*made), (Failure{Failure::Kind::cancelled, {}}));
            EXPECT_FALSE(fs::exists(stored));
        } else {
            ASSERT_TRUE(std::holds_alternative<fs::path>(*made));
            EXPECT_EQ(std::get<fs::path>(*made), stored);
            // 3 s at 30 fps are 90 packets; the bound of 80 proves a whole chunk without fixing
            // the exact count.
            EXPECT_GE(ffprobe(stored, {"-show_packets"})["packets"].size(), 80u) << "3 s at 30 fps";
        }
    }
}

TEST(OptimizedMediaTranscoderRules, TargetSizeAndBitRate) {
    struct Case {
        double w, h;
        Transcoder::Size size;
        std::int64_t bitRate;
    };
    // The rates fit 12,000,000 for 1920x1080 scaled by pixel count: 2560x1440 has 1.78 times the
    // pixels and gets 21,333,333. The ends are clamped, as 3840x2160 would reach 48,000,000 but
    // gets 40,000,000, and 640x360 would get 1,333,333 but is raised to 2,000,000. Odd sides
    // become even, 1919 turning into 1920 and 1 into 2, while 2560x1440 is not halved.
    for (const Case& c : std::vector<Case>{{3840, 2160, {1920, 1080}, 12'000'000},
                                           {2560, 1440, {2560, 1440}, 21'333'333},
                                           {1919, 1080, {1920, 1080}, 12'000'000},
                                           {7680, 4320, {3840, 2160}, 40'000'000},
                                           {1280, 720, {1280, 720}, 5'333'333},
                                           {640, 360, {640, 360}, 2'000'000},
                                           {1, 1, {2, 2}, 2'000'000}}) {
        const auto size = Transcoder::targetSize(c.w, c.h);
        EXPECT_EQ(size, c.size) << c.w << "x" << c.h;
        EXPECT_EQ(Transcoder::averageBitRate(size.width, size.height), c.bitRate) << c.w << "x" << c.h;
    }
}

TEST(DecodeSpeedMeasurement, MeasuresOnRealFramesAndGivesNothingBelowTenFrames) {
    const auto speed = DecodeSpeed::decodeFPS(sources().longGop1080, DecodeSpeed::measuredFrames);
    ASSERT_TRUE(speed);
    EXPECT_GT(*speed, 0);
    const fs::path few = sources().folder / "five-frames.mp4";
    make(few, {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25", "-frames:v", "5", "-c:v", "libx264", "-preset",
               "ultrafast", "-pix_fmt", "yuv420p"});
    // The file holds five frames though 120 are asked for, too few to measure, so the answer is
    // empty rather than a rough speed. A source without video, a frame count of zero or less and a
    // missing file end the same way.
    EXPECT_FALSE(DecodeSpeed::decodeFPS(few, 120));
    EXPECT_FALSE(DecodeSpeed::decodeFPS(sources().audioOnly, 120));
    EXPECT_FALSE(DecodeSpeed::decodeFPS(sources().longGop1080, 0));
    EXPECT_FALSE(DecodeSpeed::decodeFPS(sources().longGop1080, -3));
    EXPECT_FALSE(DecodeSpeed::decodeFPS(sources().folder / "gone.mp4", 120));
}

TEST(DecodeSpeedMeasurement, KeyNamesTheModelAndTheMajorSystemVersion) {
    const std::string key = DecodeSpeed::decodeFPSKey();
    // Built from the same two functions the key should use, so the test holds on whatever machine
    // runs it.
    const std::string expected =
        "optimizedMedia.decodeFPS." + DecodeSpeed::hardwareModelName() + "." + DecodeSpeed::majorSystemVersion();
    EXPECT_EQ(key, expected);
    EXPECT_FALSE(DecodeSpeed::hardwareModelName().empty());
    const std::string major = DecodeSpeed::majorSystemVersion();
    EXPECT_EQ(major.find_first_not_of("0123456789"), std::string::npos) << major;
}

}  // namespace
}  // namespace tavlen
