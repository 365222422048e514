// upscale_clip through the router on a fake cloud and the real upscale job list: the refusals of
// its arguments and clips, the confirmation token's round trip (which the AI's own override flag
// does not skip), the daily budget, the started answer, and the completion that swaps the
// covered clips in one undo step.
#include "Tavlen/tests/ai/AIRouterToolTest.h"
#include "Tavlen/tests/ai/upscale/UpscaleFakeCloud.h"

#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/bridge/AIProjectSessions.h"
#include "Tavlen/ai/bridge/AISession.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/cloud/upscale/UpscalePaidResults.h"
#include "Tavlen/cloud/upscale/UpscalePipelineRun.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/timeline/TimelineState.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;

// Probe results made by hand, since the test files hold no real video. Tests vary the size and the
// length; a size of 0×0 stands for a file whose size is not known.
MediaInfo videoInfo(double width, double height, double duration = 20) {
    MediaInfo info;
    info.duration = duration;
    info.displaySize = {width, height};
    info.frameRate = 25;
    info.videoCodec = "h264";
    return info;
}

// A clip that plays sourceDuration seconds of the file from sourceStart and sits at the given
// second of the timeline.
EditClip videoClip(const fs::path& file, MediaInfo info, double sourceStart, double sourceDuration, double at) {
    EditClip clip;
    clip.sourceURL = FileURL::fromPath(file);
    clip.info = std::move(info);
    clip.sourceStart = sourceStart;
    clip.sourceDuration = sourceDuration;
    clip.timelineStart = at;
    return clip;
}

// Joins the real tool, router, AI jobs and project to a fake account, budget and pipeline. A test
// calls the tool, and for a started job it decides through succeed, fail or cancel how the run
// ends. The run's place in the started list ties a job to its pipeline run, so each start has to
// be noted there.
class AIUpscaleToolTest : public testing::AIRouterToolTest {
protected:
    void SetUp() override {
        AIRouterToolTest::SetUp();
        answerProjectsFromRegistry();
        tool.install(router);
        tool.setRounds(&router.rounds());
        // The tool gets the fakes together with the job list that the helpers read, so a job the
        // tool starts can be found by lastJob.
        tool.setCloud(AIUpscaleCloud{account, budget, pipeline, runs.list});
        // A never-saved project is saved into the session's folder when an upscale replaced clips.
        workspace.open(folder.path().toStdString(), AICallContext{std::string("A"), "AI", std::nullopt, std::nullopt});
        // The files exist on disk but hold a few words of text. What the tool knows about them
        // comes from the media info set by hand.
        small = file("small.mp4");
        big = file("big.mp4");
        // Two uses of a 1280×720 file (the second longer), one 1920×1080 file, a sound, a
        // still, a clip never probed and a text.
        first = videoClip(small, videoInfo(1280, 720), 2, 4, 0);
        // This use takes seconds 10 to 16 of the file and the first one 2 to 6, so a range around
        // one of them leaves the other out, while the range of the whole file holds both.
        second = videoClip(small, videoInfo(1280, 720), 10, 6, 4);
        full = videoClip(big, videoInfo(1920, 1080), 0, 3, 10);
        unprobed = videoClip(file("raw.mp4"), videoInfo(0, 0), 0, 2, 13);
        // The helper takes an info by value, so the missing probe is set afterwards.
        unprobed.info = std::nullopt;
        still = videoClip(file("photo.png"), videoInfo(800, 600), 0, 3, 15);
        // The still has a source file like the video clips; the image URL is what marks it as a
        // still.
        still.stillImageURL = FileURL::fromPath(folder.path().toStdString() + "/photo.png");
        sound = videoClip(file("tone.m4a"), MediaInfo{}, 0, 3, 0);
        sound.isAudioOnly = true;
        text.text = "Title";
        TimelineState state;
        state.canvasRatio = CanvasRatio::wide16x9;
        state.mainClips = {first, second, full, unprobed, still};
        EditLane lane;
        lane.clips = {sound};
        state.audioTracks = {lane};
        state.textOverlays = {text};
        // Setting the state leaves no undo step behind, which later tests count on when they
        // expect nothing to undo after their own edit is taken back.
        project().setState(state);
    }

