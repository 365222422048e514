// Reference files measured as a generation plans them, judged by the outside tools: ImageMagick's
// identify for pixel size after the EXIF orientation, transparency and frames, pdfinfo for pages,
// ffprobe for video and audio facts, file for MIME types. Fixtures are made here at test time.
#include "Tavlen/cloud/generation/PellamReferencePlan.h"
#include "Tavlen/media/ffmpeg/MediaProbeCache.h"
#include "Tavlen/tests/cloud/generation/ReferenceTestTools.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "model/timeline/AIToolFailure.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace fs = std::filesystem;

namespace tavlen {
namespace {

using referencetest::runTool;
using Pick = PellamReferenceFiles::Pick;

// Makes pictures, documents, clips and sounds, measures them through PellamReferencePlan::measure
// and compares the facts with what the command-line tools say about the same files. The suite
// shares one folder, so a fixture file is made once and reused, while each test has its own probe
// cache. The measurement answers through a callback, so the fixture's measure runs the event loop
// until the outcome arrives; one unwraps it into facts and refusal into text. numberOf and rateOf
// read the tools' output and give NaN for unreadable text, which makes a comparison fail.
double numberOf(const std::string& text) {
    // from_chars leaves the value alone when it cannot parse. NaN equals nothing, so missing tool
    // output fails the test, where a starting value of 0 could pass for a real answer.
    double value = NAN;
    // Reads the leading number and ignores what follows, such as a line end. It does not skip
    // leading spaces, so callers must cut those off first.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// A rate or ratio as ffprobe writes it ("25/1", "30000/1001", "2:1").
double rateOf(const std::string& text) {
    const std::size_t slash = text.find_first_of("/:");
    // A plain number without a separator is taken as it is.
    if (slash == std::string::npos) return numberOf(text);
    // "30000/1001" gives about 29.97; "0/0" gives NaN and so matches nothing.
    return numberOf(text.substr(0, slash)) / numberOf(text.substr(slash + 1));
}

// With -b, file leaves out the file name, so the output is the type alone.
std::string mimeOf(const fs::path& file) { return runTool("file", {"--mime-type", "-b", file.string()}).out; }

class PellamReferenceMeasure : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes running at the same time out of each other's folder.
        folder_ = fs::temp_directory_path() / ("orvik-refmeasure-" + std::to_string(::getpid()));
        // Process ids are reused. A folder left from an earlier run would make made() take its old
        // files as ready.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    void SetUp() override {
        mediatest::app();
        for (const char* tool : {"ffmpeg", "ffprobe", "convert", "identify", "qpdf", "pdfinfo", "file"})
            ORVIK_REQUIRE_JUDGE(orviktest::toolOnPath(tool), std::string("the tool ") + tool);
    }

    // Joins the name only and creates nothing, which also serves for files that must not exist.
    static fs::path at(const std::string& name) { return folder_ / name; }

