// The upscale pipeline, first its rules as tables (what may be sent whole, the re-mux
// arguments, the fractions, the phases), then whole runs against the service's stand-in over
// HTTPS, judged by ffmpeg and ffprobe: the saved name, the picture packets equal to the
// service's result, the sound equal to ffmpeg's own encode of the original's window, the index
// first, the hvc1 tag, and where a paid result goes when something fails after the download.
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/catalog/PellamCatalog.h"
#include "Tavlen/cloud/upscale/UpscalePipelineError.h"
#include "Tavlen/cloud/upscale/UpscalePaidResults.h"
#include "Tavlen/cloud/upscale/UpscalePipelineRun.h"
#include "Tavlen/cloud/upscale/UpscaleTier.h"
#include "Tavlen/media/ffmpeg/MediaProbe.h"
#include "Tavlen/tests/cloud/StandInSuite.h"
#include "Tavlen/tests/cloud/generation/ReferenceTestTools.h"
#include "core/coding/CreditText.h"
#include "core/media/FileURL.h"
#include "Tavlen/tests/cloud/upscale/WithoutWriteOverride.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <atomic>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace tavlen;
using mcpkit::JSONValue;
using Run = UpscalePipelineRun;

constexpr const char* kKey = cloudtest::kStandInKey;

// Lets the rule tables work without asking the service for its catalogue. It sets no limit on
// length or bytes, so a case that needs one sets it itself.
UpscaleTier starlight() {
    UpscaleTier tier;
    tier.id = "topaz-starlight";
    tier.title = "Topaz Starlight";
    tier.targets = {UpscaleTarget::p1080, UpscaleTarget::p1440, UpscaleTarget::p2160};
    return tier;
}

// The facts are given by hand, not probed, so the file need not exist for rules that look at the
// request only. The default of 1000 bytes is what the byte limits in the table below are set
// against.
UpscaleRequest requestFor(const fs::path& original, double duration, double start, double end, std::int64_t bytes = 1000) {
    UpscaleRequest request;
    request.originalURL = FileURL::fromPath(original);
    request.originalInfo.duration = duration;
    request.originalInfo.displaySize = {1920, 1080};
    request.originalInfo.frameRate = 24;
    request.originalInfo.fileBytes = bytes;
    request.range.start = start;
    request.range.end = end;
    request.tier = starlight();
    request.target = UpscaleTarget::p1080;
    request.credits = 4;
    return request;
}

// ---- the rules, as tables ----

TEST(UpscalePipelineRules, WhatMayBeSentWhole) {
    struct Case {
        const char* name;
        const char* file;
        double start, end;
        std::optional<double> maxSeconds;
        std::optional<std::int64_t> maxBytes;
        bool whole;
    };
    // The file is 10 s and 1000 bytes long in every case. The limits are tried on both sides: 9.99
    // s and 999 bytes refuse it, while 10.0 s and 1000 bytes take it, so both are inclusive. At
    // the range's ends 0.03 s is forgiven and 0.05 s is not.
    const Case cases[] = {
        {"the whole file, upper-case MP4", "/m/a.MP4", 0, 10, {}, {}, true},
        {"the whole file, mov", "/m/a.mov", 0, 10, {}, {}, false},
        {"0.03 s from each end counts as whole", "/m/a.mp4", 0.03, 9.97, {}, {}, true},
        {"0.05 s from the start is a range", "/m/a.mp4", 0.05, 10, {}, {}, false},
        {"0.05 s before the end is a range", "/m/a.mp4", 0, 9.95, {}, {}, false},
        {"longer than the tier takes", "/m/a.mp4", 0, 10, 9.99, {}, false},
        {"exactly the tier's length", "/m/a.mp4", 0, 10, 10.0, {}, true},
        {"more bytes than the tier takes", "/m/a.mp4", 0, 10, {}, 999, false},
        {"exactly the tier's bytes", "/m/a.mp4", 0, 10, {}, 1000, true},
        {"no extension", "/m/a", 0, 10, {}, {}, false},
    };
    for (const Case& c : cases) {
        UpscaleRequest r = requestFor(c.file, 10, c.start, c.end, 1000);
        r.tier.maxSourceSeconds = c.maxSeconds;
        r.tier.maxUploadBytes = c.maxBytes;
        EXPECT_EQ(Run::canUploadOriginal(r), c.whole) << c.name;
    }
}

// The order carries meaning: ffmpeg applies options to the next file named. The -ss and -t here
// stand after the first -i and before the second, so they cut the window from the original and
// leave the service's result whole.
TEST(UpscalePipelineRules, RemuxArgumentsInTheirOrder) {
    const auto args = Run::remuxArguments("/w/X-out.mp4", 12.5, 2.0416666, "/m/Holiday.mov", "h264", "/w/X-muxed.mp4");
    // Input 0 gives the picture, copied without a new encode, and input 1 gives the sound, encoded
    // as AAC. The length 2.0416666 is rounded to six decimals, 2.041667. The file: prefix keeps
    // ffmpeg from reading a colon in a path as the end of a protocol name.
    const std::vector<std::string> expected{
        "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", "file:/w/X-out.mp4", "-ss", "12.500000",
        "-t", "2.041667", "-i", "file:/m/Holiday.mov", "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy",
        "-c:a", "aac", "-b:a", "256k", "-shortest", "-movflags", "+faststart", "file:/w/X-muxed.mp4"};
    EXPECT_EQ(args, expected);
}