    // Writes a small text file in the test's temporary folder, so the path exists when the tool
    // looks at it.
    fs::path file(const std::string& name) {
        const fs::path path = fs::path(folder.path().toStdString()) / name;
        std::ofstream(path) << "not really " << name;
        return path;
    }
    VideoEditProject& project() { return registry.primary(); }
    // Short IDs are worked out from the project's present state at each call, so the clip has to
    // be in the timeline at that moment.
    std::string shortID(const EditClip& clip) { return AIShortIDs(project().state()).shortID(clip.id); }
    std::string shortID(const platform::Uuid& id) { return AIShortIDs(project().state()).shortID(id); }
    JSONValue call(JSONValue::Object arguments) { return callTool("upscale_clip", JSONValue(std::move(arguments))); }
    // An answer that is no refusal: its JSON. A started job is waited for until its run has
    // reached the pipeline.
    JSONValue answered(JSONValue::Object arguments) {
        // A refusal is noted as a failure with its text, and the test goes on with whatever the
        // answer holds.
        const JSONValue result = call(std::move(arguments));
        EXPECT_FALSE(testing::isError(result)) << testing::resultText(result);
        JSONValue answer = payload(result);
        // The status may be missing or no string, so both are checked before it is compared.
        if (const JSONValue* status = answer["status"]; status && status->stringValue() && *status->stringValue() == "started") {
            started.push_back(lastJob());
            // The new job is already in the list, so the first start waits for one entry into the
            // pipeline and the second for two. Without the wait a test could end a run that has
            // not begun.
            EXPECT_TRUE(runs.waitEntered(static_cast<int>(started.size())));
        }
        return answer;
    }
    // The counterpart of answered: it expects a refusal and gives back its words for comparison.
    std::string refused(JSONValue::Object arguments) {
        const JSONValue result = call(std::move(arguments));
        EXPECT_TRUE(testing::isError(result)) << testing::resultText(result);
        return testing::resultText(result);
    }
    // The call with the token its question gave: the started answer.
    JSONValue confirmed(JSONValue::Object arguments) {
        // The arguments are copied for the question because the same ones have to be sent again.
        // The token belongs to that one question and would not fit another clip, target or scope.
        const JSONValue question = answered(arguments);
        EXPECT_EQ(*question["status"]->stringValue(), "needs_confirmation") << question.encodedString();
        arguments["confirm_token"] = *question["confirm_token"]->stringValue();
        return answered(std::move(arguments));
    }
    // The newest job of the upscale list, or null when the list is empty. A job that succeeded has
    // left the list, so a test that needs it later keeps the pointer.
    std::shared_ptr<UpscaleJob> lastJob() { return runs.list.jobs().empty() ? nullptr : runs.list.jobs().back(); }
    // The pipeline run of a started job ends: with the outcome, or throwing what a failed run throws.
    void succeed(const std::shared_ptr<UpscaleJob>& job, UpscaleOutcome outcome) {
        runs.end(runOf(job), std::move(outcome), job);
    }
    void fail(const std::shared_ptr<UpscaleJob>& job, const std::string& message) {
        runs.end(runOf(job), std::make_exception_ptr(std::runtime_error(message)), job);
    }
    // Run numbers count from 0 in the order of the starts. A job that answered did not start has
    // to be put into the started list by the test, or it is not found here.
    std::size_t runOf(const std::shared_ptr<UpscaleJob>& job) {
        // The list holds shared pointers, so the search compares which job it is and not what it
        // contains.
        const auto it = std::find(started.begin(), started.end(), job);
        EXPECT_NE(it, started.end());
        return static_cast<std::size_t>(it - started.begin());
    }
    // Cancels (by the AI job's cancel) and waits for the upscale job's end.
    void cancel(const std::string& aiJobID) {
        jobs.job(aiJobID)->cancelAction();
        // The cancel is a request and the run ends later, so posted work is run until the AI job
        // is no longer running.
        EXPECT_TRUE(runs.runPostedUntil([&] { return jobs.job(aiJobID)->status != AIJobs::Status::running; }));
    }

    QTemporaryDir folder;
    testing::FakePellamAccount account;
    testing::FakePellamBudget budget;
    testing::FakeUpscalePipeline pipeline;
    testing::FakeUpscaleRuns runs;
    std::vector<std::shared_ptr<UpscaleJob>> started;  // in the order they started
    AISession session;
    AIJobs jobs;
    // Built on the ownership kept by the router, so the tool's sessions and the router agree on
    // who owns a project.
    AIProjectSessions sessions{registry, router.ownership(), jobs, workspace};
    // The tool is built from members above it and from the base fixture, so it has to stay below
    // those it is given.
    AIUpscaleTool tool{registry, session, workspace, jobs, sessions, access, confirmations};
    fs::path small, big;
    EditClip first, second, full, unprobed, still, sound;
    TextOverlay text;
};