    // Makes a file once per suite with the tool's arguments (the output path last).
    static fs::path made(const std::string& name, const std::string& tool, std::vector<std::string> arguments) {
        const fs::path file = at(name);
        // The name alone decides whether the file is made. Two recipes under one name would both
        // get the first file, so each recipe needs its own name.
        if (!fs::exists(file)) {
            arguments.push_back(file.string());
            // ASSERT cannot be used in a function that returns a value. A failed tool marks the
            // test as failed and the path is returned all the same.
            EXPECT_EQ(runTool(tool, arguments).status, 0) << name;
        }
        return file;
    }
    // The ending of the name picks the container, so clip.webm and SHOUT.MOV need no format
    // option.
    static fs::path video(const std::string& name, const std::string& size, int seconds, const std::string& rate,
                          std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments{"-v", "error", "-y", "-f", "lavfi", "-i",
                                           "testsrc2=size=" + size + ":rate=" + rate + ":duration=" + std::to_string(seconds)};
        // ffmpeg applies options to the next file named. Placed after the input and before the
        // output path that made() appends, these act on the output.
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.insert(arguments.end(), {"-pix_fmt", "yuv420p"});
        return made(name, "ffmpeg", arguments);
    }
    static fs::path audio(const std::string& name, double seconds) {
        return made(name, "ffmpeg",
                    {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=" + std::to_string(seconds)});
    }

    // Measures on the event loop as the tool does, with `cache` for video and audio.
    PellamReferencePlan::MeasureOutcome measure(const PellamReferencePicks& picks, MediaProbeCache* cache) {
        std::optional<PellamReferencePlan::MeasureOutcome> outcome;
        // The cache is handed over as a function to be asked for it, not as a pointer, so the
        // answer can be null when the project has closed.
        PellamReferencePlan::measure(picks, [cache] { return cache; },
                                     [&](PellamReferencePlan::MeasureOutcome got) { outcome = std::move(got); });
        // Waits at least 30 seconds, 30000 rounds of 1 ms or more, before giving up. An outcome
        // delivered during the call above skips the loop.
        for (int i = 0; i < 30000 && !outcome; ++i) {
            mediatest::app().processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Throws because this function must return an outcome and has none to give.
        if (!outcome) throw std::runtime_error("the measurement never ended");
        return std::move(*outcome);
    }
    PellamReferencePlan::MeasureOutcome measure(const PellamReferencePicks& picks) { return measure(picks, &probes_); }
    // The default role fits images; pass one for other types. A measuring error is thrown again
    // here, so the test fails with the original message.
    PellamReference one(const std::string& type, const fs::path& file, const std::string& role = "reference_image") {
        auto outcome = measure(PellamReferencePicks{"multimodal", {Pick{type, file, role}}, std::nullopt});
        if (auto* error = std::get_if<std::exception_ptr>(&outcome)) std::rethrow_exception(*error);
        return std::get<PellamReferencePlan>(outcome).files.at(0);
    }
    // The refusal text of measuring one file.
    std::string refusal(const std::string& type, const fs::path& file, MediaProbeCache* cache = nullptr) {
        // A null cache here means the test's own one. That differs from measure, where null stands
        // for a closed project.
        auto outcome = measure(PellamReferencePicks{"multimodal", {Pick{type, file, "reference_" + type}}, std::nullopt},
                               cache ? cache : &probes_);
        auto* error = std::get_if<std::exception_ptr>(&outcome);
        // A text that matches no expected refusal, so a file accepted by mistake shows up in the
        // comparison.
        if (!error) return "measured";
        try {
            // Thrown again to sort it by type: an AIToolFailure gives its bare text, other
            // standard exceptions get the prefix "other: ".
            std::rethrow_exception(*error);
        } catch (const AIToolFailure& failure) {
            return failure.what();
        } catch (const std::exception& other) {
            return std::string("other: ") + other.what();
        }
        return {};
    }

    // GoogleTest makes a new fixture object for each test, so probes cached by one test do not
    // reach the next, unlike the files in folder_.
    MediaProbeCache probes_;
    static inline fs::path folder_;
};

TEST_F(PellamReferenceMeasure, ImagesAsIdentifySeesThem) {
    const fs::path rotated = made("rotated.jpg", "convert", {"-size", "4000x3000", "xc:#3070a0"});
    static bool oriented = false;
    if (!oriented) referencetest::setJPEGOrientation(rotated, 6), oriented = true;
    const fs::path upright = made("upright.jpg", "convert", {"-size", "640x360", "xc:#a07030"});
    // A transparent canvas with a red square over part of it, so some pixels stay see-through.
    const fs::path holes = made("holes.png", "convert", {"-size", "64x48", "xc:none", "-fill", "red", "-draw", "rectangle 0,0 40,40"});
    // Color type 6 stores an alpha channel although each pixel is opaque. It tells real
    // transparency apart from merely having the channel.
    const fs::path opaqueAlpha = made("opaque-alpha.png", "convert", {"-size", "32x20", "xc:red", "-define", "png:color-type=6"});
    const fs::path frames = made("frames.gif", "convert", {"-delay", "10", "-size", "16x12", "xc:red", "xc:green", "xc:blue"});
    // A HEIC still, which only libheif reads here.
    ORVIK_REQUIRE_TOOL("heif-enc");
    const fs::path heicSource = made("heic-source.png", "convert", {"-size", "300x200", "xc:#208040"});
    // heif-enc expects the output path after -o, and made() appends that path last, so -o must end
    // the list.
    const fs::path heic = made("still.heic", "heif-enc", {"-q", "50", heicSource.string(), "-o"});

    for (const fs::path& file : {rotated, upright, holes, opaqueAlpha, frames, heic}) {
        SCOPED_TRACE(file.filename().string());
        // identify prints one line per frame, so the GIF gives three. The line end in the format
        // keeps them apart, and %n gives the frame count in each.
        const std::string facts =
            runTool("identify", {"-format", "%w %h %[orientation] %[opaque] %A %n\\n", file.string()}).out;
        ASSERT_FALSE(facts.empty());
        const std::string first = facts.substr(0, facts.find('\n'));
        std::istringstream read(first);
        double width = 0, height = 0;
        std::string orientation, opaque, alpha;
        std::int64_t count = 0;
        // The order of the variables must match the order in the format string above.
        read >> width >> height >> orientation >> opaque >> alpha >> count;
        // These are the four orientations that turn the picture by a quarter. identify reports the
        // stored size, so width and height are swapped for them below.
        const bool turned = orientation == "LeftTop" || orientation == "RightTop" || orientation == "RightBottom" ||
                            orientation == "LeftBottom";
        const PellamReference measured = one("image", file);
        EXPECT_EQ(measured.type, "image");
        EXPECT_EQ(measured.role, "reference_image");
        EXPECT_EQ(measured.bytes, static_cast<double>(fs::file_size(file)));
        EXPECT_EQ(measured.width, turned ? height : width);
        EXPECT_EQ(measured.height, turned ? width : height);
        EXPECT_EQ(measured.contentType, mimeOf(file));
        // Both facts are needed: opaque-alpha.png has an alpha channel but is opaque, so it must
        // not count as transparent.
        EXPECT_EQ(measured.hasTransparency, alpha == "True" && opaque == "false");
        EXPECT_EQ(measured.imageCount, count);
        EXPECT_FALSE(measured.duration || measured.fps || measured.pages);
    }
    // What the judges said, spelled out: orientation 6 of 4000 x 3000 shows 3000 x 4000.
    EXPECT_EQ(one("image", rotated).width, 3000);
    EXPECT_EQ(one("image", rotated).height, 4000);
    EXPECT_TRUE(one("image", holes).hasTransparency);
    EXPECT_FALSE(one("image", opaqueAlpha).hasTransparency);
    EXPECT_EQ(one("image", frames).imageCount, 3);
}

TEST_F(PellamReferenceMeasure, DocumentsAsPdfinfoAndFileSeeThem) {
    const fs::path pdf = at("three.pdf");
    if (!fs::exists(pdf)) referencetest::makePDF(pdf, 3);
    // The same document under an upper-case ending, to show that the page count and type do not
    // depend on letter case.
    const fs::path shouting = at("LOUD.PDF");
    if (!fs::exists(shouting)) fs::copy_file(pdf, shouting);
    const fs::path notes = at("notes.txt");
    // The unnamed stream closes at the end of the statement, so the text is on disk before
    // anything measures it.
    std::ofstream(notes) << "Plain words.\n";
    const fs::path fakePdf = at("fake.pdf");
    std::ofstream(fakePdf) << "not a pdf at all\n";
    const fs::path unknown = at("data.zzqx");
    std::ofstream(unknown) << "?";

    const std::string info = runTool("pdfinfo", {pdf.string()}).out;
    const std::size_t where = info.find("Pages:");
    ASSERT_NE(where, std::string::npos) << info;
    // Skips the six characters of "Pages:" and the padding after it, since numberOf does not skip
    // spaces.
    const std::string count = info.substr(info.find_first_not_of(' ', where + 6));
    const std::int64_t pages = static_cast<std::int64_t>(numberOf(count.substr(0, count.find('\n'))));
    // Checks the judge itself against the three pages asked for, so the comparison below does not
    // rest on a misread number.
    EXPECT_EQ(pages, 3);

    for (const fs::path& file : {pdf, shouting}) {
        const PellamReference measured = one("document", file, "file_url");
        EXPECT_EQ(measured.pages, pages);
        EXPECT_EQ(measured.contentType, mimeOf(file));
        EXPECT_EQ(measured.role, "file_url");
    }
    EXPECT_EQ(one("document", notes, "file_url").contentType, mimeOf(notes));
    EXPECT_FALSE(one("document", notes, "file_url").pages);
    // Not a PDF inside: no page count, and the document is not refused here.
    EXPECT_FALSE(one("document", fakePdf, "file_url").pages);
    // The type follows the file's ending here, not its content, which is plain text.
    EXPECT_EQ(one("document", fakePdf, "file_url").contentType, "application/pdf");
    // An unknown ending leaves the type unset and does not refuse the file.
    EXPECT_FALSE(one("document", unknown, "file_url").contentType);
}

TEST_F(PellamReferenceMeasure, VideoAndAudioAsFfprobeSeesThem) {
    const fs::path mp4 = video("clip.mp4", "320x240", 2, "25");
    const fs::path mov = video("SHOUT.MOV", "160x90", 1, "30000/1001");
    const fs::path webm = video("clip.webm", "200x100", 1, "24", {"-c:v", "libvpx-vp9", "-b:v", "200k"});
    // A display matrix that turns the picture by a quarter: it shows 90 x 160.
    const fs::path upright = video("turn-source.mp4", "160x90", 1, "10");
    // The stream is copied, so the stored picture stays 160 x 90 and only the rotation is added.
    const fs::path turned =
        made("turned.mp4", "ffmpeg", {"-v", "error", "-y", "-i", upright.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90"});
    const fs::path wav = audio("tone.wav", 1.5);
    const fs::path mp3 = audio("tone.mp3", 1.0);

    struct Row {
        fs::path file;
        const char* contentType;
    };
    for (const Row& row : {Row{mp4, "video/mp4"}, Row{mov, "video/quicktime"}, Row{webm, "video/webm"}, Row{turned, "video/mp4"}}) {
        SCOPED_TRACE(row.file.filename().string());
        // The prefix "file:" keeps ffprobe from reading a colon in the path as a protocol name.
        const std::string facts =
            runTool("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_streams", "-show_format", "-of",
                                "default=noprint_wrappers=1", "file:" + row.file.string()})
                .out;
        std::map<std::string, std::string> probed;
        std::istringstream lines(facts);
        // Keys can occur twice. The later line wins, and ffprobe prints the format section after
        // the stream, so duration is that of the whole file, which WebM streams often lack.
        for (std::string line; std::getline(lines, line);)
            if (auto eq = line.find('='); eq != std::string::npos) probed[line.substr(0, eq)] = line.substr(eq + 1);
        // The angle may be negative, as in -90. Asking contains first means that a file without a
        // rotation counts as 0 and not as NaN.
        const double rotation = probed.contains("rotation") ? std::fabs(numberOf(probed["rotation"])) : 0;
        const bool quarter = rotation == 90 || rotation == 270;
        const PellamReference measured = one("video", row.file, "reference_video");
        EXPECT_EQ(measured.contentType, row.contentType);
        EXPECT_EQ(measured.width, numberOf(probed[quarter ? "height" : "width"]));
        EXPECT_EQ(measured.height, numberOf(probed[quarter ? "width" : "height"]));
        ASSERT_TRUE(measured.fps);
        // The tolerance tells 30000/1001 from 30: they differ by about 0.03, so a rounded rate
        // would fail.
        EXPECT_NEAR(*measured.fps, rateOf(probed["avg_frame_rate"]), 0.01);
        ASSERT_TRUE(measured.duration);
        EXPECT_NEAR(*measured.duration, numberOf(probed["duration"]), 0.05);
        EXPECT_FALSE(measured.hasTransparency);
        EXPECT_EQ(measured.imageCount, 1);
    }
    // States the result without ffprobe. Had the rotation not been written, the loop would have
    // agreed on a width of 160 and only this line would fail.
    EXPECT_EQ(one("video", turned, "reference_video").width, 90);

    for (const Row& row : {Row{wav, "audio/wav"}, Row{mp3, "audio/mpeg"}}) {
        SCOPED_TRACE(row.file.filename().string());
        const double probed = numberOf(
            runTool("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", "file:" + row.file.string()})
                .out);
        const PellamReference measured = one("audio", row.file, "reference_audio");
        EXPECT_EQ(measured.contentType, row.contentType);
        ASSERT_TRUE(measured.duration);
        // An MP3 is made of frames of 1152 samples, about 26 ms at 44100 Hz, so its length is not
        // exactly the one asked for.
        EXPECT_NEAR(*measured.duration, probed, 0.06);
        EXPECT_FALSE(measured.width || measured.height || measured.fps);
    }
}

TEST_F(PellamReferenceMeasure, RefusalsOfFilesThatCannotBeTaken) {
    const fs::path empty = at("empty.png");
    // Opening the stream creates the file, and nothing is written, so it has zero bytes.
    std::ofstream(empty).flush();
    const fs::path notImage = at("words.png");
    std::ofstream(notImage) << "these are words";
    const fs::path mp4 = video("refusal.mp4", "64x48", 1, "10");
    const fs::path mkv = at("clip.mkv");
    // The bytes are those of a readable MP4, so a refusal can come only from the ending.
    if (!fs::exists(mkv)) fs::copy_file(mp4, mkv);
    const fs::path brokenMp4 = at("broken.mp4");
    std::ofstream(brokenMp4) << "no movie here";
    const fs::path m4a = at("tone.m4a");
    // A readable WAV under another name, for the same reason as the .mkv copy.
    if (!fs::exists(m4a)) fs::copy_file(audio("for-m4a.wav", 0.5), m4a);
    const fs::path brokenWav = at("broken.wav");
    std::ofstream(brokenWav) << "no sound here";

    const std::string videoRefusal =
        "Video input must be a readable MP4, MOV or WebM file; the model catalog restricts accepted formats.";
    const std::string audioRefusal = "Audio references must be readable MP3 or WAV files.";

    // A Matroska file is refused by its extension before anything probes it.
    std::atomic<int> probed{0};
    MediaProbeCache counting(
        [&](const fs::path&, const std::optional<fs::path>&) -> std::variant<MediaInfo, std::string> {
            ++probed;
            return std::string("not probed here");
        },
        [] { return std::nullopt; });
    EXPECT_EQ(refusal("video", mkv, &counting), videoRefusal);
    EXPECT_EQ(probed.load(), 0);

    EXPECT_EQ(refusal("image", empty), "Reference file is empty: empty.png.");
    // A .png given as a video is reported as empty and not as a wrong format, so emptiness is
    // checked before the ending.
    EXPECT_EQ(refusal("video", empty), "Reference file is empty: empty.png.");
    EXPECT_EQ(refusal("image", notImage), "Reference is not a readable image: words.png.");
    EXPECT_EQ(refusal("video", brokenMp4), videoRefusal);
    EXPECT_EQ(refusal("audio", m4a), audioRefusal);
    EXPECT_EQ(refusal("audio", brokenWav), audioRefusal);
    // A file that went away since it was picked ends with the file system's own error.
    EXPECT_TRUE(refusal("image", at("gone.png")).starts_with("other: ")) << refusal("image", at("gone.png"));
}

TEST_F(PellamReferenceMeasure, APlanKeepsPickOrderModeAndWebAddress) {
    const fs::path image = made("plan.png", "convert", {"-size", "20x10", "xc:white"});
    const fs::path clip = video("plan.mp4", "64x48", 1, "10");
    // The video comes before the image, so a plan that grouped its files by type with images first
    // would fail the order checks below.
    const PellamReferencePicks picks{"multimodal",
                                     {Pick{"video", clip, "reference_video"}, Pick{"image", image, "reference_image"}},
                                     std::string("https://example.com/page")};
    auto outcome = measure(picks);
    ASSERT_TRUE(std::holds_alternative<PellamReferencePlan>(outcome));
    const PellamReferencePlan& plan = std::get<PellamReferencePlan>(outcome);
    EXPECT_EQ(plan.mode, "multimodal");
    EXPECT_EQ(plan.webURL, picks.webURL);
    // The lines below index the list, so a wrong size must stop the test here.
    ASSERT_EQ(plan.files.size(), 2u);
    EXPECT_EQ(plan.files[0].file, clip);
    EXPECT_EQ(plan.files[1].file, image);
    // Measured once per project: the second plan reads the probe cache.
    EXPECT_EQ(probes_.cachedInfo(clip)->duration, *plan.files[0].duration);

    // Nothing to measure gives the plan at once; a project that closed ends the measurement.
    auto nothing = measure(PellamReferencePicks{"frames", {}, std::nullopt});
    // Compares whole plans, so the mode, the empty list and the absent web address must all match.
    EXPECT_EQ(std::get<PellamReferencePlan>(nothing), (PellamReferencePlan{"frames", {}, std::nullopt}));
    // The null cache plays the closed project. The clip was measured above, yet the measurement
    // must still end in an error.
    auto closed = measure(PellamReferencePicks{"multimodal", {Pick{"video", clip, "reference_video"}}, std::nullopt},
                          static_cast<MediaProbeCache*>(nullptr));
    ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(closed));
    // The type matters: refusal() gives the plain text for an AIToolFailure, while another error
    // would carry the prefix.
    EXPECT_THROW(std::rethrow_exception(std::get<std::exception_ptr>(closed)), AIToolFailure);
}

}  // namespace
}  // namespace tavlen
