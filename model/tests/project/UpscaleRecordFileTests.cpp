// A clip's upscale record in the project file: written by the project's own writer, read back by
// its loader, and dropped alone when it cannot be read.
#include "core/coding/IsoDate.h"
#include "core/media/FileURL.h"
#include "model/project/VideoEditProjectIO.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace tavlen;
using tavlen::testing::readFile;
using tavlen::testing::TempFolder;
using tavlen::testing::writeFile;
using Json = nlohmann::ordered_json;

namespace {

// The exit status and output of a shell command.
std::pair<int, std::string> run(const std::string& command) {
    // Whatever the command prints is gathered in 511-character pieces until the pipe closes, so
    // long output is not cut short. A pipe that cannot be opened gives -1 and no text, which a
    // caller testing for 0 sees as a failure.
    std::string out;
    // The redirection puts error text into the same pipe, so a tool's complaint about a bad
    // program or path ends up in the test's failure message.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, out};
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    const int status = ::pclose(pipe);
    // pclose returns a wait status, not the exit code itself, so the code has to be unpacked. A
    // command ended by a signal has no exit code and gives -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Most tests here take the same path: sample() builds a timeline, save() writes it to `project`,
// editSaved() may change the JSON on disk, and load() reads it back for comparison. GoogleTest
// makes a new fixture object for each test, so each has its own folder and files.
class UpscaleRecordFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The media files hold plain words, not video. They exist so that the paths stored in the
        // project lead to real files at load time.
        original = writeFile(tmp / "Media/Holiday.mov", "original");
        upscaled = writeFile(tmp / "Media/Holiday_3840x2160_topaz-starlight.mp4", "upscaled");
        other = writeFile(tmp / "Media/Other.mov", "other");
        project = tmp / "Film.orvik";
    }

    // Each clip lasts 2 seconds, so the starts 0, 2 and 4 used by sample() place the three clips
    // end to end without a gap.
    EditClip clipOf(const fs::path& file, double start) const {
        EditClip c;
        c.sourceURL = FileURL::fromPath(file);
        c.timelineStart = start;
        c.sourceDuration = 2;
        return c;
    }

    // Two upscaled clips and a plain one.
    TimelineState sample() const {
        TimelineState s;
        EditClip a = clipOf(upscaled, 0);
        EditClip b = clipOf(upscaled, 2);
        s.mainClips = {a, b, clipOf(other, 4)};
        // The offsets differ, 9 for the first clip and 10 for the second, although both clips
        // share one source and one original. A loader that mixed up the two records would
        // therefore be noticed.
        for (int i = 0; i < 2; ++i) {
            ClipUpscaleRecord r{FileURL::fromPath(original)};
            r.sourceOffset = 9 + i;
            s.mainClips.edit(i).upscale = r;
        }
        return s;
    }

    // The saved file's JSON, changed by `edit`, written back in place.
    void editSaved(const std::function<void(Json& mainClips)>& edit) {
        // The callback gets a reference into `doc`, so its changes are in the text dumped
        // afterwards. A non-const [] adds a missing key as null, so a misspelt key would add an
        // entry instead of failing.
        Json doc = Json::parse(readFile(project));
        edit(doc["timeline"]["mainClips"]);
        writeFile(project, doc.dump(2));
    }

    TempFolder tmp;
    fs::path original, upscaled, other, project;
};

}  // namespace

TEST_F(UpscaleRecordFile, AFullRecordReadsBackLessTheFractionOfASecond) {
    TimelineState s = sample();
    ClipUpscaleRecord& r = s.mainClips.edit(0).upscale.edit();
    // Starts from the sample's record and replaces its offset of 9 with a fraction, to show that
    // offsets are not cut to whole seconds as the date is.
    r.sourceOffset = 9.25;
    r.tier = "topaz-starlight";
    MediaInfo facts;
    facts.duration = 60;
    facts.displaySize = {1920, 1080};
    facts.frameRate = 29.97;
    facts.videoCodec = "h264";
    facts.hasAudio = true;
    facts.fileBytes = 123456789;
    r.originalInfo = facts;
    r.originalRemoteKey = "library/7";
    const auto whole = *coding::parseIsoDate("2025-12-09T19:06:40Z");
    // With 750 ms added, rounding would give 19:06:41. The test expects 19:06:40, so the fraction
    // must be cut off.
    r.madeAt = whole + std::chrono::milliseconds(750);
    r.costUSD = 0.0042;
    r.credits = 42.5;
    VideoEditProjectIO::save(s, project, {}, {});

    const VideoEditProjectIO::LoadResult back = VideoEditProjectIO::load(project);
    ASSERT_EQ(back.timeline.mainClips.size(), 3u);
    // The date is the one field allowed to differ, so the expected record is a copy of the saved
    // one with only that field put back to the whole second.
    ClipUpscaleRecord expected = *s.mainClips[0].upscale;
    expected.madeAt = whole;
    EXPECT_EQ(back.timeline.mainClips[0].upscale, expected);
    // This record sets only its original and an offset of 10, so it also covers a record whose
    // optional facts were left unset.
    EXPECT_EQ(back.timeline.mainClips[1].upscale, s.mainClips[1].upscale);
    EXPECT_FALSE(back.timeline.mainClips[2].upscale);
    EXPECT_FALSE(back.didRelink);
}