// Runs a table of refusals in the order the tool checks them, and after each one looks for traces:
// a reserved credit, a listed upscale or a running AI job.
TEST_F(AIUpscaleToolTest, RefusalsNameWhatIsWrongAndLeaveNothingBehind) {
    struct Case {
        std::string name;
        // Runs after the fakes have been reset, so a case sets just the one thing that differs
        // from the normal state.
        std::function<void()> arrange;
        JSONValue::Object arguments;
        std::string message;
        int catalogs;  // catalogue requests the refusal may have made
    };
    // The common end of the messages for things that are not video clips.
    const std::string only = "; only video clips can be upscaled.";
    // The rows with 0 are refused before Pellam is contacted, the rows with 1 need the list of
    // tiers first. A clip never probed is told as a still. The tier word is matched without regard
    // to case, as "ByteDance-Upscaler-Pro" gets as far as the offer. The limit of 30.9 s is told
    // as 30, cut and not rounded, so the message does not promise too much.
    const std::vector<Case> cases{
        {"no key", [this] { account.keyStored = false; }, {{"clip_id", shortID(first)}},
         "No Pellam API key is set in Orvik. Ask the user to create one in Pellam (the avatar at the top right → Orvik) "
         "and paste it in Orvik Settings → Pellam.", 0},
        {"no clip id", {}, {}, "clip_id is required.", 0},
        {"a text", {}, {{"clip_id", shortID(text.id)}}, shortID(text.id) + " is not a clip" + only, 0},
        {"an audio clip", {}, {{"clip_id", shortID(sound)}}, "tone is audio" + only, 0},
        {"a still", {}, {{"clip_id", shortID(still)}}, "photo is a still image" + only, 0},
        {"never probed", {}, {{"clip_id", shortID(unprobed)}}, "raw is a still image" + only, 0},
        {"an unknown tier word", {}, {{"clip_id", shortID(first)}, {"tier", "magic"}},
         "tier must be one of: topaz-starlight, bytedance-upscaler-pro.", 0},
        {"an unknown target", {}, {{"clip_id", shortID(first)}, {"target", "720p"}},
         "target must be one of: 1080p, 1440p, 2160p.", 0},
        {"an unknown range", {}, {{"clip_id", shortID(first)}, {"range", "all"}},
         "range must be one of: clip, longest, file.", 0},
        {"already big enough", {}, {{"clip_id", shortID(full)}},
         "big is 1920×1080, already at or above 1080p on its short side; nothing to upscale.", 0},
        {"a key problem", [this] { account.keyProblem = "Orvik needs the user's permission to read the Pellam key."; },
         {{"clip_id", shortID(first)}}, "Orvik needs the user's permission to read the Pellam key.", 0},
        {"a tier not offered", [this] { pipeline.tiers.erase(pipeline.tiers.begin() + 1); },
         {{"clip_id", shortID(first)}, {"tier", "ByteDance-Upscaler-Pro"}},
         "Pellam does not offer bytedance-upscaler-pro right now; it offers topaz-starlight.", 1},
        {"no tiers", [this] { pipeline.tiers.clear(); }, {{"clip_id", shortID(first)}},
         "Pellam offers no upscale model right now.", 1},
        {"a tier refusal", [this] { pipeline.refusal = UpscaleRefusal{UpscaleRefusal::TooLong{30.9}}; },
         {{"clip_id", shortID(first)}},
         "topaz-starlight cannot take this: Pellam upscales at most 30 s at a time (handles included); split the "
         "clip and upscale the parts.", 1},
        {"no price", [this] { account.quoteFailure = "Could not reach Pellam: timed out"; },
         {{"clip_id", shortID(first)}}, "Could not reach Pellam: timed out", 1},
        {"a negative price", [this] { account.price.credits = -1; }, {{"clip_id", shortID(first)}},
         "Pellam returned an invalid price; nothing was started.", 1},
        {"a price that is no number", [this] { account.price.credits = std::nan(""); }, {{"clip_id", shortID(first)}},
         "Pellam returned an invalid price; nothing was started.", 1},
        {"a scope word after the price", {}, {{"clip_id", shortID(first)}, {"approval_scope", "forever"}},
         "approval_scope must be one of: once, project.", 1},
        {"the document replaced meanwhile", [this] { account.duringQuote = [this] { project().startNewDocumentGeneration(); }; },
         {{"clip_id", shortID(first)}},
         "The project changed while Orvik asked Pellam for the price; nothing was started. Call upscale_clip again.", 1},
    };
    // The clips keep their IDs when this state is put back, so the short IDs worked out in the
    // table stay right for each case.
    const TimelineState before = project().state();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh account clears the failure, the price and the hook of the case before, and sets
        // the catalogue count back to 0 for the check below.
        account = {};
        // Some cases erase tiers, so the full set is taken from a newly made pipeline.
        pipeline.tiers = testing::FakeUpscalePipeline{}.tiers;
        pipeline.refusal.reset();
        project().setState(before);
        if (c.arrange) c.arrange();
        EXPECT_EQ(refused(c.arguments), c.message);
        EXPECT_EQ(account.catalogs, c.catalogs);
        EXPECT_EQ(budget.spentToday, 0) << "nothing reserved";
        EXPECT_TRUE(runs.list.jobs().empty()) << "nothing started";
        EXPECT_TRUE(jobs.runningJobs().empty());
    }
}

// A second upscale of a file that is already on its way would be paid twice, so it is turned down
// before the price is asked.
TEST_F(AIUpscaleToolTest, ARunningUpscaleOfTheSameFileIsRefusedBeforeAnyRequest) {
    // Full access starts the job at once, which spares these tests the round trip of the token.
    access.setMode(AIAccessMode::full);
    answered({{"clip_id", shortID(first)}});
    ASSERT_TRUE(lastJob());
    const int catalogs = account.catalogs;
    // The refused call names the other clip. Both use small.mp4, and it is the file that counts.
    EXPECT_EQ(refused({{"clip_id", shortID(second)}}), "small.mp4 is already being upscaled; wait for that job with get_job.");
    EXPECT_EQ(account.catalogs, catalogs);
    // One that ended no longer blocks.
    fail(lastJob(), "upload refused");
    // The failed job is taken off the list; the next test covers the case where it stays there.
    runs.dismissAll();
    EXPECT_EQ(*answered({{"clip_id", shortID(second)}})["status"]->stringValue(), "started");
}

// The search for a running upscale must not stop at the first job of the same file, as that one
// may have ended.
TEST_F(AIUpscaleToolTest, AnEndedJobStillListedDoesNotHideARunningOneOfTheSameFile) {
    access.setMode(AIAccessMode::full);
    answered({{"clip_id", shortID(first)}});
    fail(lastJob(), "upload refused");
    // The failed job stays listed (the cloud task list shows it until it is dismissed).
    ASSERT_EQ(runs.list.jobs().size(), 1u);
    EXPECT_EQ(*answered({{"clip_id", shortID(second)}})["status"]->stringValue(), "started");
    ASSERT_EQ(runs.list.jobs().size(), 2u);
    EXPECT_EQ(refused({{"clip_id", shortID(first)}}), "small.mp4 is already being upscaled; wait for that job with get_job.");
    // The refused third call reached no pipeline, so there are still two runs.
    EXPECT_EQ(runs.starts(), 2);
}

