// Every path that writes video here (the upscale cut, optimized chunks, the editing copy, still
// clips, region recordings), fed pictures with an odd side from the pixel layouts people bring
// (4:2:0, 4:4:4, 4:2:2, 10-bit, alpha), over one set of sizes. ffprobe judges each file: the size
// its path writes, a pixel format H.264 can hold at that size, and every frame decoded. The tests
// of this area reach all of those paths, so the table lives here.
#include "Tavlen/cloud/generation/PellamEditingCopy.h"
#include "Tavlen/cloud/upscale/UpscaleSourceTrimmer.h"
#include "Tavlen/media/frames/StillImageConversion.h"
#include "Tavlen/media/optimized/OptimizedMediaTranscoder.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/media/OddSizeMedia.h"
#include "model/project/StillImageClipFactory.h"
#include "platform/capture/ScreenRecordingWriter.h"
#include "platform/capture/tests/PatientRecordingOutput.h"
#include "platform/capture/tests/SyntheticSamples.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tavlen;

using oddsize::judge;
using oddsize::kSizes;
using oddsize::PictureSize;
using oddsize::sizeName;
using oddsize::Written;

// A source of `layout` at `size`: 1 s at 24 fps of a moving pattern, cut from an even picture in
// RGB so that the odd side is the file's own.
struct SourceLayout {
    const char* name;
    const char* extension;
    std::vector<std::string> codec;
    bool stillImage = false;
};