TEST_F(UpscaleRecordFile, JqSeesTheWrittenKeys) {
    // jq is a separate program with its own parser, so a mistake shared by the project's writer
    // and loader cannot hide here.
    ORVIK_REQUIRE_TOOL("jq");
    TimelineState s = sample();
    s.mainClips.edit(0).upscale.edit().credits = 3;
    // The last second of a leap day: an error of one second or of a time zone would show up as
    // another date or hour.
    s.mainClips.edit(0).upscale.edit().madeAt = *coding::parseIsoDate("2024-02-29T23:59:59Z");
    VideoEditProjectIO::save(s, project, {}, {});
    // Present keys only: no nulls for what is absent; the date as ISO 8601 text; a clip without
    // a record has no "upscale" key at all.
    const std::string program =
        ".timeline.mainClips as $c"
        " | ($c[0].upscale | keys) == [\"credits\",\"madeAt\",\"originalURL\",\"sourceOffset\",\"tier\"]"
        " and $c[0].upscale.madeAt == \"2024-02-29T23:59:59Z\""
        " and $c[0].upscale.credits == 3 and $c[0].upscale.sourceOffset == 9 and $c[0].upscale.tier == \"\""
        " and ($c[0].upscale.originalURL | startswith(\"file:///\"))"
        " and ($c[2] | has(\"upscale\") | not)";
    // With -e, jq exits with 0 only if its last result is neither false nor null, so the status
    // carries the verdict of the whole expression. Its `keys` sorts the names, so the order in the
    // file does not matter. The program is passed in single quotes and must not contain one
    // itself.
    const auto [status, out] = run("jq -e '" + program + "' '" + project.string() + "'");
    EXPECT_EQ(status, 0) << out;
}

TEST_F(UpscaleRecordFile, ARecordOfOnlyItsOriginalReadsWithDefaults) {
    VideoEditProjectIO::save(sample(), project, {}, {});
    // Replaces the whole record, so the saved offset of 9 is gone too and has to come back as the
    // default.
    editSaved([&](Json& clips) { clips[0]["upscale"] = Json{{"originalURL", FileURL::fromPath(original)}}; });
    const auto back = VideoEditProjectIO::load(project);
    ASSERT_TRUE(back.timeline.mainClips[0].upscale);
    EXPECT_EQ(*back.timeline.mainClips[0].upscale, ClipUpscaleRecord{FileURL::fromPath(original)});
    // A missing date reads as the epoch, not as the time of loading.
    EXPECT_EQ(coding::formatIsoDate(back.timeline.mainClips[0].upscale->madeAt), "1970-01-01T00:00:00Z");
}