// Follows one upscale from the question through a wrong token and the right one to the started
// answer, then shows that the token is used up.
TEST_F(AIUpscaleToolTest, TheTokenRoundTripStartsTheJobOnce) {
    // No tier and no range are given, so the tool picks both: ByteDance Upscaler Pro for 1440p,
    // and the longest use of the file.
    const JSONValue question = answered({{"clip_id", shortID(first)}, {"target", "1440p"}});
    EXPECT_EQ(*question["status"]->stringValue(), "needs_confirmation");
    // The question carries the scope its token is good for; once is what a call without a scope
    // gets.
    EXPECT_EQ(*question["approval_scope"]->stringValue(), "once");
    // The default range is the longer use of the same file, with 1 s handles: 9 to 17 s.
    EXPECT_EQ(*question["question"]->stringValue(),
              "Pellam · ByteDance Upscaler Pro · 1440p · 8.0 s — 4.3 credits. Paid upscaling exceeds draft settings. "
              "Approve this task?");
    EXPECT_EQ(*question["next_step"]->stringValue(),
              "Ask in the conversation language before proceeding; offer once or project approval. Keep the scope "
              "unchanged when redeeming its token. Never treat the assistant's own plan as user approval.");
    EXPECT_TRUE(runs.list.jobs().empty());
    // Asking reserves nothing; the credits are taken when the job starts.
    EXPECT_EQ(budget.spentToday, 0);

    // A token of another question is refused and asked again.
    const JSONValue wrong = answered({{"clip_id", shortID(first)}, {"target", "1440p"}, {"confirm_token", "zzzzzz"}});
    // A wrong token gives a new question and no error. It does not spoil the token given earlier,
    // which starts the job below.
    EXPECT_EQ(*wrong["status"]->stringValue(), "needs_confirmation");
    EXPECT_TRUE(wrong["confirm_token_refused"]);

    const std::string token = *question["confirm_token"]->stringValue();
    const JSONValue started = answered({{"clip_id", shortID(first)}, {"target", "1440p"}, {"confirm_token", token}});
    EXPECT_EQ(*started["status"]->stringValue(), "started") << started.encodedString();
    // The ID is made of the kind and a running number, so later tests can name the second job
    // upscale-2.
    EXPECT_EQ(*started["job_id"]->stringValue(), "upscale-1");
    // The answer repeats the clip that was asked for. The clip to be replaced is listed separately
    // and is another one here.
    EXPECT_EQ(*started["clip_id"]->stringValue(), shortID(first));
    EXPECT_EQ(*started["tier"]->stringValue(), "bytedance-upscaler-pro");
    EXPECT_EQ(*started["target"]->stringValue(), "1440p");
    EXPECT_EQ(*started["range"]->stringValue(), "longest");
    EXPECT_EQ(*started["source_size"]->stringValue(), "1280×720");
    // The short side goes from 720 to 1440, a factor of 2, so the width goes from 1280 to 2560.
    EXPECT_EQ(*started["output_size"]->stringValue(), "2560×1440");
    // The second clip's 6 s and a handle of 1 s at both ends make 8 s.
    EXPECT_EQ(*started["seconds_sent"]->doubleValue(), 8);
    const JSONValue::Array& replace = *started["clips_to_replace"]->arrayValue();
    // The longer use alone lies in that range.
    ASSERT_EQ(replace.size(), 1u);
    EXPECT_EQ(*replace[0].stringValue(), shortID(second));
    EXPECT_EQ(*started["credits"]->doubleValue(), 4.3);
    EXPECT_EQ(*started["daily_limit_credits"]->doubleValue(), 100);
    // Amounts are told with one decimal, so 4.26 reads 4.3, while the budget below keeps the exact
    // 4.26.
    EXPECT_EQ(*started["spent_today_credits"]->doubleValue(), 4.3);
    // The quote's typical time is 150 s, or 2.5 min, and is told as 3.
    EXPECT_EQ(*started["typical_minutes"]->doubleValue(), 3);
    EXPECT_EQ(*started["next_step"]->stringValue(),
              "Tell the user it costs 4.3 Pellam credits and usually takes about 3 min. Wait with get_job. When it is "
              "done the clips are already replaced (replaced_ids); the original file stays, the user can compare or "
              "revert from the clip's context menu, and the upscaled clip is also kept in the user's Pellam library.");
    // A note appears when there is something to add, such as shortened handles or another use of
    // the file outside the range.
    EXPECT_FALSE(started["note"]);
    EXPECT_EQ(budget.spentToday, 4.26);
    ASSERT_EQ(runs.list.jobs().size(), 1u);
    EXPECT_EQ(runs.starts(), 1);
    // The upscale job carries the ID of its AI job, which ties the two lists together.
    EXPECT_EQ(lastJob()->aiJobID, "upscale-1");
    // Its owner carries the project's token as AI clients read it in the project's stamp.
    EXPECT_EQ(lastJob()->owner.generation, registry.primary().documentGeneration());
    EXPECT_EQ(lastJob()->owner.token, sessions.stamp(registry.primary()).token);
    // The job holds the full ID of the clip it will replace, not the short one the client sees.
    EXPECT_EQ(lastJob()->clipIDs, (std::vector<platform::Uuid>{second.id}));
    EXPECT_TRUE(std::holds_alternative<UpscaleJob::ApprovedByAI>(lastJob()->approval));
    const std::shared_ptr<AIJobs::Job> job = jobs.job("upscale-1");
    ASSERT_TRUE(job);
    EXPECT_EQ(job->kind, AIJobs::Kind::upscale);
    // get_job's live detail: the phase and the cloud job once submitted.
    const JSONValue::Object live = job->liveDetail();
    // The run has entered the pipeline and submitted its cloud job but not finished, so both the
    // phase and the Pellam ID can be read.
    EXPECT_EQ(*live.at("phase").stringValue(), "preparing");
    EXPECT_EQ(*live.at("pellam_job_id").stringValue(), "pj-1");
    EXPECT_EQ(*live.at("typical_seconds").doubleValue(), 150);

    // The used token does not start a second job.
    runs.dismissAll();
    // The list was cleared first, because a listed running job of the same file would be refused
    // before the token is looked at.
    const JSONValue again = answered({{"clip_id", shortID(first)}, {"target", "1440p"}, {"confirm_token", token}});
    EXPECT_EQ(*again["status"]->stringValue(), "needs_confirmation");
    EXPECT_EQ(runs.starts(), 1);
}

