// inspect_video through the router: refusals in argument order before any job, the immediate
// answer, an export matched by its length, and the job's folder, which goes with a cancelled
// run and stays after a successful one, also when the registry drops the job's record. The runs
// make their folders in a temporary folder of the test's own.
#include "Tavlen/tests/ai/AIRouterToolTest.h"

#include "Tavlen/ai/inspect/AIInspectTool.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;

// A missing member and one that is not a string both give an empty text, so a comparison with a
// non-empty text fails instead of dereferencing null.
std::string str(const JSONValue& object, std::string_view key) {
    const JSONValue* v = object[key];
    return v && v->stringValue() ? *v->stringValue() : std::string();
}
// Gives the member as JSON text, so arrays, numbers and booleans can be compared whole. A missing
// member gives an empty text, which differs from "[]" and "false".
std::string encoded(const JSONValue& object, std::string_view key) {
    const JSONValue* v = object[key];
    return v ? v->encodedString() : std::string();
}

fs::path tenSeconds() {
    return mediatest::cachedMedia("inspect-tool-tone-10s.wav",
                                  {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=10"});
}

class AIInspectToolTest : public testing::AIRouterToolTest {
protected:
    void SetUp() override {
        AIRouterToolTest::SetUp();
        answerProjectsFromRegistry();
        tool.install(router);
    }

    JSONValue call(JSONValue arguments) { return callTool("inspect_video", std::move(arguments)); }
    std::string text(JSONValue arguments) { return testing::resultText(call(std::move(arguments))); }
    // Puts one audio-only clip of 10 s on the main track, replacing what was there. The refusal
    // text and the checked ranges expected below depend on this length.
    void makeTimeline() {
        registry.primary().mutate([&](TimelineState& s) {
            EditClip a;
            a.sourceURL = tenSeconds().string();
            a.isAudioOnly = true;
            a.sourceDuration = 10;
            s.mainClips = SharedList<EditClip>(std::vector<EditClip>{a});
        });
    }
    // A started job answers with a JSON object and a refusal with plain text, so the first
    // character tells them apart. After a refusal the expectation fails and null is returned,
    // which is why callers assert the pointer before using it.
    std::shared_ptr<AIJobs::Job> started(JSONValue arguments) {
        const std::string answer = text(std::move(arguments));
        EXPECT_TRUE(answer.starts_with("{")) << answer;
        if (!answer.starts_with("{")) return nullptr;
        const JSONValue payload = JSONValue::decode(answer);
        return jobs.job(str(payload, "job_id"));
    }
    // The job holds its folder through a pointer without a type, and the static cast checks
    // nothing, so this is only for jobs of the inspect tool. The path comes back as a copy that
    // can still be checked once the job has let go of its folder.
    static fs::path folderOf(const AIJobs::Job& job) {
        const auto folder = std::static_pointer_cast<const AIInspection::Folder>(job.keeps);
        return folder ? folder->path() : fs::path();
    }
    // Runs this thread's Qt events for up to 20 ms at a time instead of sleeping, so work queued
    // to the thread can go on. After 60 s it returns without a failure and the job still running,
    // so it is the caller's status check that reports a run that hung.
    static void waitFor(const AIJobs::Job& job) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (job.status == AIJobs::Status::running && std::chrono::steady_clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // A successful run's auditions stay in the temporary folder, as a person's do: the runs here
    // get one of their own, which goes with the test.
    testing::TempFolder temporaryFolder{"orvik-inspect-tool"};
    // Members are built in the order declared: the folder must exist before its path goes into
    // TMPDIR, and both must be in place before the jobs and the tool. Destruction runs the other
    // way, so the tool and the jobs are gone before the folder.
    testing::ScopedEnv ownTemporaryFolder{"TMPDIR", temporaryFolder.path().string()};
    AIJobs jobs;
    AIInspectTool tool{registry, workspace, jobs};
};

TEST_F(AIInspectToolTest, RefusalsComeInArgumentOrderBeforeAnyJob) {
    // The file named here does not exist either, but the empty timeline is reported first.
    EXPECT_EQ(text(JSONValue::object({{"file", "/nowhere/cut.mp4"}})), "The timeline is empty.");
    makeTimeline();
    const std::string bounds = "silence_db must be -80...-10; min_silence must be 0.1...10.";
    struct Case {
        JSONValue arguments;
        std::string refusal;
    };
    // Most cases break one argument. Where more is given, the expected text shows the order: an
    // empty range from 3 to 3 is refused although silence_db is valid, and -81 is refused before
    // the file is looked at. The values -81, -9, 0.05 and 11 lie just outside the two ranges.
    const std::vector<Case> cases{
        {JSONValue::object({{"from", "soon"}}), "from must be a number."},
        {JSONValue::object({{"from", 3}, {"to", 3}, {"silence_db", -45}}),
         "Use 0 <= from < to <= timeline duration (10.0 s)."},
        // A number reads as its text, a file name; the bounds are read first.
        {JSONValue::object({{"silence_db", -81}, {"file", 7}}), bounds},
        {JSONValue::object({{"silence_db", -9}}), bounds},
        {JSONValue::object({{"min_silence", 0.05}}), bounds},
        {JSONValue::object({{"min_silence", 11}}), bounds},
        {JSONValue::object({{"image", "yes"}}), "image must be true or false."},
        {JSONValue::object({{"file", JSONValue::Array{}}}), "file must be a string."},
    };
    // Outside the ranges the tool keeps, the refusal is the tool's own, naming both ranges.
    for (const Case& c : cases) {
        const std::string said = text(c.arguments);
        if (c.refusal == bounds) {
            // Either answer counts as a refusal of the bounds: the tool's own sentence or a result
            // with the status invalid_parameter. The status is searched for as text, so spaces in
            // that JSON would break the match.
            EXPECT_TRUE(said == bounds || said.find("\"status\":\"invalid_parameter\"") != std::string::npos) << said;
        } else {
            EXPECT_EQ(said, c.refusal) << c.arguments.encodedString();
        }
    }
    // This has to come before the accepted calls below, which do start jobs.
    EXPECT_TRUE(jobs.runningJobs().empty());
    // The ends of the bounds are accepted.
    for (auto [db, seconds] : std::vector<std::pair<double, double>>{{-80, 0.1}, {-10, 10}}) {
        auto job = started(JSONValue::object({{"silence_db", db}, {"min_silence", seconds}, {"image", false}}));
        ASSERT_TRUE(job);
        // Only the acceptance matters here, so the run is cancelled rather than analysed to its
        // end. Waiting lets it settle before the next one starts and before the fixture is torn
        // down.
        job->cancelAction();
        waitFor(*job);
    }
}

TEST_F(AIInspectToolTest, AnswersAtOnceAndLeavesTheProjectAlone) {
    makeTimeline();
    // Read after the timeline is made, because that is a change of the project too. Comparing it
    // again after both runs shows that inspecting added no undo step.
    const bool undo = registry.primary().canUndo();
    const JSONValue payload = JSONValue::decode(text(JSONValue::object({{"image", false}})));
    EXPECT_EQ(str(payload, "status"), "running");
    // Without from and to, the 10 s timeline is checked only at its ends: the first 0.75 s and the
    // last 3 s, from 10 − 3 = 7.
    EXPECT_EQ(encoded(payload, "checked_ranges"), "[[0,0.75],[7,10]]");
    EXPECT_EQ(str(payload, "next_step"),
              "Wait with get_job; findings are suspects only. The project will not be changed.");
    const std::string id = str(payload, "job_id");
    // The prefix is asserted, not just expected, because the number is cut out after its 11
    // characters and std::stoi would throw on anything else.
    ASSERT_TRUE(id.starts_with("inspection-")) << id;
    auto job = jobs.job(id);
    ASSERT_TRUE(job);
    const std::string next = "inspection-" + std::to_string(std::stoi(id.substr(11)) + 1);
    // Started before the first job is waited for, so two inspections may overlap. The second must
    // take the next number, as inspection-5 follows inspection-4.
    auto second = started(JSONValue::object({{"image", false}}));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, next);
    waitFor(*job);
    waitFor(*second);
    EXPECT_EQ(job->status, AIJobs::Status::done) << job->message.value_or("");
    EXPECT_EQ(registry.primary().canUndo(), undo);
    const auto detail = *job->detail;
    EXPECT_EQ(str(detail, "inspected"), "timeline snapshot");
    // True although only 3.75 s of the 10 s were checked, so it does not say that the whole
    // timeline was examined.
    EXPECT_EQ(encoded(detail, "coverage_complete"), "true") << detail.encodedString();
    // A 10 s tone cut at its very end: the mix is still loud in its last window.
    EXPECT_NE(encoded(detail, "findings").find("The mix is still above -32 dBFS"), std::string::npos);
}

TEST_F(AIInspectToolTest, AnAudioOnlyTimelineHasNoPicturesAndASilentOneNoMix) {
    // Sound on A1 alone: the export is audio only, so no picture is sampled.
    makeTimeline();
    // The lane takes the clips before the main track is emptied; the other way round, the audio
    // track would be empty as well.
    registry.primary().mutate([&](TimelineState& s) {
        EditLane lane;
        lane.clips = s.mainClips;
        s.audioTracks = SharedList<EditLane>(std::vector<EditLane>{lane});
        s.mainClips = SharedList<EditClip>(std::vector<EditClip>{});
    });
    // The image argument is left out, so the empty picture lists below come from the timeline and
    // not from a request for no images.
    auto sound = started(JSONValue::object({}));
    ASSERT_TRUE(sound);
    waitFor(*sound);
    ASSERT_EQ(sound->status, AIJobs::Status::done) << sound->message.value_or("");
    EXPECT_EQ(encoded(*sound->detail, "sampled_picture_times"), "[]");
    EXPECT_EQ(encoded(*sound->detail, "omitted_picture_samples"), "0");
    EXPECT_EQ(encoded(*sound->detail, "screenshot_times"), "[]");
    EXPECT_TRUE(sound->images.empty());

    // A movie without sound: pictures, but no mix and no audition.
    registry.primary().mutate([&](TimelineState& s) {
        EditClip v;
        v.sourceURL = mediatest::fixtures().h264Odd.string();
        v.sourceDuration = 1;
        // The media facts are filled in by hand, and only those of the picture. Together with the
        // cleared audio tracks this leaves nothing to mix, not even the tone of the first half.
        MediaInfo info;
        info.duration = 1;
        info.displaySize = {161, 91};
        info.frameRate = 24;
        info.videoCodec = "h264";
        v.info = info;
        s.mainClips = SharedList<EditClip>(std::vector<EditClip>{v});
        s.audioTracks = SharedList<EditLane>(std::vector<EditLane>{});
    });
    auto silent = started(JSONValue::object({}));
    ASSERT_TRUE(silent);
    const fs::path folder = folderOf(*silent);
    waitFor(*silent);
    ASSERT_EQ(silent->status, AIJobs::Status::done) << silent->message.value_or("");
    const JSONValue& report = *silent->detail;
    // Comparing the whole list also proves that the missing mix is the only limitation reported.
    // It is enough to make the coverage incomplete, although pictures were sampled.
    EXPECT_EQ(encoded(report, "limitations"), R"(["No audible segments: there was no mixed audio to analyze."])");
    EXPECT_EQ(encoded(report, "coverage_complete"), "false");
    EXPECT_EQ(encoded(report, "auditions"), "[]");
    EXPECT_NE(encoded(report, "sampled_picture_times"), "[]");
    EXPECT_FALSE(fs::exists(folder / "mix.f32"));
}

TEST_F(AIInspectToolTest, TheFolderGoesWithACancelledRunAndStaysAfterASuccessfulOne) {
    makeTimeline();
    auto cancelled = started(JSONValue::object({{"image", false}}));
    ASSERT_TRUE(cancelled);
    // The path is taken before the cancel, so the later check does not depend on what a cancelled
    // job still holds. The folder must be seen to exist first, or its absence afterwards would
    // prove nothing.
    const fs::path stopped = folderOf(*cancelled);
    EXPECT_TRUE(fs::is_directory(stopped));
    cancelled->cancelAction();
    waitFor(*cancelled);
    EXPECT_EQ(cancelled->status, AIJobs::Status::cancelled);
    EXPECT_FALSE(fs::exists(stopped));

    auto done = started(JSONValue::object({{"image", false}}));
    ASSERT_TRUE(done);
    const fs::path kept = folderOf(*done);
    waitFor(*done);
    ASSERT_EQ(done->status, AIJobs::Status::done) << done->message.value_or("");
    const JSONValue* list = (*done->detail)["auditions"];
    const auto* auditions = list ? list->arrayValue() : nullptr;
    ASSERT_TRUE(auditions && !auditions->empty());
    // Auditions are numbered from 1. Of the sound files only they outlive a successful run; the
    // raw mix and its WAV copy are intermediate and must be gone.
    EXPECT_TRUE(fs::exists(kept / "audition-1.wav"));
    EXPECT_FALSE(fs::exists(kept / "mix.wav"));
    EXPECT_FALSE(fs::exists(kept / "mix.f32"));
    done.reset();
    std::error_code ec;
    // A successful run leaves its folder behind, so the test deletes it. The error code keeps a
    // failed removal from throwing.
    fs::remove_all(kept, ec);
}

// The timeline lasts 10 s: the file of 10.08 s is 0.08 s off and accepted, the one of 10.2 s is
// 0.2 s off and refused.
TEST_F(AIInspectToolTest, AnExportMatchesByLengthWithinATenthOfASecond) {
    makeTimeline();
    const fs::path close = mediatest::cachedMedia(
        "inspect-tool-10.08s.wav", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=10.08"});
    const fs::path longer = mediatest::cachedMedia(
        "inspect-tool-10.2s.wav", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=10.2"});
    // Outside the readable folders the question comes first, also for a file that is not there.
    for (const fs::path& file : {longer, longer.parent_path() / "not-there.mp4"}) {
        const JSONValue asked = JSONValue::decode(text(JSONValue::object({{"file", file.string()}})));
        EXPECT_EQ(str(asked, "status"), "needs_confirmation") << asked.encodedString();
    }
    EXPECT_TRUE(jobs.runningJobs().empty());
    // Both files are granted, so the length is the only thing left that can tell them apart.
    grants.grant({close, longer});
    EXPECT_EQ(text(JSONValue::object({{"file", longer.string()}})),
              "file must be an export of this timeline with matching timestamps/length; open the matching project "
              "first.");
    auto job = started(JSONValue::object({{"file", close.string()}, {"image", false}}));
    ASSERT_TRUE(job);
    waitFor(*job);
    ASSERT_EQ(job->status, AIJobs::Status::done) << job->message.value_or("");
    // For an export the report names the file instead of the timeline snapshot. The file is the
    // user's own and must still be there after the run, unlike the intermediates.
    EXPECT_EQ(str(*job->detail, "inspected"), close.string());
    EXPECT_TRUE(fs::exists(close));
}

TEST_F(AIInspectToolTest, PicturesAnExportCannotGiveAreNoteNotBlack) {
    makeTimeline();
    // Pictures for 6 s, sound for 10 s: the file is as long as the timeline.
    const fs::path file = mediatest::cachedMedia(
        "inspect-tool-short-picture.mp4",
        {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=24:duration=6", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=48000:duration=10", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"});
    grants.grant({file});
    // The range covers all 10 s, so samples are also asked for after 6 s, where the file has sound
    // but no picture.
    auto job = started(JSONValue::object({{"file", file.string()}, {"from", 0}, {"to", 10}, {"image", false}}));
    ASSERT_TRUE(job);
    waitFor(*job);
    ASSERT_EQ(job->status, AIJobs::Status::done) << job->message.value_or("");
    const JSONValue& report = *job->detail;
    EXPECT_EQ(encoded(report, "limitations"),
              R"(["Some requested pictures were unreadable; missing frames were not treated as black."])");
    EXPECT_EQ(encoded(report, "coverage_complete"), "false");
    // The code is searched for in the text of all findings, so a black frame reported at any time
    // fails the test.
    EXPECT_EQ(encoded(report, "findings").find("black_frame"), std::string::npos);
}

}  // namespace
}  // namespace tavlen