TEST_F(UpscaleRecordFile, AnUnreadableRecordDropsOnlyItself) {
    struct Case {
        const char* name;
        // Gets the record by reference and may replace it entirely, as the last case does by
        // turning the object into an array.
        std::function<void(Json& record)> damage;
    } cases[] = {
        {"the offset as a string", [](Json& r) { r["sourceOffset"] = "9"; }},
        {"no original", [](Json& r) { r.erase("originalURL"); }},
        {"an empty original", [](Json& r) { r["originalURL"] = ""; }},
        {"the original as a number", [](Json& r) { r["originalURL"] = 7; }},
        {"an original that is no URL", [](Json& r) { r["originalURL"] = "the old clip.mov"; }},
        {"the tier as a number", [](Json& r) { r["tier"] = 4; }},
        {"the facts as a string", [](Json& r) { r["originalInfo"] = "1920x1080"; }},
        {"damaged facts", [](Json& r) { r["originalInfo"] = Json{{"duration", "long"}}; }},
        {"the remote key as a number", [](Json& r) { r["originalRemoteKey"] = 7; }},
        {"the date as a number", [](Json& r) { r["madeAt"] = 787000000; }},
        {"the date in another form", [](Json& r) { r["madeAt"] = "9 December 2025"; }},
        {"the credits as a string", [](Json& r) { r["credits"] = "12"; }},
        {"the cost as a Boolean", [](Json& r) { r["costUSD"] = true; }},
        {"no object", [](Json& r) { r = Json::array({"file:///x.mov"}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimelineState s = sample();
        // Saving again for each case starts from an undamaged file, so damage never adds up from
        // one case to the next.
        VideoEditProjectIO::save(s, project, {}, {});
        editSaved([&](Json& clips) { c.damage(clips[0]["upscale"]); });
        const auto back = VideoEditProjectIO::load(project);
        // An assertion, because the checks below index into the list and need all three clips.
        ASSERT_EQ(back.timeline.mainClips.size(), 3u) << "the project and its clips still load";
        // The clip loses its record but keeps its id and still points to the upscaled file; it is
        // not switched back to the original.
        EXPECT_FALSE(back.timeline.mainClips[0].upscale);
        EXPECT_EQ(back.timeline.mainClips[0].sourceURL, s.mainClips[0].sourceURL);
        EXPECT_EQ(back.timeline.mainClips[0].id, s.mainClips[0].id);
        EXPECT_EQ(back.timeline.mainClips[1].upscale, s.mainClips[1].upscale) << "the other record stays";
    }
}

// Negative and huge prices are neither clamped nor refused: 1e300 and -3 come back exactly as
// stored.
TEST_F(UpscaleRecordFile, AnyFinitePriceIsReadAsStored) {
    const struct Case {
        const char* key;
        double stored;
    } cases[] = {{"credits", 2000000}, {"credits", -3}, {"credits", 1e300}, {"costUSD", -1}, {"costUSD", 5e6},
                 {"costUSD", 0.0042}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
        VideoEditProjectIO::save(sample(), project, {}, {});
        editSaved([&](Json& clips) { clips[0]["upscale"][c.key] = c.stored; });
        const auto back = VideoEditProjectIO::load(project);
        // An odd price must not be reported as a repair either.
        EXPECT_EQ(back.repairs, std::vector<std::string>{});
        ASSERT_TRUE(back.timeline.mainClips[0].upscale);
        const ClipUpscaleRecord& record = *back.timeline.mainClips[0].upscale;
        // The key is wrapped in a string because == on two char pointers would compare addresses,
        // not text.
        EXPECT_EQ(std::string(c.key) == "credits" ? record.credits : record.costUSD, c.stored);
    }
}

TEST_F(UpscaleRecordFile, UnknownKeysAreIgnoredAndNotKept) {
    VideoEditProjectIO::save(sample(), project, {}, {});
    // Unlike a known key of the wrong type, an unknown key does not cost the clip its record.
    editSaved([&](Json& clips) { clips[0]["upscale"]["futureKey"] = Json{{"a", 1}}; });
    const auto back = VideoEditProjectIO::load(project);
    ASSERT_TRUE(back.timeline.mainClips[0].upscale);
    // A fresh sample() can serve as the expected value, since its records are built from the same
    // paths and constants.
    EXPECT_EQ(back.timeline.mainClips[0].upscale, sample().mainClips[0].upscale);
}

TEST_F(UpscaleRecordFile, NumbersThatAreNotFiniteAreNeverWritten) {
    TimelineState s = sample();
    ClipUpscaleRecord& r = s.mainClips.edit(0).upscale.edit();
    // JSON has no form for NaN or infinity, and nlohmann's dump would write them as null.
    r.sourceOffset = std::numeric_limits<double>::quiet_NaN();
    r.credits = std::numeric_limits<double>::infinity();
    r.costUSD = -std::numeric_limits<double>::infinity();
    VideoEditProjectIO::save(s, project, {}, {});
    const Json saved = Json::parse(readFile(project))["timeline"]["mainClips"][0]["upscale"];
    // A missing key would yield null here and fail, so the offset has to be written, as 0, whereas
    // a price may be left out.
    EXPECT_EQ(saved.value("sourceOffset", Json()), Json(0.0));
    for (const char* key : {"credits", "costUSD"}) {
        // Left out, as an absent price is; never null.
        if (!saved.contains(key)) continue;
        EXPECT_TRUE(saved[key].is_number()) << key << " " << saved.dump();
        EXPECT_TRUE(std::isfinite(saved[key].get<double>())) << key;
    }
    const auto back = VideoEditProjectIO::load(project);
    ASSERT_TRUE(back.timeline.mainClips[0].upscale) << "the record still reads";
    EXPECT_EQ(back.timeline.mainClips[0].upscale->sourceOffset, 0);
}