// In ask mode "user_requested_overrides": true starts without a question; with the project
// scope it records the approval, so the next upscale of the same kind at no higher price goes on
// without a question, and a higher price asks again.
TEST_F(AIUpscaleToolTest, TheOverrideFlagStartsWithoutAQuestionAndTheProjectScopeRecordsIt) {
    // No access mode is set, so the tool would ask here; the flag stands for the user having said
    // yes already.
    const JSONValue once = answered({{"clip_id", shortID(first)}, {"range", "clip"}, {"user_requested_overrides", true}});
    EXPECT_EQ(*once["status"]->stringValue(), "started") << once.encodedString();
    runs.dismissAll();
    // The same call without the flag asks again, so the first start left no approval behind.
    EXPECT_EQ(*answered({{"clip_id", shortID(first)}, {"range", "clip"}})["status"]->stringValue(), "needs_confirmation")
        << "the once scope records nothing";

    // The flag together with the project scope starts the job and also records the approval for
    // the calls below.
    const JSONValue started = answered(
        {{"clip_id", shortID(first)}, {"range", "clip"}, {"approval_scope", "project"}, {"user_requested_overrides", true}});
    EXPECT_EQ(*started["status"]->stringValue(), "started") << started.encodedString();
    // The range covers the first clip alone, and the second clip plays 6 s of the same file
    // elsewhere, so the answer points to the range that would serve both.
    EXPECT_EQ(*started["note"]->stringValue(),
              "Another clip uses 6.0 s of this file; range=longest would cover both places in one job.");
    runs.dismissAll();
    // There is neither a flag nor a token here, so the start rests on the recorded approval and a
    // price that has not risen.
    EXPECT_EQ(*answered({{"clip_id", shortID(first)}, {"range", "clip"}, {"approval_scope", "project"}})["status"]
                   ->stringValue(),
              "started");
    runs.dismissAll();
    // The approval was recorded at a price of 4.26, and 9 is above it.
    account.price.credits = 9;
    EXPECT_EQ(*answered({{"clip_id", shortID(first)}, {"range", "clip"}})["status"]->stringValue(), "needs_confirmation")
        << "a higher price asks again";
}

// Full access by itself is no approval for later. Just the call that also carries the user's flag
// leaves one, and it shows once the mode is back to ask.
TEST_F(AIUpscaleToolTest, FullAccessAsksNothingAndRecordsAProjectApprovalTheUserAskedFor) {
    access.setMode(AIAccessMode::full);
    EXPECT_EQ(*answered({{"clip_id", shortID(first)}, {"approval_scope", "project"}})["status"]->stringValue(), "started");
    runs.dismissAll();
    // Back in ask mode a recorded approval would let the next call start, so a question proves
    // that none was recorded.
    access.setMode(AIAccessMode::ask);
    EXPECT_EQ(*answered({{"clip_id", shortID(first)}})["status"]->stringValue(), "needs_confirmation")
        << "no project approval without the flag";

    access.setMode(AIAccessMode::full);
    EXPECT_EQ(*answered({{"clip_id", shortID(first)}, {"approval_scope", "project"}, {"user_requested_overrides", true}})
                   ["status"]
                       ->stringValue(),
              "started");
    runs.dismissAll();
    access.setMode(AIAccessMode::ask);
    // This call has no flag and no scope of its own; it starts on the approval recorded under full
    // access.
    EXPECT_EQ(*answered({{"clip_id", shortID(first)}})["status"]->stringValue(), "started");
}

// The budget comes before the access mode and before the user's flag, so neither of them can spend
// past the daily limit.
TEST_F(AIUpscaleToolTest, TheDailyBudgetBlocksInEveryModeBeforeAnyQuestion) {
    // 7 credits spent and 4.26 needed make 11.26, over the limit of 10.
    budget.limit = 10;
    budget.spentToday = 7;
    for (const AIAccessMode mode : {AIAccessMode::ask, AIAccessMode::full}) {
        access.setMode(mode);
        // The flag would start the job in ask mode, so a blocked answer shows that it does not
        // lift the limit.
        const JSONValue blocked = answered({{"clip_id", shortID(first)}, {"user_requested_overrides", true}});
        EXPECT_EQ(*blocked["status"]->stringValue(), "blocked");
        EXPECT_EQ(*blocked["code"]->stringValue(), "daily_budget_exceeded");
        EXPECT_EQ(*blocked["credits_needed"]->doubleValue(), 4.26);
        // A blocked call reserves nothing, so the second mode starts from the same 7.
        EXPECT_EQ(budget.spentToday, 7);
        EXPECT_TRUE(runs.list.jobs().empty());
    }
    // Exactly at the limit (within half a thousandth) goes on.
    budget.spentToday = 10 - 4.26 + 0.0004;
    // With 5.7404 spent the sum is 10.0004, over the limit by 0.0004 and within the tolerance. The
    // loop left the mode at full, so no question comes between.
    EXPECT_EQ(*answered({{"clip_id", shortID(first)}})["status"]->stringValue(), "started");
}

// Checks the parts of the started answer that depend on the quote and on the tier's limit: a price
// of 0, no typical time and a range that had to be trimmed.
TEST_F(AIUpscaleToolTest, TheShortenedHandlesAndAQuoteWithoutATypicalTimeAreTold) {
    access.setMode(AIAccessMode::full);
    // The last value, the typical time, is missing; the answer then leaves out typical_minutes and
    // the sentence about the wait.
    account.price = {0, std::nullopt, {{"output_width", 1920}, {"output_height", 1080}}, std::nullopt};
    // The clip's 6 s with full handles would be 8 s, more than 6.5, so the handles shrink until
    // the range fits.
    pipeline.tiers[0].maxSourceSeconds = 6.5;
    const JSONValue started = answered({{"clip_id", shortID(second)}, {"target", "1080p"}});
    EXPECT_EQ(*started["tier"]->stringValue(), "topaz-starlight");
    // No range was asked for. This clip is itself the longest use of its file, so the default
    // comes out as clip, where the first clip got longest.
    EXPECT_EQ(*started["range"]->stringValue(), "clip");
    EXPECT_EQ(*started["output_size"]->stringValue(), "1920×1080");
    EXPECT_EQ(*started["credits"]->doubleValue(), 0);
    EXPECT_FALSE(started["typical_minutes"]);
    EXPECT_EQ(*started["next_step"]->stringValue(),
              "Tell the user it costs 0 Pellam credits. Wait with get_job. When it is done the clips are already "
              "replaced (replaced_ids); the original file stays, the user can compare or revert from the clip's context "
              "menu, and the upscaled clip is also kept in the user's Pellam library.");
    // The limit of 6.5 s is told as 6, cut down to whole seconds like the limit in the refusal.
    EXPECT_EQ(*started["note"]->stringValue(), "The handles were shortened so the range fits Pellam's limit of 6 s per upscale.");
}