const SourceLayout kMovies[] = {
    {"4:2:0 VP9", "webm", {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-pix_fmt", "yuv420p"}},
    {"4:4:4 H.264", "mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv444p"}},
    {"4:2:2 FFV1", "mkv", {"-c:v", "ffv1", "-pix_fmt", "yuv422p"}},
    {"10-bit VP9", "webm", {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-pix_fmt", "yuv420p10le"}},
    {"alpha QuickTime Animation", "mov", {"-c:v", "qtrle", "-pix_fmt", "argb"}},
};
const SourceLayout kStills[] = {
    {"4:4:4 JPEG", "jpg", {"-pix_fmt", "yuvj444p"}, true},
    {"4:2:2 JPEG", "jpg", {"-pix_fmt", "yuvj422p"}, true},
    {"16-bit PNG", "png", {"-pix_fmt", "rgb48be"}, true},
    {"alpha PNG", "png", {"-pix_fmt", "rgba"}, true},
};

fs::path sourceFile(const SourceLayout& layout, PictureSize size) {
    std::string name = std::string(layout.name) + "-" + sizeName(size) + "." + layout.extension;
    for (char& c : name)
        if (c == ' ' || c == ':') c = '_';
    std::string picture = "testsrc2=size=722x406:rate=24:duration=1,format=rgba,crop=" + std::to_string(size.width) +
                          ":" + std::to_string(size.height) + ":0:0";
    // The alpha pictures are half see-through, so a still becomes the alpha movie and its matte.
    if (std::string(layout.name).starts_with("alpha")) picture += ",colorchannelmixer=aa=0.5";
    std::vector<std::string> args{"-f", "lavfi", "-i", picture};
    if (layout.stillImage) args.insert(args.end(), {"-frames:v", "1"});
    args.insert(args.end(), layout.codec.begin(), layout.codec.end());
    return mediatest::cachedMedia(name, args);
}

int evenUp(int side) { return side + side % 2; }
int evenDown(int side) { return side - side % 2; }
// A fitted still: inside the box of even sides at most the picture's own (and 1920 × 1080), the
// aspect ratio kept to the nearest pixel, then an odd side padded.
PictureSize fittedStill(PictureSize z) {
    const int boxW = evenDown(std::min(z.width, 1920)), boxH = evenDown(std::min(z.height, 1080));
    const int w = std::min<int>(boxW, std::lround(double(boxH) * z.width / z.height));
    const int h = std::min<int>(boxH, std::lround(double(boxW) * z.height / z.width));
    return {evenUp(w), evenUp(h)};
}
// The picture format H.264 holds at a size: 4:2:0 needs even sides.
std::string h264Format(int width, int height) { return width % 2 || height % 2 ? "yuv444p" : "yuv420p"; }

// What a path is to write from a source of a size: the file's size and pixel format, or the
// refusal it gives instead.
struct Expected {
    int width = 0, height = 0;
    std::string pixelFormat;  // a prefix of ffprobe's name
    std::string codec;
    std::string refusal;      // when the path refuses the source
};

class OddSizeEncoding : public ::testing::Test {
protected:
    void SetUp() override {
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ORVIK_REQUIRE_TOOL("ffprobe");
        char pattern[] = "/tmp/orvik-odd-size-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        // The still clips are cached under the user's cache folder: this run's own.
        if (const char* cache = std::getenv("XDG_CACHE_HOME")) savedCache = cache;
        ::setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
    }
    void TearDown() override {
        if (savedCache) ::setenv("XDG_CACHE_HOME", savedCache->c_str(), 1);
        else ::unsetenv("XDG_CACHE_HOME");
        std::error_code ec;
        if (!folder.empty()) fs::remove_all(folder, ec);
    }
    fs::path folder;
    std::optional<std::string> savedCache;
};

// One path: what it writes from `source` into `out` (a file, or a refusal text thrown as a
// string), and what it is to write.
struct EncodingPath {
    const char* name;
    std::function<bool(const SourceLayout&)> takes;
    std::function<fs::path(const fs::path& source, const fs::path& out)> write;
    std::function<Expected(const SourceLayout&, PictureSize)> expected;
};

struct Refused {
    std::string text;
};

fs::path upscaleCut(const fs::path& source, const fs::path& out) {
    auto loaded = UpscaleSourceTrimmer::loadSource(source);
    if (auto* failure = std::get_if<UpscaleSourceTrimmer::Failure>(&loaded)) throw Refused{"load: " + failure->detail};
    const auto& facts = std::get<UpscaleSourceTrimmer::Source>(loaded);
    const UpscaleCancelFlag cancel;
    auto cut = UpscaleSourceTrimmer::trim(facts, 0, facts.duration, out / "cut.mp4", cancel);
    if (auto* failure = std::get_if<UpscaleSourceTrimmer::Failure>(&cut)) throw Refused{failure->detail};
    return std::get<fs::path>(cut);
}

fs::path optimizedChunk(const fs::path& source, const fs::path&) {
    auto loaded = OptimizedMediaTranscoder::loadSource(source);
    if (auto* failure = std::get_if<OptimizedMediaTranscoder::Failure>(&loaded)) throw Refused{failure->text};
    const OptimizedMediaTranscoder::CancelFlag cancel;
    auto chunk = OptimizedMediaTranscoder::transcode(std::get<OptimizedMediaTranscoder::Source>(loaded), 0, cancel, {});
    if (auto* failure = std::get_if<OptimizedMediaTranscoder::Failure>(&chunk)) throw Refused{failure->text};
    return std::get<fs::path>(chunk);
}

fs::path editingCopy(const fs::path& source, const fs::path& out) {
    const fs::path copy = out / "copy.mp4";
    PellamEditingCopy::normalizeVideo(source, copy, mediatest::ffmpegPath());
    return copy;
}

fs::path stillClip(const fs::path& image, bool nativeResolution) {
    return StillImageClipFactory::clip(image, mediatest::ffmpegPath(), nativeResolution);
}

// A region capture of the size, fed the pictures a grabber hands on at that size.
fs::path regionRecording(PictureSize size, const fs::path& out) {
    using namespace capturetest;
    const fs::path movie = out / "region.mov";
    constexpr int64_t base = 10 * kSecond;
    ScreenRecordingWriter writer(movie, std::nullopt, 30, false, size.width, size.height, patientEnvironment());
    writer.start();
    for (int frame = 0; frame < 30; ++frame)
        writer.append(screenSample(base + frame * kSecond / 30, movingPicture(size.width, size.height, frame)), "screen",
                      false);
    writer.finish(base + kSecond);
    return movie;
}

const std::vector<EncodingPath>& paths() {
    static const std::vector<EncodingPath> table{
        // The cut keeps the natural size as it is, odd sides and all.
        {"the upscale cut", [](const SourceLayout& s) { return !s.stillImage; }, upscaleCut,
         [](const SourceLayout&, PictureSize z) {
             return Expected{z.width, z.height, h264Format(z.width, z.height), "h264", {}};
         }},
        // A chunk is made at the nearest even size; a source of more than 8 bits is refused.
        {"an optimized chunk", [](const SourceLayout& s) { return !s.stillImage; }, optimizedChunk,
         [](const SourceLayout& s, PictureSize z) {
             if (std::string(s.name).starts_with("10-bit")) return Expected{0, 0, {}, {}, "10-bit"};
             return Expected{evenUp(z.width), evenUp(z.height), "yuv420p", "h264", {}};
         }},
        // The copy pads an odd side by one row or column.
        {"the editing copy", [](const SourceLayout& s) { return !s.stillImage; }, editingCopy,
         [](const SourceLayout&, PictureSize z) {
             return Expected{evenUp(z.width), evenUp(z.height), "yuv420p", "h264", {}};
         }},
        // A still at its own size is padded to even sides; a fitted one is fitted, then padded.
        {"a still clip at its own size", [](const SourceLayout& s) { return s.stillImage; },
         [](const fs::path& image, const fs::path&) { return stillClip(image, true); },
         [](const SourceLayout& s, PictureSize z) {
             const bool alpha = std::string(s.name).starts_with("alpha");
             return Expected{evenUp(z.width), evenUp(z.height), alpha ? "yuva444p" : "yuv420p",
                             alpha ? "prores" : "h264", {}};
         }},
        {"a fitted still clip", [](const SourceLayout& s) { return s.stillImage; },
         [](const fs::path& image, const fs::path&) { return stillClip(image, false); },
         [](const SourceLayout& s, PictureSize z) {
             const bool alpha = std::string(s.name).starts_with("alpha");
             const PictureSize fitted = fittedStill(z);
             return Expected{fitted.width, fitted.height, alpha ? "yuva444p" : "yuv420p", alpha ? "prores" : "h264", {}};
         }},
    };
    return table;
}

void expectWritten(const fs::path& file, const Expected& want, int minimumFrames) {
    const Written got = judge(file);
    EXPECT_EQ(got.codec, want.codec) << file;
    EXPECT_EQ(got.width, want.width) << file;
    EXPECT_EQ(got.height, want.height) << file;
    EXPECT_TRUE(got.pixelFormat.starts_with(want.pixelFormat)) << got.pixelFormat << " for " << want.pixelFormat;
    EXPECT_GE(got.frames, minimumFrames) << file;
    EXPECT_TRUE(got.decodes) << file << " does not decode cleanly";
}

TEST_F(OddSizeEncoding, EveryPathWritesAPictureFormatItsSizeAllowsFromEverySourceLayout) {
    std::vector<const SourceLayout*> layouts;
    for (const auto& m : kMovies) layouts.push_back(&m);
    for (const auto& s : kStills) layouts.push_back(&s);
    int run = 0;
    for (const PictureSize size : kSizes) {
        for (const EncodingPath& path : paths()) {
            for (const SourceLayout* layout : layouts) {
                if (!path.takes(*layout)) continue;
                SCOPED_TRACE(std::string(path.name) + " of a " + sizeName(size) + " " + layout->name + " source");
                const fs::path source = sourceFile(*layout, size);
                const fs::path out = folder / ("run-" + std::to_string(run++));
                fs::create_directories(out);
                const Expected want = path.expected(*layout, size);
                fs::path file;
                try {
                    file = path.write(source, out);
                } catch (const Refused& refused) {
                    EXPECT_EQ(refused.text, want.refusal);
                    continue;
                } catch (const std::exception& e) {
                    ADD_FAILURE() << e.what();
                    continue;
                }
                ASSERT_TRUE(want.refusal.empty()) << "wrote " << file << " where " << want.refusal << " was due";
                // A second of pictures; a still clip holds 120.
                expectWritten(file, want, layout->stillImage ? 120 : 24);
                if (layout->stillImage && want.codec == "prores") {
                    const fs::path matte = StillImageClipFactory::matteURL(file);
                    expectWritten(matte, {want.width, want.height, "yuv420p", "h264", {}}, 120);
                }
            }
        }
        // A region recording: the capture's size cut to even sides, from the grabber's pictures.
        SCOPED_TRACE("a region recording of " + sizeName(size));
        const fs::path out = folder / ("run-" + std::to_string(run++));
        fs::create_directories(out);
        try {
            expectWritten(regionRecording(size, out), {evenDown(size.width), evenDown(size.height), "yuv420p", "h264", {}},
                          25);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// A size the encoder will not take (here none at all) is the writer's refusal of its input, in
// the cut's own words.
TEST_F(OddSizeEncoding, ASizeTheEncoderRefusesIsTheCutsCanAdd) {
    const fs::path source = sourceFile(kMovies[0], kSizes[0]);
    auto loaded = UpscaleSourceTrimmer::loadSource(source);
    ASSERT_TRUE(std::holds_alternative<UpscaleSourceTrimmer::Source>(loaded));
    auto facts = std::get<UpscaleSourceTrimmer::Source>(loaded);
    facts.naturalWidth = 0.5;  // truncated to 0
    const UpscaleCancelFlag cancel;
    const auto cut = UpscaleSourceTrimmer::trim(facts, 0, facts.duration, folder / "cut.mp4", cancel);
    ASSERT_TRUE(std::holds_alternative<UpscaleSourceTrimmer::Failure>(cut));
    const auto& failure = std::get<UpscaleSourceTrimmer::Failure>(cut);
    EXPECT_EQ(failure.kind, UpscaleSourceTrimmer::Failure::Kind::writerFailed);
    EXPECT_EQ(failure.detail, "canAdd");
    EXPECT_FALSE(fs::exists(folder / "cut.mp4"));
}

}  // namespace