TEST(UpscalePipelineRules, SecondsTextAndTheHevcTag) {
    struct Seconds {
        double value;
        const char* text;
    };
    // Negative and NaN values become zero, so ffmpeg is never handed a time it would read as an
    // option or reject.
    for (const Seconds c : {Seconds{0, "0.000000"}, Seconds{12.5, "12.500000"}, Seconds{-0.2, "0.000000"},
                            Seconds{std::nan(""), "0.000000"}, Seconds{1.0 / 3, "0.333333"}})
        EXPECT_EQ(Run::secondsText(c.value), c.text) << c.value;

    struct Tag {
        const char* codec;
        bool hvc1;
    };
    // The codec is matched without regard to case and under its tag names too. An unknown, empty
    // codec gets no tag.
    for (const Tag c : {Tag{"hevc", true}, Tag{"HEVC", true}, Tag{"hvc1", true}, Tag{"hev1", true},
                        Tag{"h264", false}, Tag{"avc1", false}, Tag{"", false}}) {
        const auto args = Run::remuxArguments("/o.mp4", 0, 1, "/i.mov", c.codec, "/m.mp4");
        const auto tag = std::find(args.begin(), args.end(), "-tag:v");
        EXPECT_EQ(tag != args.end(), c.hvc1) << c.codec;
        // The flag and its value are separate elements of the list, so the value is looked for one
        // place further on.
        if (tag != args.end()) {
            EXPECT_EQ(*(tag + 1), "hvc1");
        }
    }
}

TEST(UpscalePipelineRules, ArgumentsHoldNoLocaleComma) {
    const char* before = std::setlocale(LC_ALL, nullptr);
    // Copied at once, since a later setlocale may overwrite the text this pointer refers to.
    const std::string saved = before ? before : "C";
    // The check switches the locale itself; it is put back whatever happens.
    struct Restore {
        std::string locale;
        ~Restore() { std::setlocale(LC_ALL, locale.c_str()); }
    } restore{saved};
    // German writes the decimal sign as a comma, so formatting that follows the locale would give
    // 12,500000 here, which ffmpeg does not take as a number of seconds.
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    EXPECT_EQ(Run::secondsText(12.5), "12.500000");
    // Element 8 is the value after -ss: seven elements up to the first input's path, then -ss
    // itself.
    EXPECT_EQ(Run::remuxArguments("/o.mp4", 0.25, 1.5, "/i.mov", "h264", "/m.mp4")[8], "0.250000");
}

TEST(UpscalePipelineRules, TransferFractionsInWholePerCent) {
    struct Case {
        double in, out;
    };
    // Fractions are cut down to the whole per cent, not rounded: 0.999 gives 0.99, so 1 is shown
    // only when the transfer is complete. Values outside 0 to 1 are clamped, and NaN counts as
    // nothing sent.
    for (const Case c : {Case{0.004, 0}, Case{0.009, 0}, Case{0.42, 0.42}, Case{0.999, 0.99}, Case{1, 1},
                         Case{1.7, 1}, Case{-0.5, 0}, Case{std::nan(""), 0}})
        EXPECT_DOUBLE_EQ(Run::transferFraction(c.in), c.out) << c.in;
}

TEST(UpscalePipelineRules, UpdatesReportEachPhaseOnceAndTheJobOnce) {
    std::vector<CloudJobPhase> phases;
    std::vector<std::string> submitted;
    UpscaleJobUpdates updates([&](const std::string& id) { submitted.push_back(id); },
                              [&](const CloudJobPhase& p) { phases.push_back(p); });
    // Every status carries the same job id, so the id must be passed on once however many updates
    // repeat it.
    auto status = [](std::optional<PellamJobStatus::State> state, std::optional<std::int64_t> position) {
        PellamJobStatus s;
        s.jobID = "job-7";
        s.state = state;
        s.queuePosition = position;
        return PellamJobRun::Update(s);
    };
    using S = PellamJobStatus::State;
    // Ten updates go in and five phases come out. The two waits give one queued phase without a
    // position, the positions 3, 3, 2 give two more, and the two running states give one
    // processing phase. Done adds none, and both upload fractions fall to 0 per cent and so count
    // as one.
    updates.handle(PellamJobRun::Update(PellamJobRun::WaitingForSlot{3, 3}));
    updates.handle(PellamJobRun::Update(PellamJobRun::WaitingForSlot{3, 3}));
    for (auto p : {3, 3, 2}) updates.handle(status(S::queued, p));
    updates.handle(status(S::running, {}));
    updates.handle(status(S::running, {}));
    updates.handle(status(S::done, {}));
    for (double f : {0.004, 0.009}) updates.setPhase(CloudJobPhase::uploading(Run::transferFraction(f)));
    const std::vector<CloudJobPhase> expected{CloudJobPhase::queued(), CloudJobPhase::queued(3), CloudJobPhase::queued(2),
                                              CloudJobPhase::processing(), CloudJobPhase::uploading(0.0)};
    EXPECT_EQ(phases, expected);
    EXPECT_EQ(submitted, std::vector<std::string>{"job-7"});
}

// ---- whole runs against the stand-in ----

using upscaletest::WithoutOverride;