// The range of the whole file covers both uses of small.mp4, so a single result replaces two clips
// and has to count as a single edit.
TEST_F(AIUpscaleToolTest, CompletionSwapsBothClipsInOneUndoStepAndUndoPutsThemBack) {
    access.setMode(AIAccessMode::full);
    const JSONValue started = answered({{"clip_id", shortID(first)}, {"range", "file"}});
    ASSERT_EQ(started["clips_to_replace"]->arrayValue()->size(), 2u) << started.encodedString();
    // Kept for comparison as a whole, so the undo below has to restore everything and not just the
    // source files.
    const TimelineState before = project().state();
    const fs::path result = fs::path(folder.path().toStdString()) / "small-upscaled.mp4";
    UpscaleOutcome outcome;
    outcome.file = result;
    // Uneven values show how the numbers are told: 2560.7×1440.2 becomes 2560×1440, and 20.00049 s
    // becomes 20.
    outcome.info = videoInfo(2560.7, 1440.2, 20.00049);
    outcome.record.originalURL = FileURL::fromPath(small);
    outcome.jobID = "pj-1";
    outcome.creditsCharged = 4.25;
    // The result came back without its sound, and the job's detail has to tell the client so.
    outcome.audioRestored = false;
    outcome.elapsed = 61.5;
    // The pointer is kept because a job that succeeds leaves the list, and lastJob would not find
    // it afterwards.
    const std::shared_ptr<UpscaleJob> upscale = lastJob();
    succeed(upscale, outcome);

    const std::shared_ptr<AIJobs::Job> job = jobs.job(*started["job_id"]->stringValue());
    EXPECT_EQ(job->status, AIJobs::Status::done);
    EXPECT_EQ(job->message, "Upscaled and replaced 2 clip(s).");
    const JSONValue& detail = *job->detail;
    // The replaced clips come in timeline order, and the swap keeps their IDs, so the short IDs
    // known to the client still fit.
    const JSONValue::Array& replaced = *detail["replaced_ids"]->arrayValue();
    ASSERT_EQ(replaced.size(), 2u);
    EXPECT_EQ(*replaced[0].stringValue(), shortID(first));
    EXPECT_EQ(*replaced[1].stringValue(), shortID(second));
    EXPECT_EQ(*detail["width"]->doubleValue(), 2560);
    EXPECT_EQ(*detail["height"]->doubleValue(), 1440);
    EXPECT_EQ(*detail["duration"]->doubleValue(), 20);
    EXPECT_EQ(*detail["tier"]->stringValue(), "topaz-starlight");
    EXPECT_EQ(*detail["pellam_job_id"]->stringValue(), "pj-1");
    // 4.25 is told as 4.3 with one decimal, and 61.5 s as 62.
    EXPECT_EQ(*detail["credits_charged"]->doubleValue(), 4.3);
    EXPECT_EQ(*detail["elapsed_seconds"]->doubleValue(), 62);
    EXPECT_EQ(*detail["note"]->stringValue(),
              "The original sound could not be put back (ffmpeg is missing); the upscaled file has no sound.");
    EXPECT_TRUE(runs.list.jobs().empty()) << "a finished job leaves the upscale activity";
    for (const EditClip* clip : {project().state().clip(first.id), project().state().clip(second.id)}) {
        EXPECT_EQ(*FileURL::toPath(clip->sourceURL), result);
        EXPECT_TRUE(clip->upscale);
    }
    // This clip uses another file and must be left as it was.
    EXPECT_EQ(std::string(project().state().clip(full.id)->sourceURL), FileURL::fromPath(big));
    // The round counts the swap of two clips as one change.
    EXPECT_EQ(router.rounds().round(registry.shortID(project())).changeCount(), 1);

    EXPECT_EQ(project().undoActionName(), "Edit Timeline");
    project().undo();
    EXPECT_TRUE(project().state() == before) << "one undo puts both clips back";
    EXPECT_FALSE(project().state().clip(second.id)->upscale);
    project().redo();
    for (const EditClip* clip : {project().state().clip(first.id), project().state().clip(second.id)})
        EXPECT_EQ(*FileURL::toPath(clip->sourceURL), result) << "one redo swaps both again";
}

