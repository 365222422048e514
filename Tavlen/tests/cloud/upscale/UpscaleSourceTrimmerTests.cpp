// The on-device cut of an upscale's source, judged by ffprobe on small files ffmpeg makes: one
// H.264 High picture stream at the natural size, the display rotation kept, the range's frames
// from time 0, the encoder's bit rate by its rule, and no file left behind by a failure.
#include "Tavlen/cloud/upscale/UpscaleSourceTrimmer.h"
#include "Tavlen/tests/cloud/generation/ReferenceTestTools.h"
#include "mcp-kit/JSONValue.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace tavlen;
using mcpkit::JSONValue;
using Failure = UpscaleSourceTrimmer::Failure;

namespace {

// Only the exact text "true" counts, so an unset CI or a value such as "1" gives false and missing
// tools then skip the tests instead of failing them.
bool onCI() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// ffprobe's JSON for one file: its streams (with frames counted) and its format.
JSONValue probe(const fs::path& file) {
    // -count_frames makes ffprobe decode each stream, which is what fills nb_read_frames. The
    // "file:" prefix keeps a path that contains a colon from being read as a protocol.
    const auto run = referencetest::runTool("ffprobe", {"-v", "error", "-count_frames", "-show_streams", "-show_format",
                                                        "-of", "json", "file:" + file.string()});
    // A failed run gives back a default JSONValue rather than a test failure here, so the check is
    // left to the caller.
    if (run.status != 0) return {};
    return JSONValue::decode(run.out);
}

// ffprobe writes durations, bit rates and frame counts as JSON strings, unlike width and height,
// so they are parsed from text. A missing member becomes NaN, which equals nothing, not even
// another NaN, so both EXPECT_EQ and EXPECT_NEAR fail on it where a 0 might pass.
double number(const JSONValue& object, const char* key) {
    const std::string* text = object.stringMember(key);
    return text ? std::strtod(text->c_str(), nullptr) : std::nan("");
}

// Fixture that makes its source videos once for the whole suite and keeps them in static members,
// because encoding them again for each test would be slow. Tests read these sources and write
// their results beside them under names from output(). Teardown then removes the folder with
// everything in it.
class UpscaleSourceTrimmerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Returning here leaves `folder` empty and only sets a flag; SetUp then decides for each
        // test whether the missing tools mean a failure or a skip.
        if (referencetest::runTool("ffmpeg", {"-version"}).status != 0 ||
            referencetest::runTool("ffprobe", {"-version"}).status != 0) {
            missingTools = true;
            return;
        }
        // The process id in the name keeps two runs on one machine out of each other's files.
        folder = fs::temp_directory_path() / ("orvik-upscale-trim-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        // The path is returned even when ffmpeg fails. ADD_FAILURE records the problem without
        // returning, which a lambda with a result needs, since the fatal gtest macros only work in
        // void functions.
        auto make = [](const std::string& name, std::vector<std::string> arguments) {
            const fs::path file = folder / name;
            // These go in front of the caller's arguments and the output path goes last, as ffmpeg
            // applies options to the file that follows them. -nostdin stops it reading the
            // terminal and -y overwrites without asking.
            arguments.insert(arguments.begin(), {"-v", "error", "-nostdin", "-y"});
            arguments.push_back(file.string());
            if (referencetest::runTool("ffmpeg", arguments).status != 0) ADD_FAILURE() << "ffmpeg could not make " << name;
            return file;
        };
        // 3 s of 320×180 at 30 fps with sound.
        withSound = make("with-sound.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=3", "-f", "lavfi",
                                            "-i", "sine=frequency=440:duration=3", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                            "-c:a", "aac", "-shortest"});
        // A phone's portrait video: stored landscape, turned by its display matrix.
        rotated = make("phone.mov", {"-i", "file:" + withSound.string(), "-c", "copy", "-metadata:s:v", "rotate=90"});
        // Has a readable media track but no picture, so loading it must end in noVideoTrack rather
        // than in a general read error.
        audioOnly = make("voice.m4a", {"-f", "lavfi", "-i", "sine=frequency=300:duration=2", "-c:a", "aac"});
        // Long enough that a cancel lands while frames are being made.
        longer = make("longer.mp4", {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30:duration=20", "-c:v", "libx264",
                                     "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
        // The picture stops after 1 s, the sound runs to 3 s.
        shortPicture = make("short-picture.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=1", "-f",
                                                  "lavfi", "-i", "sine=frequency=440:duration=3", "-c:v", "libx264",
                                                  "-pix_fmt", "yuv420p", "-c:a", "aac"});
        // At this size and rate the bit rate rule lands between its lower and upper bounds, so the
        // test that uses it sees the product itself and not a clamped value.
        fullHD = make("full-hd.mp4", {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=3", "-c:v", "libx264",
                                      "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        // `folder` is still empty when the tools were missing. The error_code overload keeps a
        // failed removal from throwing out of the teardown.
        if (!folder.empty()) fs::remove_all(folder, ec);
    }
    // Runs before each test. A fatal failure or a skip raised here keeps the test body from
    // running, so no test meets the empty paths left by an early return in SetUpTestSuite.
    void SetUp() override {
        if (missingTools) {
            if (onCI()) FAIL() << "ffmpeg and ffprobe judge these tests and are not installed";
            GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
        }
    }

    // Returns a value, so it can't use ASSERT. On failure it records the detail and hands back an
    // empty Source, and the calling test carries on with that.
    static UpscaleSourceTrimmer::Source load(const fs::path& file) {
        auto loaded = UpscaleSourceTrimmer::loadSource(file);
        if (auto* failure = std::get_if<Failure>(&loaded)) {
            ADD_FAILURE() << file << " did not load: " << failure->detail;
            return {};
        }
        return std::get<UpscaleSourceTrimmer::Source>(loaded);
    }
    // All tests share one folder, so each needs a name of its own; a reused name would find the
    // file of the earlier test.
    fs::path output(const std::string& name) const { return folder / (name + "-in.mp4"); }

    static inline bool missingTools = false;
    static inline fs::path folder, withSound, rotated, audioOnly, longer, shortPicture, fullHD;
};

TEST_F(UpscaleSourceTrimmerTest, LoadsTheFactsOfTheFirstVideoTrack) {
    const auto source = load(withSound);
    EXPECT_EQ(source.asset, withSound);
    EXPECT_EQ(source.naturalWidth, 320);
    EXPECT_EQ(source.naturalHeight, 180);
    EXPECT_NEAR(source.nominalFrameRate, 30, 0.01);
    // The sound is AAC, which comes in blocks of 1024 samples, about 0.02 s each at 44.1 kHz, so
    // the file need not be exactly 3 s long.
    EXPECT_NEAR(source.duration, 3, 0.05);
    EXPECT_EQ(source.preferredTransform, platform::media::AffineTransform::identity());
}

TEST_F(UpscaleSourceTrimmerTest, CutsTheRangeIntoOnePictureOnlyH264HighMP4) {
    const auto source = load(withSound);
    UpscaleCancelFlag cancel;
    const fs::path out = output("plain");
    const auto result = UpscaleSourceTrimmer::trim(source, 0.5, 2.0, out, cancel);
    // The streamed message is evaluated only when the assertion fails, so std::get<Failure> is not
    // reached while the result holds a path, where it would throw.
    ASSERT_TRUE(std::holds_alternative<fs::path>(result)) << std::get<Failure>(result).detail;
    EXPECT_EQ(std::get<fs::path>(result), out);

    const JSONValue facts = probe(out);
    ASSERT_TRUE(facts.isObject());
    // A reference into `facts`, so `facts` must outlive every use of `streams` and `video`.
    const JSONValue::Array& streams = *facts["streams"]->arrayValue();
    ASSERT_EQ(streams.size(), 1u) << "no sound is copied";
    const JSONValue& video = streams[0];
    EXPECT_EQ(*video.stringMember("codec_type"), "video");
    EXPECT_EQ(*video.stringMember("codec_name"), "h264");
    EXPECT_EQ(*video.stringMember("profile"), "High");
    EXPECT_EQ(video["width"]->intValue(), 320);
    EXPECT_EQ(video["height"]->intValue(), 180);
    // ffprobe gives the rate as a fraction in text, so this compares the exact rate and not a
    // rounded decimal.
    EXPECT_EQ(*video.stringMember("r_frame_rate"), "30/1");
    // The range's 1.5 s at 30 fps, starting at 0 as a cut-out file plays.
    EXPECT_EQ(number(video, "nb_read_frames"), 45);
    EXPECT_NEAR(number(*facts["format"], "start_time"), 0, 0.001);
    // The tolerance is a little over one frame, which lasts 0.033 s at 30 fps.
    EXPECT_NEAR(number(*facts["format"], "duration"), 1.5, 0.04);
    // An MPEG-4 file, not a QuickTime movie.
    const JSONValue* tags = (*facts["format"])["tags"];
    ASSERT_TRUE(tags);
    // Brands are four characters long, so the QuickTime one is padded with two spaces and must be
    // compared with them.
    EXPECT_NE(*tags->stringMember("major_brand"), "qt  ");
}

TEST_F(UpscaleSourceTrimmerTest, APhoneVideoKeepsItsRotationAndStoredSize) {
    const auto source = load(rotated);
    // A quarter turn has a cosine of 0 and a sine of 1 or -1, so b tells the turned source from an
    // identity transform, where b is 0. Without this check the test could pass on a source that
    // was not turned at all.
    EXPECT_NEAR(source.preferredTransform.b, -1, 1e-9) << "the source is turned";
    UpscaleCancelFlag cancel;
    const fs::path out = output("phone");
    ASSERT_TRUE(std::holds_alternative<fs::path>(UpscaleSourceTrimmer::trim(source, 0, 1, out, cancel)));

    // Takes the first side data entry that carries a rotation. No side data, or none with a
    // rotation, gives nullopt rather than 0, which keeps "not stated" apart from "not turned".
    auto rotation = [](const JSONValue& facts) -> std::optional<double> {
        const JSONValue& video = (*facts["streams"]->arrayValue())[0];
        const JSONValue* list = video["side_data_list"];
        if (!list || !list->arrayValue()) return std::nullopt;
        for (const JSONValue& side : *list->arrayValue())
            if (side["rotation"]) return side["rotation"]->doubleValue();
        return std::nullopt;
    };
    const JSONValue original = probe(rotated);
    const JSONValue cut = probe(out);
    // Must come before the comparison: two missing rotations are both nullopt and would compare
    // equal.
    ASSERT_TRUE(rotation(original));
    EXPECT_EQ(rotation(cut), rotation(original));
    const JSONValue& video = (*cut["streams"]->arrayValue())[0];
    EXPECT_EQ(video["width"]->intValue(), 320) << "the pixels are not turned";
    EXPECT_EQ(video["height"]->intValue(), 180);
}

TEST_F(UpscaleSourceTrimmerTest, ARangeEndingPastTheSourceIsCutAtItsEnd) {
    const auto source = load(withSound);
    UpscaleCancelFlag cancel;
    const fs::path out = output("tail");
    ASSERT_TRUE(std::holds_alternative<fs::path>(UpscaleSourceTrimmer::trim(source, 2.0, 100, out, cancel)));
    // The expected length uses the loaded duration and not a fixed 1 s, because the source is only
    // about 3 s long.
    EXPECT_NEAR(number(*probe(out)["format"], "duration"), source.duration - 2.0, 0.04);
}

TEST_F(UpscaleSourceTrimmerTest, ARangeStartingAtOrPastTheEndFailsBeforeAnyFile) {
    const auto source = load(withSound);
    // The second range starts half a millisecond before the end and still counts as outside. The
    // others are wholly past the end, empty, backwards or have a NaN bound. Ordered comparisons
    // with NaN are false, so a check such as "end <= start" alone would let those through.
    const std::pair<double, double> ranges[] = {
        {source.duration, source.duration + 5}, {source.duration - 0.0005, source.duration + 1}, {10, 12},
        {1.0, 1.0}, {1.0, 0.5}, {std::nan(""), 2.0}, {0, std::nan("")}};
    for (const auto& [start, end] : ranges) {
        UpscaleCancelFlag cancel;
        const fs::path out = output("past-end");
        const auto result = UpscaleSourceTrimmer::trim(source, start, end, out, cancel);
        ASSERT_TRUE(std::holds_alternative<Failure>(result)) << start << " to " << end;
        EXPECT_EQ(std::get<Failure>(result), Failure::readerFailed("范围在源的结尾之外"));
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(UpscaleSourceTrimmerTest, ARangePastThePicturesLastFrameReadsNoFrameAndLeavesNoFile) {
    const auto source = load(shortPicture);
    // If the source were no longer than its picture, the range would be refused for lying past the
    // end and the test would not reach the reading of frames.
    ASSERT_GT(source.duration, 2.5) << "the sound makes the file longer than its picture";
    UpscaleCancelFlag cancel;
    const fs::path out = output("no-frame");
    // 2.0 to 2.5 lies within the file's length of about 3 s, so the range itself is accepted. The
    // picture ended at 1 s, so the lack of frames only shows once reading has begun.
    const auto result = UpscaleSourceTrimmer::trim(source, 2.0, 2.5, out, cancel);
    ASSERT_TRUE(std::holds_alternative<Failure>(result));
    EXPECT_EQ(std::get<Failure>(result), Failure::readerFailed("这一段一帧都没读到"));
    EXPECT_FALSE(fs::exists(out)) << "the file the writer had begun is removed";
    // A range that begins inside the picture still takes the frames it has.
    ASSERT_TRUE(std::holds_alternative<fs::path>(UpscaleSourceTrimmer::trim(source, 0.5, 2.5, out, cancel)));
}

TEST_F(UpscaleSourceTrimmerTest, AFileWithoutPictureHasNoVideoTrack) {
    const fs::path fifo = folder / "pipe.mp4";
    // mkfifo fails when the name already exists.
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Sound only, a missing file, a folder and a pipe all give the same failure. The pipe has no
    // writer, and a plain blocking open of it for reading would wait forever, so a loader that did
    // that would hang the test.
    for (const fs::path& file : {audioOnly, folder / "missing.mp4", folder, fifo}) {
        const auto loaded = UpscaleSourceTrimmer::loadSource(file);
        ASSERT_TRUE(std::holds_alternative<Failure>(loaded)) << file;
        EXPECT_EQ(std::get<Failure>(loaded), Failure::noVideoTrack()) << file;
    }
}

TEST_F(UpscaleSourceTrimmerTest, ACancelBeforeTheFirstFrameLeavesNoFileNotEvenAnOldOne) {
    const auto source = load(withSound);
    UpscaleCancelFlag cancel;
    cancel.cancel();
    const fs::path out = output("cancel-first");
    // The temporary stream closes at the end of this statement, so the old file is on disk before
    // the cut starts.
    std::ofstream(out) << "an earlier try";
    const auto result = UpscaleSourceTrimmer::trim(source, 0, 2, out, cancel);
    ASSERT_TRUE(std::holds_alternative<Failure>(result));
    EXPECT_EQ(std::get<Failure>(result), Failure::cancelled());
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(UpscaleSourceTrimmerTest, ACancelDuringTheCutRemovesWhatWasWritten) {
    const auto source = load(longer);
    UpscaleCancelFlag cancel;
    const fs::path out = output("cancel-during");
    // Written by the stopper thread while the test thread is inside trim, hence atomic.
    std::atomic<bool> sawFile{false};
    // Cancels once the writer has made the file, as the pipeline's stop would.
    std::thread stopper([&] {
        // The loop is bounded: 20,000 waits of 250 µs come to at least 5 s. After that the cancel
        // is sent anyway, so the thread ends even if no file appears.
        for (int i = 0; i < 20'000 && !sawFile; ++i) {
            std::error_code ec;
            // The error_code overload matters here, as an exception leaving a thread's function
            // ends the whole process.
            if (fs::exists(out, ec)) sawFile = true;
            else std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
        cancel.cancel();
    });
    const auto result = UpscaleSourceTrimmer::trim(source, 0, 20, out, cancel);
    // Joined before any assertion, because a failing ASSERT returns from the test and destroying a
    // thread that is still joinable terminates the program.
    stopper.join();
    EXPECT_TRUE(sawFile);
    ASSERT_TRUE(std::holds_alternative<Failure>(result)) << "the cut ended before the cancel";
    EXPECT_EQ(std::get<Failure>(result), Failure::cancelled());
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(UpscaleSourceTrimmerTest, AnExistingOutputIsReplaced) {
    const auto source = load(withSound);
    const fs::path out = output("again");
    std::ofstream(out) << "not a movie";
    UpscaleCancelFlag cancel;
    ASSERT_TRUE(std::holds_alternative<fs::path>(UpscaleSourceTrimmer::trim(source, 0, 1, out, cancel)));
    const JSONValue facts = probe(out);
    ASSERT_TRUE(facts.isObject());
    // One second at 30 fps. The old bytes were no movie, so a readable stream with this count
    // shows that the whole file was replaced.
    EXPECT_EQ(number((*facts["streams"]->arrayValue())[0], "nb_read_frames"), 30);
}

// A source at a broadcast rate keeps its exact frame times: every frame sent once, none repeated,
// and the cut reports the source's rate (not 30/1 or 24/1).
TEST_F(UpscaleSourceTrimmerTest, ABroadcastRateSourceKeepsItsExactRateAndEveryFrame) {
    // `rate` is used twice: as the rate given to ffmpeg and as the exact text ffprobe must report,
    // for the source and for the cut.
    struct RateCase {
        const char* name;
        const char* rate;
        const char* container;
    };
    // These are about 29.97 and 23.976 fps. A cut timed in whole frames per second would come out
    // as 30/1 or 24/1 instead.
    const RateCase cases[] = {{"ntsc-2997.mp4", "30000/1001", "mp4"}, {"film-23976.mov", "24000/1001", "mov"}};
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder / c.name;
        ASSERT_EQ(referencetest::runTool("ffmpeg", {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                                    std::string("testsrc2=size=160x90:duration=3:rate=") + c.rate,
                                                    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                                    "-f", c.container, file.string()})
                      .status,
                  0);
        const JSONValue original = probe(file);
        ASSERT_TRUE(original.isObject());
        const JSONValue& in = (*original["streams"]->arrayValue())[0];
        // Settles that the made source really has the broadcast rate, so a mismatch further down
        // comes from the cut.
        ASSERT_EQ(*in.stringMember("r_frame_rate"), c.rate);

        const auto source = load(file);
        UpscaleCancelFlag cancel;
        const fs::path out = output(std::string("rate-") + c.container);
        const auto result = UpscaleSourceTrimmer::trim(source, 0, source.duration, out, cancel);
        ASSERT_TRUE(std::holds_alternative<fs::path>(result)) << std::get<Failure>(result).detail;
        const JSONValue cut = probe(out);
        ASSERT_TRUE(cut.isObject());
        const JSONValue& video = (*cut["streams"]->arrayValue())[0];
        EXPECT_EQ(*video.stringMember("r_frame_rate"), c.rate);
        // Compared with the source's own count, because 3 s at 30000/1001 is about 89.9 frames and
        // no whole number follows from the length.
        EXPECT_EQ(number(video, "nb_read_frames"), number(in, "nb_read_frames"));
        // And it lasts as long as the source: no frame held over at the end.
        EXPECT_NEAR(number(*cut["format"], "duration"), number(*original["format"], "duration"), 0.01);
    }
}

TEST_F(UpscaleSourceTrimmerTest, A1080pSourceAt30IsEncodedAtTheRulesBitRate) {
    const auto source = load(fullHD);
    const fs::path out = output("full-hd");
    // The request is checked before anything is encoded: 1920 × 1080 × 30 × 0.3 = 18,662,400 bits
    // per second.
    const auto request = UpscaleSourceTrimmer::encodeRequest(source, 0, 2, out);
    EXPECT_EQ(request.averageBitRate, 18'662'400);
    EXPECT_EQ(request.width, 1920);
    EXPECT_EQ(request.height, 1080);
    EXPECT_EQ(request.frameDurationValue, 1);
    EXPECT_EQ(request.frameDurationTimescale, 30);
    UpscaleCancelFlag cancel;
    ASSERT_TRUE(std::holds_alternative<fs::path>(UpscaleSourceTrimmer::trim(source, 0, 2, out, cancel)));
    // A sanity check of what the encoder made of the setting: an average within a quarter of it.
    const double bitRate = number((*probe(out)["streams"]->arrayValue())[0], "bit_rate");
    // A quarter either way allows 13,996,800 to 23,328,000, since an encoder only aims at an
    // average.
    EXPECT_NEAR(bitRate, 18'662'400, 18'662'400 * 0.25);
}

// One row of the settings table. Width and height are doubles because a natural size may have a
// fraction.
struct BitRateCase {
    double width, height, fps;
    std::int64_t bits;
    int expectedFPS;
};

TEST(UpscaleSourceTrimmerSettings, BitRateAndFrameRateByTheRule) {
    // The rule multiplies width, height, rate and 0.3, then keeps the result between 6,000,000 and
    // 20,000,000. 640×360 at 30 gives 2,073,600 and is raised to the lower bound; 3840×2160 at 30
    // gives 74,649,600 and is cut to the upper one. The frame rate comes out whole and at least 1,
    // so 29.97 gives 30 and 0.4 gives 1.
    const BitRateCase cases[] = {
        {1920, 1080, 30, 18'662'400, 30},
        {1280, 720, 25, 6'912'000, 25},
        {640, 360, 30, 6'000'000, 30},
        {3840, 2160, 30, 20'000'000, 30},
        // A source without a nominal rate counts as 1 frame per second.
        {1920, 1080, 0, 6'000'000, 1},
        {3840, 2160, 0.4, 6'000'000, 1},
        {1920, 1080, std::nan(""), 6'000'000, 1},
        // Truncated, not rounded: 1919.5 × 1080 × 29.97 × 0.3 = 18,638,882.46.
        {1919.5, 1080, 29.97, 18'638'882, 30},
        {1920, 1080, 23.976, 14'914'990, 24},
    };
    for (const BitRateCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "@" + std::to_string(c.fps));
        EXPECT_EQ(UpscaleSourceTrimmer::averageBitRate(c.width, c.height, c.fps), c.bits);
        EXPECT_EQ(UpscaleSourceTrimmer::expectedFrameRate(c.fps), c.expectedFPS);
    }
}

TEST(UpscaleSourceTrimmerSettings, TheEncoderGetsTheNaturalSizeTruncatedAndAnMP4FromZero) {
    // Filled by hand with a path this suite never creates, so the request has to come from these
    // values alone.
    UpscaleSourceTrimmer::Source source;
    source.asset = "/v/a.mov";
    source.naturalWidth = 1919.9;
    source.naturalHeight = 1079.2;
    source.nominalFrameRate = 0;
    source.duration = 10;
    const auto request = UpscaleSourceTrimmer::encodeRequest(source, 2, 4, "/tmp/x-in.mp4");
    // Rounding would give 1920 here; the fraction is dropped instead.
    EXPECT_EQ(request.width, 1919);
    EXPECT_EQ(request.height, 1079);
    EXPECT_EQ(request.frameDurationTimescale, 1);
    EXPECT_EQ(request.container, platform::media::ChunkContainer::mp4);
    EXPECT_EQ(request.times, platform::media::ChunkTimes::fromStart);
    // The range stays in the source's own time, 2 to 4, while fromStart concerns the times written
    // to the output.
    EXPECT_EQ(request.start, 2);
    EXPECT_EQ(request.end, 4);
}

}  // namespace