std::string slurp(const fs::path& file) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a tool, its standard output and error together.
std::string both(const std::string& command, bool withErrors = true) {
    // Without errors, the tool's messages are dropped so that they cannot mix with binary output
    // such as raw samples. The exit status is not passed on, and a command that could not be
    // started leaves the text empty.
    std::string out;
    if (FILE* pipe = ::popen((command + (withErrors ? " 2>&1" : " 2>/dev/null")).c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// For commands that go through the shell in both(). The single quotes keep spaces in a path
// together, so the path itself must hold no single quote.
std::string quoted(const fs::path& path) { return "'file:" + path.string() + "'"; }

// The video packets of a file as (size, hash) lines, from ffmpeg's framemd5 of a stream copy.
std::vector<std::string> videoPackets(const fs::path& file) {
    const auto run = referencetest::runTool("ffmpeg", {"-v", "error", "-nostdin", "-i", "file:" + file.string(), "-map",
                                                       "0:v:0", "-c", "copy", "-f", "framemd5", "-"});
    std::vector<std::string> packets;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // framemd5 starts with header lines marked by #; only the lines after them describe
        // packets.
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cells;
        std::istringstream cellsIn(line);
        for (std::string cell; std::getline(cellsIn, cell, ',');) cells.push_back(cell);
        // The columns are stream, dts, pts, duration, size and hash. Only the last two are kept,
        // so two files whose containers count time differently still compare equal when their
        // packets hold the same bytes.
        if (cells.size() >= 6) packets.push_back(cells[4] + cells[5]);
    }
    return packets;
}

// A failed probe gives a null value rather than an error; streams() then finds no list in it and
// returns none.
JSONValue probeJSON(const fs::path& file) {
    const auto run = referencetest::runTool(
        "ffprobe", {"-v", "error", "-show_streams", "-show_format", "-of", "json", "file:" + file.string()});
    return run.status == 0 ? JSONValue::decode(run.out) : JSONValue();
}

std::vector<JSONValue> streams(const fs::path& file, const char* type) {
    std::vector<JSONValue> out;
    const JSONValue all = probeJSON(file);
    if (const JSONValue* list = all["streams"]) {
        if (const auto* items = list->arrayValue())
            for (const JSONValue& s : *items)
                if (const std::string* t = s.stringMember("codec_type"); t && *t == type) out.push_back(s);
    }
    return out;
}

// The decoded sound of a file as 32-bit float samples.
std::string samples(const fs::path& file) {
    return both("ffmpeg -v error -nostdin -i " + quoted(file) + " -map 0:a:0 -c:a pcm_f32le -f f32le -", false);
}

// Runs the whole pipeline against the suite's service. Each test has a folder of its own holding
// its clips, its work folder and its data home, and runOnce() leaves the reported phases and job
// ids in the fixture for the test to judge.
class UpscalePipelineRunTest : public cloudtest::StandInSuite {
protected:
    void SetUp() override {
        StandInSuite::SetUp();
        // A skip or a fatal failure in the base only returns from the base's SetUp, so it has to
        // be looked for here before the service is used.
        if (IsSkipped() || HasFatalFailure()) return;
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ORVIK_REQUIRE_TOOL("ffprobe");
        s().useGeneration();
        // The counter is shared by the tests of the class, so no test meets the files of an
        // earlier one.
        dir_ = folder_ / ("run-" + std::to_string(++counter_));
        // Named but not created: making the work folder is left to the run.
        work_ = dir_ / "TavlenUpscale";
        fs::create_directories(dir_ / "media");
        ffmpeg_ = findFFmpeg();
        const char* data = std::getenv("XDG_DATA_HOME");
        // Unset and set-but-empty are kept apart, so that TearDown can restore either exactly.
        savedData_ = data ? std::optional<std::string>(data) : std::nullopt;
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    }
    void TearDown() override {
        if (savedData_) ::setenv("XDG_DATA_HOME", savedData_->c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        // Some tests take away write permission, which would keep the folder from being deleted.
        // The owner's rights are added before the iterator moves on, and so before it enters the
        // folder just opened up.
        for (const auto& entry : fs::recursive_directory_iterator(dir_, ec)) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }

    static fs::path findFFmpeg() {
        const auto run = referencetest::runTool("sh", {"-c", "command -v ffmpeg"});
        return run.out;
    }

    // A clip made by ffmpeg: testsrc2 at `size`, 24 fps, with a seeded noise sound unless silent.
    fs::path makeClip(const std::string& name, const std::string& size, double seconds, bool sound,
                      std::vector<std::string> extra = {}) {
        const fs::path file = dir_ / "media" / name;
        std::vector<std::string> args{"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                      "testsrc2=size=" + size + ":rate=24"};
        if (sound) {
            args.insert(args.end(), {"-f", "lavfi", "-i", "anoisesrc=color=pink:seed=7:sample_rate=48000:amplitude=0.4"});
        }
        if (sound) args.insert(args.end(), {"-ac", "2"});
        // As an output option, -t ends the file here. The test picture and the noise have no end
        // of their own, so without it ffmpeg would not stop.
        args.insert(args.end(), {"-t", Run::secondsText(seconds), "-c:v", "libx264", "-preset", "ultrafast",
                                 "-pix_fmt", "yuv420p"});
        const bool mov = fs::path(name).extension() == ".mov";
        // A .mov gets uncompressed sound and anything else AAC, so the sound encoded from a .mov
        // later has not been through a lossy codec before.
        if (sound) args.insert(args.end(), {"-c:a", mov ? "pcm_s16le" : "aac"});
        // Extra options go just before the output's name, where ffmpeg applies them to the output.
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(file.string());
        EXPECT_EQ(referencetest::runTool("ffmpeg", args).status, 0) << "ffmpeg could not make " << name;
        return file;
    }

    // Unlike requestFor(), this takes the facts from a real probe and the tier from the service's
    // catalogue, so the request matches the clip on disk.
    UpscaleRequest request(const fs::path& clip, double start, double end, UpscaleTarget target) {
        const auto info = MediaProbe::probeWithFFmpeg(clip, ffmpeg_, MediaInfo::fileBytesAt(clip));
        EXPECT_TRUE(info.has_value());
        UpscaleRequest r;
        r.originalURL = FileURL::fromPath(clip);
        if (info) r.originalInfo = *info;
        r.range.start = start;
        r.range.end = end;
        r.tier = tierFromCatalogue();
        r.target = target;
        r.credits = 50;
        return r;
    }

    UpscaleTier tierFromCatalogue() {
        const PellamCatalog catalog = standInAPI().models(kKey);
        for (const UpscaleTier& tier : UpscaleTier::tiers(catalog))
            if (tier.id == "topaz-starlight") return tier;
        // The failure is recorded without ending the test, and the built-in tier gives the caller
        // something valid to go on with.
        ADD_FAILURE() << "the stand-in's catalogue has no topaz-starlight tier";
        return starlight();
    }

    // One run with a quick sleep; `stopAt` stops the run when that phase is reported, as the
    // application quitting when `quits`. Paid results are kept in `paidResults` when given.
    UpscaleOutcome runOnce(const UpscaleRequest& r, std::optional<fs::path> ffmpeg,
                           std::optional<CloudJobPhase::Case> stopAt = {}, const fs::path& paidResults = {},
                           bool quits = false) {
        // Two signals: stop ends the run, and quit tells it that the application is closing. The
        // run treats a paid result differently in the two cases.
        std::stop_source stop, quit;
        // Cleared on every call, so both lists describe the latest run only. They stay readable
        // when the run throws and there is no outcome to ask.
        phases_.clear();
        submitted_.clear();
        // Takes the place of the pipeline's waits: whatever time is asked for, it sleeps 20 ms,
        // and a stop requested beforehand is thrown as a cancel.
        auto quick = [](double, std::stop_token token) {
            if (token.stop_requested()) throw PellamCancelled();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        };
        PellamAPI api = standInAPI();
        return Run::run(
            r, api, kKey, ffmpeg, work_, quick, [&](const std::string& id) { submitted_.push_back(id); },
            [&, stopAt, quits](const CloudJobPhase& p) {
                phases_.push_back(p);
                if (!stopAt || p.kind != *stopAt) return;
                // Requested before the stop, so a run that notices the stop already finds the quit
                // set and does not take it for a user's cancel.
                if (quits) quit.request_stop();
                stop.request_stop();
            },
            stop.get_token(), quit.get_token(), paidResults);
    }

    // The service's result of the job as it was downloaded.
    fs::path serviceResult(const std::string& jobID) {
        // Fetched again from the service by job id, which gives the tests the untouched bytes to
        // compare a saved file with.
        const auto reply = s().call("GET", s().url("/results/" + jobID));
        EXPECT_EQ(reply.status, 200);
        const fs::path file = dir_ / ("result-" + jobID + ".mp4");
        std::ofstream(file, std::ios::binary) << reply.body;
        return file;
    }

    // The last file uploaded to the stand-in's storage.
    fs::path lastUpload() {
        // Requests are listed in the order they came, so the last match wins. The first nine
        // characters, /storage/, are cut off to find the file under the service's own storage
        // folder. With no upload the path is empty.
        fs::path newest;
        for (const JSONValue& r : s().received())
            if (const std::string* path = r.stringMember("path"); path && path->rfind("/storage/", 0) == 0)
                newest = folder_ / "standin" / "root" / "storage" / path->substr(9);
        return newest;
    }

    std::size_t uploads() {
        std::size_t n = 0;
        for (const JSONValue& r : s().received())
            if (const std::string* path = r.stringMember("path"); path && path->rfind("/storage/", 0) == 0) ++n;
        return n;
    }

    // A folder that was never made counts as empty, for runs that end before they need it.
    bool workFolderEmpty() {
        std::error_code ec;
        return !fs::exists(work_, ec) || fs::is_empty(work_, ec);
    }

    fs::path dir_, work_, ffmpeg_;
    std::optional<std::string> savedData_;
    std::vector<CloudJobPhase> phases_;
    std::vector<std::string> submitted_;
    static inline int counter_ = 0;
};

TEST_F(UpscalePipelineRunTest, HolidayWithSoundIsSavedBesideItsOriginal) {
    const fs::path clip = makeClip("Holiday.mov", "1920x1080", 3, true);
    // A range inside a .mov, so the source must be cut and the sound taken from the same window.
    // At 16:9 the 2160 target gives 3840 × 2160, which also appears in the saved name.
    UpscaleRequest r = request(clip, 0.5, 2.5, UpscaleTarget::p2160);
    const UpscaleOutcome outcome = runOnce(r, ffmpeg_);

    EXPECT_EQ(outcome.file, dir_ / "media" / "Holiday_3840x2160_topaz-starlight.mp4");
    EXPECT_TRUE(fs::is_regular_file(outcome.file));
    EXPECT_TRUE(outcome.audioRestored);
    EXPECT_EQ(outcome.info.displaySize, (MediaSize{3840, 2160}));
    // The file sent began at the range's start, so time 0 of the result is 0.5 s in the original.
    EXPECT_DOUBLE_EQ(outcome.record.sourceOffset, 0.5);
    EXPECT_EQ(outcome.record.tier, "topaz-starlight");
    EXPECT_EQ(outcome.record.originalURL, r.originalURL);
    EXPECT_EQ(outcome.record.credits, outcome.creditsCharged);
    EXPECT_GT(outcome.creditsCharged, 0);
    EXPECT_EQ(submitted_, std::vector<std::string>{outcome.jobID});
    // The run clears its own files out of the work folder but leaves the folder standing.
    EXPECT_TRUE(workFolderEmpty());
    EXPECT_TRUE(fs::is_directory(work_));
    EXPECT_TRUE(fs::is_regular_file(clip));

    // What left the computer: the range's picture only.
    const fs::path sent = lastUpload();
    EXPECT_EQ(streams(sent, "audio").size(), 0u);
    ASSERT_EQ(streams(sent, "video").size(), 1u);

    // The picture is the service's, packet for packet.
    const fs::path result = serviceResult(outcome.jobID);
    const auto packets = videoPackets(outcome.file);
    // Needed because two failed reads would give two empty lists, which are equal.
    EXPECT_FALSE(packets.empty());
    EXPECT_EQ(packets, videoPackets(result));

    // The sound: AAC near 256 kbit/s, equal to ffmpeg's own encode of the same window.
    const auto sound = streams(outcome.file, "audio");
    ASSERT_EQ(sound.size(), 1u);
    EXPECT_EQ(*sound[0].stringMember("codec_name"), "aac");
    // ffprobe writes the bit rate as text in its JSON, hence the conversion. The tolerance of 15
    // per cent allows from 217600 to 294400 bit/s.
    const double rate = std::strtod(sound[0].stringMember("bit_rate")->c_str(), nullptr);
    EXPECT_NEAR(rate, 256000, 256000 * 0.15);
    const fs::path reference = dir_ / "reference.m4a";
    // Seeks and encodes with the same values as the re-mux. The length is that of the saved file,
    // so both encodes start from the same samples.
    ASSERT_EQ(referencetest::runTool("ffmpeg", {"-v", "error", "-nostdin", "-y", "-ss", "0.500000", "-t",
                                                Run::secondsText(outcome.info.duration), "-i", "file:" + clip.string(),
                                                "-map", "0:a:0", "-c:a", "aac", "-b:a", "256k", reference.string()})
                  .status,
              0);
    const std::string ours = samples(outcome.file), theirs = samples(reference);
    ASSERT_FALSE(theirs.empty());
    // -shortest may end the sound a packet early; what is there is ffmpeg's own, sample for sample.
    const std::size_t common = std::min(ours.size(), theirs.size());
    // The comparison covers only the shared beginning, so that part must be over nine tenths of
    // the reference; otherwise a sound of a few samples could pass.
    EXPECT_GT(common, theirs.size() * 9 / 10);
    EXPECT_TRUE(ours.compare(0, common, theirs, 0, common) == 0);

    // The index stands before the media data.
    const std::string trace = both("ffprobe -v trace " + quoted(outcome.file));
    const auto moov = trace.find("type:'moov'"), mdat = trace.find("type:'mdat'");
    ASSERT_NE(moov, std::string::npos);
    ASSERT_NE(mdat, std::string::npos);
    EXPECT_LT(moov, mdat);

    // The phases in their order, each once.
    using C = CloudJobPhase::Case;
    // Queue positions and transfer fractions repeat a kind with new values, so neighbours of one
    // kind are folded together before the order is compared.
    std::vector<C> kinds;
    for (const CloudJobPhase& p : phases_)
        if (kinds.empty() || kinds.back() != p.kind) kinds.push_back(p.kind);
    EXPECT_EQ(kinds, (std::vector<C>{C::preparing, C::uploading, C::queued, C::processing, C::downloading, C::finishing}));
    EXPECT_EQ(phases_.front(), CloudJobPhase::preparing());
    for (std::size_t i = 1; i < phases_.size(); ++i) EXPECT_FALSE(phases_[i] == phases_[i - 1]);
}

TEST_F(UpscalePipelineRunTest, AWholeMP4IsSentAsItIsAndAnyOtherSourceIsCut) {
    // fromEnd is what the range leaves off at the end of the 2 s clip, so edges.mp4 asks for 0.03
    // to 1.97.
    struct Case {
        const char* name;
        double start, fromEnd;
        bool withFFmpeg;
        bool sentAsIs;
    };
    const Case cases[] = {
        {"Beach.MP4", 0, 0, true, true},
        {"edges.mp4", 0.03, 0.03, true, true},
        {"bare.mp4", 0, 0, false, true},
        {"late.mp4", 0.05, 0, true, false},
        {"whole.mov", 0, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path clip = makeClip(c.name, "320x180", 2, true, {"-metadata", "location=+48.8577+002.2950/"});
        UpscaleRequest r = request(clip, c.start, 2 - c.fromEnd, UpscaleTarget::p1080);
        const UpscaleOutcome outcome = runOnce(r, c.withFFmpeg ? std::optional<fs::path>(ffmpeg_) : std::nullopt);
        const fs::path sent = lastUpload();
        // Equal bytes mean that the original itself was sent; a cut writes a new file.
        EXPECT_EQ(slurp(sent) == slurp(clip), c.sentAsIs);
        // For edges.mp4 the range starts at 0.03, yet the offset is 0: the whole file was sent, so
        // the result begins where the original does.
        EXPECT_DOUBLE_EQ(outcome.record.sourceOffset, c.sentAsIs ? 0 : c.start);
        // The job's source facts are those of the file sent.
        const auto jobs = s().received("POST", "/api/orvik/v1/jobs");
        ASSERT_FALSE(jobs.empty());
        const JSONValue* facts = jobs.back()["json"] ? (*jobs.back()["json"])["params"] : nullptr;
        ASSERT_TRUE(facts && (*facts)["source"]);
        const double seconds = *(*(*facts)["source"])["seconds"]->doubleValue();
        // A file sent as it is must report the probed length almost exactly. A cut may differ by
        // 0.05 s, a little over one frame at 24 fps; late.mp4 should come to about 1.95 s.
        if (c.sentAsIs) EXPECT_NEAR(seconds, r.originalInfo.duration, 0.001);
        else EXPECT_NEAR(seconds, 2 - c.start - c.fromEnd, 0.05);
        EXPECT_TRUE(workFolderEmpty());
    }
}

TEST_F(UpscalePipelineRunTest, AnHevcResultIsTaggedHvc1) {
    // Makes the service answer with an HEVC result, the one kind that needs the tag rewritten.
    s().control(JSONValue::object({{"upscale_codec", "hevc"}}));
    const fs::path clip = makeClip("Beach.mp4", "640x360", 2, true);
    const UpscaleOutcome outcome = runOnce(request(clip, 0, 2, UpscaleTarget::p1080), ffmpeg_);

    EXPECT_EQ(outcome.file, dir_ / "media" / "Beach_1920x1080_topaz-starlight.mp4");
    const fs::path result = serviceResult(outcome.jobID);
    ASSERT_EQ(streams(result, "video").size(), 1u);
    // The service's file carries hev1. Without this check an hvc1 in the saved file might simply
    // have been there from the start.
    EXPECT_EQ(*streams(result, "video")[0].stringMember("codec_tag_string"), "hev1");
    const auto video = streams(outcome.file, "video");
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(*video[0].stringMember("codec_name"), "hevc");
    EXPECT_EQ(*video[0].stringMember("codec_tag_string"), "hvc1");
    // The same packets on both sides show that the new tag came from a stream copy and not from
    // another encode.
    EXPECT_EQ(videoPackets(outcome.file), videoPackets(result));
    EXPECT_EQ(streams(outcome.file, "audio").size(), 1u);
    EXPECT_TRUE(workFolderEmpty());
}

TEST_F(UpscalePipelineRunTest, WithoutSoundOrWithoutFFmpegTheResultIsSavedAsDownloaded) {
    struct Case {
        const char* name;
        bool sound;
        bool withFFmpeg;
        bool restored;
    };
    // audioRestored means that no sound is missing: the silent clip has none to lose and gives
    // true, while the loud one without ffmpeg gives false. Both are .mov files and must be cut, so
    // the cut itself does not depend on the ffmpeg path.
    for (const Case c : {Case{"silent.mov", false, true, true}, Case{"loud.mov", true, false, false}}) {
        SCOPED_TRACE(c.name);
        const fs::path clip = makeClip(c.name, "320x180", 1.5, c.sound);
        UpscaleRequest r = request(clip, 0, 1.5, UpscaleTarget::p1080);
        const UpscaleOutcome outcome = runOnce(r, c.withFFmpeg ? std::optional<fs::path>(ffmpeg_) : std::nullopt);
        EXPECT_EQ(outcome.audioRestored, c.restored);
        EXPECT_EQ(slurp(outcome.file), slurp(serviceResult(outcome.jobID)));
        EXPECT_EQ(outcome.file.filename(), fs::path(c.name).stem().string() + "_1920x1080_topaz-starlight.mp4");
        EXPECT_TRUE(workFolderEmpty());
    }
}

TEST_F(UpscalePipelineRunTest, ATakenNameIsNumbered) {
    const fs::path clip = makeClip("clip.mov", "320x180", 1, false);
    // Takes the first-choice name. The run must turn to the next number, placed before the
    // extension, and leave this text alone.
    std::ofstream(dir_ / "media" / "clip_1920x1080_topaz-starlight.mp4") << "taken";
    const UpscaleOutcome outcome = runOnce(request(clip, 0, 1, UpscaleTarget::p1080), ffmpeg_);
    EXPECT_EQ(outcome.file, dir_ / "media" / "clip_1920x1080_topaz-starlight 2.mp4");
    EXPECT_EQ(slurp(dir_ / "media" / "clip_1920x1080_topaz-starlight.mp4"), "taken");
}

TEST_F(UpscalePipelineRunTest, UnwritableFoldersAreSkipped) {
    const fs::path clip = makeClip("clip.mov", "320x180", 1, false);
    const fs::path locked = dir_ / "locked", open = dir_ / "open";
    fs::create_directories(locked);
    fs::create_directories(open);
    // Reading and entering stay allowed and only writing is refused, so the clip in the media
    // folder, locked next, can still be opened.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(dir_ / "media", fs::perms::owner_read | fs::perms::owner_exec);
    struct Case {
        const char* name;
        std::vector<fs::path> fallbacks;
        fs::path folder;
    };
    // The folder beside the original is refused in both cases. The first then passes over locked
    // and takes open; the second runs out of fallbacks and ends in the data home that SetUp set.
    const Case cases[] = {
        {"the first writable fallback", {locked, open}, open},
        {"none writable: the application's own folder", {locked}, dir_ / "data" / "Tavlen" / "Upscales"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpscaleRequest r = request(clip, 0, 1, UpscaleTarget::p1080);
        r.fallbackFolders = c.fallbacks;
        // Permission bits do not hold back a process that may override them, such as root's, so
        // this must stay alive for as long as the run looks for a folder.
        WithoutOverride unprivileged;
        const UpscaleOutcome outcome = runOnce(r, ffmpeg_);
        EXPECT_EQ(outcome.file.parent_path(), c.folder);
        EXPECT_TRUE(fs::is_regular_file(outcome.file));
    }
    EXPECT_FALSE(fs::exists(dir_ / "media" / "clip_1920x1080_topaz-starlight.mp4"));
}

// Every place is closed here: the original's folder, the one fallback, and the application's own
// folder, whose data home is moved inside the locked one. TearDown puts the data home back.
TEST_F(UpscalePipelineRunTest, WhenNoFolderTakesTheResultItStaysInTheWorkFolder) {
    const fs::path clip = makeClip("clip.mov", "320x180", 1, false);
    const fs::path locked = dir_ / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(dir_ / "media", fs::perms::owner_read | fs::perms::owner_exec);
    ::setenv("XDG_DATA_HOME", (locked / "data").c_str(), 1);
    UpscaleRequest r = request(clip, 0, 1, UpscaleTarget::p1080);
    r.fallbackFolders = {locked};
    WithoutOverride unprivileged;
    try {
        runOnce(r, ffmpeg_);
        ADD_FAILURE() << "the run went through";
    } catch (const UpscaleResultKept& kept) {
        EXPECT_EQ(kept.message().rfind("Could not save the upscaled file: ", 0), 0u) << kept.message();
        // With nowhere else to go, the paid file stays in the work folder and the message gives
        // its full path. This is a failure to save and not a cancel, so cancelled() is false.
        EXPECT_EQ(kept.file().parent_path(), work_);
        EXPECT_NE(kept.message().find(kept.file().string()), std::string::npos);
        EXPECT_TRUE(fs::is_regular_file(kept.file()));
        EXPECT_FALSE(kept.cancelled());
    }
}

TEST_F(UpscalePipelineRunTest, APaidResultIsKeptWhereTheMessageSays) {
    // A stand-in ffmpeg that dies by a signal when asked to put the sound back and is the real
    // one otherwise.
    const fs::path killer = dir_ / "ffmpeg";
    // The re-mux is known by its argument 1:a:0, which maps the original's sound. On meeting it
    // the script kills its own process; any other call is handed over to the real program
    // unchanged.
    std::ofstream(killer) << "#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = 1:a:0 ] && kill -9 $$; done\nexec '"
                          << ffmpeg_.string() << "' \"$@\"\n";
    fs::permissions(killer, fs::perms::owner_all);
    struct Case {
        const char* name;
        bool sound;
        fs::path ffmpeg;
        std::optional<CloudJobPhase::Case> stopAt;
        bool cancelled;
        bool soundless;
    };
    // All three stop after the download, when the credits are already spent. The quiet clip has no
    // sound to miss, so its file is not called soundless; the loud ones end before their sound is
    // back and are.
    const Case cases[] = {
        {"a cancel after the download", false, ffmpeg_, CloudJobPhase::Case::finishing, true, false},
        {"a cancel during the re-mux", true, ffmpeg_, CloudJobPhase::Case::finishing, true, true},
        {"a killed re-mux", true, killer, std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path clip = makeClip(std::string(c.sound ? "loud" : "quiet") + ".mov", "320x180", 1, c.sound);
        // The loud clip is used twice. A result left by the earlier case would make the next one
        // take a numbered name, and the expected path would not match.
        for (const auto& e : fs::directory_iterator(dir_ / "media"))
            if (e.path().filename().string().find("_topaz") != std::string::npos) fs::remove(e.path());
        try {
            runOnce(request(clip, 0, 1, UpscaleTarget::p1080), c.ffmpeg, c.stopAt);
            ADD_FAILURE() << "the run went through";
        } catch (const UpscaleResultKept& kept) {
            const fs::path expected = dir_ / "media" / (clip.stem().string() + "_1920x1080_topaz-starlight.mp4");
            EXPECT_EQ(kept.file(), expected);
            EXPECT_TRUE(fs::is_regular_file(expected));
            EXPECT_NE(kept.message().find(expected.string()), std::string::npos) << kept.message();
            EXPECT_NE(kept.message().find("credits for it are spent"), std::string::npos);
            EXPECT_EQ(kept.cancelled(), c.cancelled);
            EXPECT_EQ(kept.soundless(), c.soundless);
            if (c.soundless) {
                EXPECT_NE(kept.message().find("without the original's sound"), std::string::npos);
            }
            // The run threw, so there is no outcome to ask; the job id comes from what the run
            // reported when it submitted the job.
            EXPECT_EQ(slurp(expected), slurp(serviceResult(submitted_.at(0))));
        }
        EXPECT_TRUE(workFolderEmpty());
    }
}

TEST_F(UpscalePipelineRunTest, AResultWhoseDownloadFailsIsKeptAndTheSameRequestFetchesItWithoutANewJob) {
    const fs::path clip = makeClip("kept.mov", "320x180", 1, false);
    const fs::path store = dir_ / "UpscalePaidResults.json";
    const UpscaleRequest r = request(clip, 0, 1, UpscaleTarget::p1080);
    // Counts the jobs ordered, which shows whether a run bought a new result or fetched the one
    // already paid for.
    const auto jobPosts = [] { return s().received("POST", "/api/orvik/v1/jobs").size(); };
    // The next downloads, as many as times says, are answered with 503; after that the service
    // serves the results again.
    const auto failGets = [](int times) {
        s().control(JSONValue::decode(R"({"rules": [{"path": "/results/*", "method": "GET", "status": 503, )"
                                      R"("body": {"error": "busy"}, "times": )" + std::to_string(times) + "}]}"));
    };

    // A download that fails (it is tried once): charged, kept, and the message says both.
    failGets(1);
    // Kept from the first run, since the later fetches must go on naming this amount although they
    // charge nothing themselves.
    double charged = 0;
    try {
        runOnce(r, ffmpeg_, {}, store);
        ADD_FAILURE() << "the run went through";
    } catch (const UpscaleResultUnfetched& e) {
        charged = e.creditsCharged();
        EXPECT_GT(charged, 0);
        EXPECT_TRUE(e.stored());
        EXPECT_NE(e.message().find("charged " + formatCredits(charged) + " credits"), std::string::npos) << e.message();
    }
    const std::string jobID = submitted_.at(0);
    ASSERT_TRUE(UpscalePaidResults::find(r, store));
    EXPECT_EQ(jobPosts(), 1u);

    // A fetch that fails too charges nothing now and still names what the result cost.
    failGets(1);
    try {
        runOnce(r, ffmpeg_, {}, store);
        ADD_FAILURE() << "the fetch went through";
    } catch (const UpscaleResultUnfetched& e) {
        // The amount charged by this run, which ordered nothing. The message speaks of the
        // result's cost and so still names the first charge.
        EXPECT_EQ(e.creditsCharged(), 0);
        EXPECT_NE(e.message().find("charged " + formatCredits(charged) + " credits"), std::string::npos) << e.message();
    }
    ASSERT_TRUE(UpscalePaidResults::find(r, store));

    // A user's cancel during a fetch leaves it kept; a quit during one too.
    for (const bool quits : {false, true}) {
        // No rule is left to fail the download, so what ends each of these runs is the stop at the
        // downloading phase.
        EXPECT_THROW(runOnce(r, ffmpeg_, CloudJobPhase::Case::downloading, store, quits), PellamCancelled);
        EXPECT_TRUE(UpscalePaidResults::find(r, store)) << (quits ? "quit" : "cancel");
    }

    // Served: the same job's file, no new job, nothing charged now, nothing kept any more.
    const UpscaleOutcome fetched = runOnce(r, ffmpeg_, {}, store);
    EXPECT_EQ(fetched.jobID, jobID);
    // The outcome tells what this run charged, and the clip's record tells what the result cost,
    // so the two differ after a fetch.
    EXPECT_EQ(fetched.creditsCharged, 0);
    EXPECT_EQ(fetched.record.credits, charged);
    EXPECT_EQ(slurp(fetched.file), slurp(serviceResult(jobID)));
    EXPECT_FALSE(UpscalePaidResults::find(r, store));
    // Five runs of the same request have led to one ordered job.
    EXPECT_EQ(jobPosts(), 1u);
    EXPECT_TRUE(workFolderEmpty());
}

TEST_F(UpscalePipelineRunTest, ANewJobsResultIsKeptWhileItDownloadsAndThroughAQuitButNotACancel) {
    const fs::path store = dir_ / "UpscalePaidResults.json";
    for (const bool quits : {false, true}) {
        SCOPED_TRACE(quits ? "quit" : "cancel");
        // Each pass has its own clip, and so its own request; with a shared one, a result kept by
        // one pass could be found by the other.
        const fs::path clip = makeClip(quits ? "quit.mov" : "cancel.mov", "320x180", 1, false);
        const UpscaleRequest r = request(clip, 0, 1, UpscaleTarget::p1080);
        EXPECT_THROW(runOnce(r, ffmpeg_, CloudJobPhase::Case::downloading, store, quits), PellamCancelled);
        const auto kept = UpscalePaidResults::find(r, store);
        // A user's cancel drops the new job's result and a quit keeps it. In the test before this
        // one a cancel left the result kept, but there it had been stored by an earlier run.
        ASSERT_EQ(kept.has_value(), quits);
        if (kept) {
            EXPECT_EQ(kept->jobID, submitted_.at(0));
        }
        EXPECT_TRUE(workFolderEmpty());
    }

    // While the result's GET is held at the service the reference is already stored, so a crash
    // then leaves it for the next launch; the finished download takes it away.
    const fs::path clip = makeClip("inflight.mov", "320x180", 1, false);
    const UpscaleRequest r = request(clip, 0, 1, UpscaleTarget::p1080);
    // Holds the first download for three seconds, which gives the loop below time to see the
    // stored reference.
    s().control(JSONValue::decode(R"({"rules": [{"path": "/results/*", "method": "GET", "delay_ms": 3000, "times": 1}]})"));
    std::optional<UpscaleOutcome> outcome;
    // Atomic because this thread reads it while the other runs. The outcome is not, and is read
    // only after the join.
    std::atomic<bool> ended{false};
    std::thread running([&] {
        outcome = runOnce(r, ffmpeg_, {}, store);
        ended = true;
    });
    // Looked at until the run ends: on a busy machine the cut and the upload before the GET
    // take seconds.
    bool keptMeanwhile = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Ends on the first sighting, at the end of the run or after 60 s, so a reference that is
    // never stored fails the check below instead of looping for ever.
    while (!keptMeanwhile && !ended && std::chrono::steady_clock::now() < giveUp) {
        keptMeanwhile = UpscalePaidResults::find(r, store).has_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    running.join();
    EXPECT_TRUE(keptMeanwhile);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(UpscalePaidResults::find(r, store));
}

TEST_F(UpscalePipelineRunTest, TheSentFileMayBeExactlyTheTiersLimit) {
    const fs::path clip = makeClip("limit.mov", "320x180", 1, false);
    UpscaleRequest r = request(clip, 0, 1, UpscaleTarget::p1080);
    // The cut is the same file each time: measure it first.
    const fs::path measured = dir_ / "measured.mp4";
    Run::trimSource(r, measured, {});
    const std::int64_t bytes = static_cast<std::int64_t>(fs::file_size(measured));
    // Cut a second time to prove that the size repeats; the limits set below mean something only
    // if the run's own cut has the same number of bytes.
    Run::trimSource(r, measured, {});
    ASSERT_EQ(static_cast<std::int64_t>(fs::file_size(measured)), bytes);

    r.tier.maxUploadBytes = bytes - 1;
    try {
        runOnce(r, ffmpeg_);
        ADD_FAILURE() << "one byte over the limit went through";
    } catch (const UpscalePipelineError& e) {
        // The error carries the tier's limit, not the size of the file that broke it.
        EXPECT_EQ(e, UpscalePipelineError::tooLarge(bytes - 1));
    }
    // The size is checked after the cut and before anything is sent, so a refused file costs
    // neither an upload nor a job.
    EXPECT_EQ(uploads(), 0u);
    EXPECT_TRUE(submitted_.empty());
    EXPECT_TRUE(workFolderEmpty());

    // A limit equal to the file's size lets it through, so the limit is inclusive, as it is in the
    // table for whole files.
    r.tier.maxUploadBytes = bytes;
    EXPECT_NO_THROW(runOnce(r, ffmpeg_));
    EXPECT_EQ(uploads(), 1u);
}

TEST_F(UpscalePipelineRunTest, BadSourcesFailTheCutBeforeAnyUpload) {
    const fs::path sound = dir_ / "media" / "voice.m4a";
    ASSERT_EQ(referencetest::runTool("ffmpeg", {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                                "sine=frequency=440:duration=1", sound.string()})
                  .status,
              0);
    const fs::path clip = makeClip("short.mov", "320x180", 1, true);
    struct Case {
        const char* name;
        UpscaleRequest request;
        std::string message;
    };
    // The facts are set by hand and claim a picture of 1920 × 1080, so it is only the cut that
    // finds none in the file.
    UpscaleRequest noPicture = requestFor(sound, 1, 0.2, 0.8);
    // The clip is 1 s long and the range starts at 1.5 s, so no part of it lies inside the source.
    UpscaleRequest pastTheEnd = request(clip, 1.5, 2.5, UpscaleTarget::p1080);
    const Case cases[] = {
        {"a file without picture", noPicture, "Could not cut the clip for upscaling: noVideoTrack"},
        {"a range past the end", pastTheEnd,
         "Could not cut the clip for upscaling: readerFailed(\"范围在源的结尾之外\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            runOnce(c.request, ffmpeg_);
            ADD_FAILURE() << "the run went through";
        } catch (const UpscalePipelineError& e) {
            // The reader's own reason follows the pipeline's opening words unchanged, in whatever
            // language it was written.
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(uploads(), 0u);
        EXPECT_TRUE(workFolderEmpty());
    }
}

TEST_F(UpscalePipelineRunTest, ACancelWhilePreparingSendsNothing) {
    const fs::path clip = makeClip("early.mov", "320x180", 1, false);
    // Preparing is the first phase reported, so the stop comes before the cut has produced
    // anything to upload.
    EXPECT_THROW(runOnce(request(clip, 0, 1, UpscaleTarget::p1080), ffmpeg_, CloudJobPhase::Case::preparing),
                 PellamCancelled);
    EXPECT_EQ(uploads(), 0u);
    EXPECT_TRUE(submitted_.empty());
    EXPECT_TRUE(workFolderEmpty());
}

}  // namespace