// Ends three jobs in a row by a failed run, by a stop and by a result that no longer fits the
// document, and checks what the client reads for each.
TEST_F(AIUpscaleToolTest, FailuresStopsAndAReplacedDocumentEndTheAIJobInWords) {
    access.setMode(AIAccessMode::full);
    answered({{"clip_id", shortID(first)}});
    fail(lastJob(), "the upload was refused");
    const std::shared_ptr<AIJobs::Job> failed = jobs.job("upscale-1");
    EXPECT_EQ(failed->status, AIJobs::Status::failed);
    EXPECT_EQ(failed->message, "Upscale failed: the upload was refused");
    // The cloud job had been submitted before the run failed, so its ID stays in the detail for
    // questions about billing.
    EXPECT_EQ(*(*failed->detail)["pellam_job_id"]->stringValue(), "pj-1");

    // The failed job would stay listed. It is cleared so that the checks below see just the new
    // one.
    runs.dismissAll();
    answered({{"clip_id", shortID(first)}});
    // Submitted before the stop: the service may charge it.
    cancel("upscale-2");
    const std::shared_ptr<AIJobs::Job> stopped = jobs.job("upscale-2");
    EXPECT_EQ(stopped->status, AIJobs::Status::cancelled);
    EXPECT_EQ(stopped->message, "The upscale was stopped. Pellam had already started it, so it could not be cancelled. "
                                "Keep querying the original job's billing; a successful result is saved to the user's "
                                "Pellam library.");
    // A stopped job leaves the list by itself, unlike a failed one.
    EXPECT_TRUE(runs.list.jobs().empty());

    answered({{"clip_id", shortID(first)}});
    const std::shared_ptr<UpscaleJob> upscale = lastJob();
    // The generation changes while the run is under way, so the owner noted at the start no longer
    // matches when the result arrives.
    project().startNewDocumentGeneration();
    UpscaleOutcome outcome;
    outcome.file = fs::path(folder.path().toStdString()) / "small-upscaled.mp4";
    outcome.jobID = "pj-3";
    succeed(upscale, outcome);
    const std::shared_ptr<AIJobs::Job> changed = jobs.job("upscale-3");
    // The paid file was made, so the job counts as done and the message explains why no clip
    // changed.
    EXPECT_EQ(changed->status, AIJobs::Status::done);
    EXPECT_EQ(changed->message, "The upscaled file was made, but the project changed meanwhile; no clip was replaced.");
    EXPECT_TRUE((*changed->detail)["replaced_ids"]->arrayValue()->empty());
    // Nothing was edited, so there must be no empty undo step either.
    EXPECT_FALSE(project().canUndo());
}

// The swap does not depend on the AI job still being open, but the words of a job that has ended
// belong to whoever ended it.
TEST_F(AIUpscaleToolTest, TheHandlersLeaveAnEndedAIJobAndJoinAnOpenUndoGroup) {
    access.setMode(AIAccessMode::full);
    UpscaleOutcome outcome;
    outcome.file = fs::path(folder.path().toStdString()) / "small-upscaled.mp4";
    outcome.info = videoInfo(2560, 1440);
    outcome.jobID = "pj-1";

    // The registry ended the AI job first: its status, message and detail stay.
    answered({{"clip_id", shortID(first)}, {"range", "file"}});
    const std::shared_ptr<AIJobs::Job> ended = jobs.job("upscale-1");
    // Just the AI job ends here. The upscale run goes on, and its result arrives in the group
    // below.
    ended->end(AIJobs::Status::cancelled, "Stopped by the user.");
    // A group already open (a gesture, a round): the swap joins it, one step for both edits.
    project().transaction("Round", [&] {
        // Another edit in the same group; its undo together with the swap shows that the two form
        // one step.
        project().mutate([](TimelineState& state) { state.textOverlays = {}; });
        // The run has to end inside the transaction, so that the swap happens while the group is
        // open.
        succeed(lastJob(), outcome);
    });
    EXPECT_EQ(ended->status, AIJobs::Status::cancelled);
    EXPECT_EQ(ended->message, "Stopped by the user.");
    EXPECT_FALSE(ended->detail);
    // The clip was swapped although the AI job had already ended as cancelled.
    EXPECT_TRUE(project().state().clip(first.id)->upscale);
    EXPECT_EQ(project().undoActionName(), "Round");
    project().undo();
    EXPECT_FALSE(project().state().clip(first.id)->upscale);
    EXPECT_EQ(project().state().textOverlays.size(), 1u) << "one undo takes back the group's edits together";
    // A swap with a step of its own would have left something to undo here.
    EXPECT_FALSE(project().canUndo());

    // Stopped before it was ever submitted: no cloud job id to report.
    runs.submits = false;
    answered({{"clip_id", shortID(first)}});
    EXPECT_FALSE(jobs.job("upscale-2")->liveDetail().contains("pellam_job_id"));
    cancel("upscale-2");
    EXPECT_EQ(jobs.job("upscale-2")->status, AIJobs::Status::cancelled);
    EXPECT_EQ(jobs.job("upscale-2")->message,
              "The upscale was stopped. Stopped before Pellam started it; no credits were spent.");
    // With no cloud job there is nothing to report, where the stopped job that had been submitted
    // warned about its billing.
    EXPECT_FALSE(jobs.job("upscale-2")->detail);
}

// A result the service made and charged but Orvik could not download is kept; get_job of the
// failed job (its refresh) and the same upscale_clip then download only that result, under no
// new price.
TEST_F(AIUpscaleToolTest, AKeptPaidResultIsFetchedByGetJobAndByTheSameCallWithoutAPrice) {
    access.setMode(AIAccessMode::full);
    // Points the runs at a file in the test's folder; the helper below writes kept results to that
    // same path.
    runs.services.paidResults = fs::path(folder.path().toStdString()) / "UpscalePaidResults.json";
    // Writes a kept result that fits the given request. The file, the range, the tier and the
    // target are copied from it, so a later request for the same upscale can find the result.
    const auto keepPaidResultOf = [&](const UpscaleRequest& request, const std::string& jobID) {
        UpscalePaidResult paid;
        paid.originalURL = request.originalURL;
        paid.start = request.range.start;
        paid.end = request.range.end;
        paid.tierID = request.tier.id;
        paid.target = rawValue(request.target);
        paid.jobID = jobID;
        paid.resultURL = "https://results.example/" + jobID + ".mp4";
        paid.credits = 4.26;
        // An ASSERT returns from the lambda alone, so a failed write is noted and the test goes
        // on.
        ASSERT_TRUE(UpscalePaidResults::keep(paid, runs.services.paidResults));
    };
    UpscaleOutcome outcome;
    outcome.file = fs::path(folder.path().toStdString()) / "small-upscaled.mp4";
    outcome.info = videoInfo(2560, 1440);
    outcome.jobID = "pj-1";

    answered({{"clip_id", shortID(first)}, {"range", "file"}});
    // A copy of the request, used as the pattern for both kept results. The later calls pass the
    // same arguments and so ask for the same range and tier.
    const UpscaleRequest asked = lastJob()->request;
    EXPECT_FALSE(asked.keptResultOnly);
    // Nothing kept: get_job of the failed job reports it and starts nothing.
    fail(lastJob(), "the upload was refused");
    const std::shared_ptr<AIJobs::Job> failed = jobs.job("upscale-1");
    // A refresh looks for a kept result. There is none yet, so the job stays failed and the count
    // of runs stays at 1.
    failed->refresh([] {});
    EXPECT_EQ(failed->status, AIJobs::Status::failed);
    EXPECT_EQ(runs.starts(), 1);

    runs.dismissAll();
    answered({{"clip_id", shortID(first)}, {"range", "file"}});
    // The result is in the file before the run ends with the error that says it could not be
    // fetched, so the refresh further down can find it.
    keepPaidResultOf(asked, "pj-2");
    runs.end(runOf(lastJob()), std::make_exception_ptr(UpscaleResultUnfetched("busy", 4.26, 4.26, true)), lastJob());
    const std::shared_ptr<AIJobs::Job> unfetched = jobs.job("upscale-2");
    ASSERT_EQ(unfetched->status, AIJobs::Status::failed);
    // The message has to tell the client two things: that credits were charged, and that get_job
    // with the same ID tries the download again.
    EXPECT_NE(unfetched->message->find("charged 4.3 credits"), std::string::npos) << *unfetched->message;
    EXPECT_NE(unfetched->message->find("get_job with this job_id"), std::string::npos) << *unfetched->message;

    // Taken after the charged run, so any reservation or price request made by the download would
    // show as a difference.
    const double spent = budget.spentToday;
    const std::size_t quotes = account.quoted.size();
    bool refreshed = false;
    unfetched->refresh([&] { refreshed = true; });
    // The callback has run by the time refresh returns, so no events need to be turned.
    EXPECT_TRUE(refreshed);
    EXPECT_EQ(unfetched->status, AIJobs::Status::running) << "the same job runs again";
    // This run was started by the refresh and not by answered, so it is noted by hand. Without
    // that, runOf would not find its number.
    started.push_back(lastJob());
    // The third run, after the failed one and the one whose result could not be fetched.
    ASSERT_TRUE(runs.waitEntered(3));
    EXPECT_TRUE(lastJob()->request.keptResultOnly);
    // The download is part of what was already paid, so the request carries no price.
    EXPECT_EQ(lastJob()->request.credits, 0);
    // The new upscale job reports to the old AI job, so the client can go on asking with the ID it
    // knows.
    EXPECT_EQ(lastJob()->aiJobID, unfetched->id);
    succeed(lastJob(), outcome);
    EXPECT_EQ(unfetched->status, AIJobs::Status::done);
    EXPECT_TRUE(project().state().clip(first.id)->upscale);
    EXPECT_EQ(budget.spentToday, spent);
    EXPECT_EQ(account.quoted.size(), quotes);
    unfetched->refresh([] {});
    // Three runs remain three; a refresh has an effect on a failed job with a kept result, not on
    // a finished one.
    EXPECT_EQ(runs.starts(), 3) << "a done job fetches nothing more";

    // The same call with a kept result: started at no price, no quote, only that result.
    runs.dismissAll();
    // Puts small.mp4 back under the clips, so that the same call asks for the same upscale again.
    project().undo();
    keepPaidResultOf(asked, "pj-4");
    const JSONValue again = answered({{"clip_id", shortID(first)}, {"range", "file"}});
    EXPECT_EQ(*again["status"]->stringValue(), "started") << again.encodedString();
    // The started answer tells a price of 0, and the count of quotes below shows that Pellam was
    // not asked for one.
    EXPECT_EQ(again["credits"]->doubleValue(), 0);
    EXPECT_EQ(account.quoted.size(), quotes);
    EXPECT_TRUE(lastJob()->request.keptResultOnly);
    EXPECT_EQ(budget.spentToday, spent);
    // This last run is given no outcome, so the list is cleared before the fixture is torn down.
    runs.dismissAll();
}

// A target counts when it is no higher than the canvas and enlarges the source by a factor above
// 1.0001. The highest that counts wins, and 1080p is the answer when none does.
TEST(AIUpscaleTargets, TheDefaultIsTheLargestTheCanvasNeedsThatEnlargesTheSource) {
    struct Case {
        double width, height;
        int canvas;
        UpscaleTarget target;
    };
    // For 1280×720 on a canvas of 1439 the target 1440 is one too high, which leaves 1080 with a
    // factor of 1.5. For 1920×1079 the factor 1080 / 1079 is about 1.0009 and just counts.
    const std::vector<Case> cases{
        {1920, 1080, 2160, UpscaleTarget::p2160},  // 1440 and 2160 kept
        {1920, 1080, 1080, UpscaleTarget::p1080},  // none kept: 1080 (then refused as already there)
        {1920, 1079, 1080, UpscaleTarget::p1080},  // 1080 / 1079 > 1.0001
        {1280, 720, 1440, UpscaleTarget::p1440},
        {1280, 720, 1439, UpscaleTarget::p1080},
        {0, 0, 2160, UpscaleTarget::p2160},  // no size: every height counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(AIUpscaleTool::defaultTarget(videoInfo(c.width, c.height), c.canvas), c.target)
            << c.width << "x" << c.height << " on " << c.canvas;
    // Here halves are rounded up, 2560.5 to 2561 and 1439.5 to 1440, while the size in the
    // finished job's detail cuts the fraction off.
    EXPECT_EQ(AIUpscaleTool::formatPixelSize(2560.5, 1439.5), "2561×1440");
    EXPECT_EQ(upscaleRangeChoiceFromToolWord("Clip"), std::nullopt) << "words are compared exactly";
}

}  // namespace
}  // namespace tavlen
