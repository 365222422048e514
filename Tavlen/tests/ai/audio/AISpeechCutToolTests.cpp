// cut_speech's planning checks and its apply step on a project, without sound to read: snap
// off (or nothing to hear) keeps the call from waiting on the waveform store.
#include "Tavlen/ai/bridge/AISession.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/audio/AISpeechCutTool.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

// The picture has a source but no sound (hasAudio is false), so a call that wants to hear it finds
// nothing to read. The source is 60 s long, so a clip of 10, 5 or 3 s lies well inside it.
EditClip silentPicture(double start, double length) {
    EditClip c;
    c.sourceURL = std::string("/media/talk.mov");
    c.timelineStart = start;
    c.sourceDuration = length;
    MediaInfo info;
    info.duration = 60;
    info.hasAudio = false;
    c.info = info;
    return c;
}

// Two V1 clips stand back to back, 0 to 10 s and 10 to 15 s, with an overlay from 2 to 5 s above
// the first. The talking clip is the first one; the second shows whether the timeline closes up
// after a cut.
struct AISpeechCutToolTest : ::testing::Test {
    AISpeechCutToolTest() {
        testing::eventLoop();
        TimelineState s;
        s.mainClips = {silentPicture(0, 10), silentPicture(10, 5)};
        EditLane lane;
        EditClip over = silentPicture(2, 3);
        lane.clips = {over};
        s.overlayTracks = {lane};
        project.setState(s);
        // Ids are passed as a client would send them: the lowercase start of the UUID, as long as
        // AIShortIDs asks for in this state. The state has to be complete by now, because the
        // length is worked out from its clips.
        talk = lower(s.mainClips[0].id.toString()).substr(0, AIShortIDs(s).length());
        overlay = lower(over.id.toString()).substr(0, AIShortIDs(s).length());
    }
    static std::string lower(std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
    // A refusal can reach the caller in two ways, thrown by plan itself or handed to its callback.
    // Both come back as the same PlanEnd, so the tests need not know at which stage a call was
    // refused.
    AISpeechCutTool::PlanEnd planned(const std::string& json) {
        std::optional<AISpeechCutTool::PlanEnd> end;
        try {
            AISpeechCutTool::plan(AIToolArguments{JSONValue::decode(json)}, project,
                                  [&](AISpeechCutTool::PlanEnd e) { end = std::move(e); });
        } catch (const AIToolError& error) {
            return error;
        }
        // The callback may come later through the event loop, so events are handled while waiting.
        // After 30 s without an answer the wait ends in an error of its own instead of hanging the
        // test run.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!end && std::chrono::steady_clock::now() < limit) QCoreApplication::processEvents();
        if (!end) return AIToolError("no plan");
        return std::move(*end);
    }
    // A call that is accepted by mistake gives "(a plan)", which shows up as a readable mismatch
    // against the expected message.
    std::string refusal(const std::string& json) {
        const auto end = planned(json);
        const auto* error = std::get_if<AIToolError>(&end);
        return error ? error->message() : "(a plan)";
    }
    // The rest has to start with a comma, as it follows the clip_id member: ,"keep":[] gives
    // {"clip_id":"...","keep":[]}.
    std::string clip(const std::string& rest) { return R"({"clip_id":")" + talk + "\"" + rest + "}"; }

    VideoEditProject project;
    OpenProjects registry;
    AISession session;
    // Members are built in the order they are declared, so the registry and the session must stay
    // above the tool that takes them.
    AISpeechCutTool tool{registry, session};
    std::string talk, overlay;
};

// Several cases carry more than one fault, so the message also shows which check comes first. With
// remove and an empty keep together, "not both" wins over "keep is empty"; a wrong snap is
// reported although the empty remove beside it is valid. A switch set to false counts as not asked
// for, hence the "Say what to cut" answer.
TEST_F(AISpeechCutToolTest, RefusalsInOrder) {
    struct Case {
        std::string json;
        std::string refusal;
    };
    const std::vector<Case> cases{
        {R"({"clip_id":")" + overlay + R"(","remove":[{"start":1,"end":2}]})",
         "cut_speech works on V1 clips (the talking clip). Move talk to V1 first."},
        {clip(R"(,"remove":[{"start":1,"end":2}],"keep":[])"), "Give remove or keep, not both."},
        {clip(R"(,"keep":[])"), "keep is empty: that would cut the whole clip. Use delete_items for that."},
        {clip(R"(,"remove_fillers":false)"), "Say what to cut: remove, keep, remove_pauses, remove_fillers or remove_repeats."},
        {clip(R"(,"remove_repeats":true)"),
         "Filler words and repeats come from the transcript: call transcribe on this clip first, then try again."},
        {clip(R"(,"remove_pauses":0.5)"), "Orvik could not read the sound of talk."},
        // The threshold and what a pause keeps are read once the sound has been read.
        {clip(R"(,"remove_pauses":0.5,"pause_left":"x")"), "Orvik could not read the sound of talk."},
        {clip(R"(,"remove_pauses":0.5,"pause_left":"x","silence_db":"y")"), "silence_db must be a number."},
        {clip(R"(,"remove":5)"), "remove must be a list."},
        {clip(R"(,"snap":"yes","remove":[])"), "snap must be true or false."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(refusal(c.json), c.refusal);
    }
}

TEST_F(AISpeechCutToolTest, RemovedIsWhatTheTimelineLost) {
    const TimelineState before = project.state();
    // The cuts take 1.5 s and 1 s, together 2.5 s, so the 15 s timeline ends at 12.5 s. What stays
    // of the clip is 0 to 2, 3.5 to 7 and 8 to 10, which makes three pieces.
    const auto end = planned(clip(R"(,"snap":false,"remove":[{"start":2,"end":3.5},{"start":7,"end":8}])"));
    // The message is read only when the assertion fails. On success the variant holds a Plan, and
    // std::get for the error would throw.
    ASSERT_TRUE(std::holds_alternative<AISpeechCutTool::Plan>(end)) << std::get<AIToolError>(end).message();
    const auto& plan = std::get<AISpeechCutTool::Plan>(end);
    EXPECT_TRUE(plan.notes.empty()) << "no notes without snapping";
    const auto result = tool.apply(plan, project, std::nullopt);
    EXPECT_TRUE(result.changedProject);
    const JSONValue& answer = result.payload;
    EXPECT_EQ(answer["removed"]->arrayValue()->size(), 2u);
    EXPECT_EQ(*answer["removed_seconds"]->doubleValue(), 2.5);
    EXPECT_NEAR(project.state().duration(), before.duration() - 2.5, 1e-9);
    EXPECT_EQ(*answer["timeline_duration"]->doubleValue(), 12.5);
    EXPECT_EQ(answer["pieces"]->arrayValue()->size(), 3u);
    EXPECT_EQ(*answer["clip"]->stringValue(), talk);
    EXPECT_EQ(project.undoActionName(), "Edit Timeline");
    // A single undo has to bring back the whole state; with one step for each cut, the first cut
    // would still be missing here.
    project.undo();
    EXPECT_TRUE(project.state() == before) << "one undo step";
}

// "removed" is the plan's cuts in plan order, and "removed_seconds" their sum, also for a plan
// whose removal stops at a cut that finds its clip already gone (two cuts from the clip's start,
// which a run never plans: its cuts never overlap).
TEST_F(AISpeechCutToolTest, TheAnswerListsThePlansCuts) {
    // The plan comes from a real call, so that apart from its cuts it fits the project and apply
    // accepts it.
    const auto end = planned(clip(R"(,"snap":false,"remove":[{"start":2,"end":3}])"));
    ASSERT_TRUE(std::holds_alternative<AISpeechCutTool::Plan>(end)) << std::get<AIToolError>(end).message();
    AISpeechCutTool::Plan plan = std::get<AISpeechCutTool::Plan>(end);
    // Both cuts start at 0, so they overlap, yet the answer lists both and adds up 1 + 2 = 3 s.
    plan.cuts = {{0, 1, "requested"}, {0, 2, "not kept"}};
    const JSONValue answer = tool.apply(plan, project, std::nullopt).payload;
    const auto& removed = *answer["removed"]->arrayValue();
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(*removed[0]["end"]->doubleValue(), 1);
    EXPECT_EQ(*removed[0]["why"]->stringValue(), "requested");
    EXPECT_EQ(*removed[1]["end"]->doubleValue(), 2);
    EXPECT_EQ(*removed[1]["why"]->stringValue(), "not kept");
    EXPECT_EQ(*answer["removed_seconds"]->doubleValue(), 3);
}

TEST_F(AISpeechCutToolTest, NothingToCutAndAChangedTimeline) {
    // An empty remove list is a valid request and ends in a plan without cuts, unlike an empty
    // keep list, which is refused.
    const auto none = planned(clip(R"(,"remove":[])"));
    ASSERT_TRUE(std::holds_alternative<AISpeechCutTool::Plan>(none));
    const auto answer = tool.apply(std::get<AISpeechCutTool::Plan>(none), project, std::nullopt);
    EXPECT_FALSE(answer.changedProject);
    EXPECT_EQ(*answer.payload["note"]->stringValue(), "Nothing to cut: no range, pause, filler or repeat matched.");
    // Snapping on, nothing to hear and no transcript: the note says the cuts are exact.
    const auto end = planned(clip(R"(,"remove":[{"start":2,"end":3}])"));
    ASSERT_TRUE(std::holds_alternative<AISpeechCutTool::Plan>(end));
    const auto& plan = std::get<AISpeechCutTool::Plan>(end);
    EXPECT_EQ(plan.notes, (std::vector<std::string>{"No transcript and no readable sound: cuts are exactly at the given times."}));
    // The master volume has nothing to do with the cut, but the plan was measured on another state
    // and counts as stale all the same.
    project.mutate([](TimelineState& s) { s.masterVolume = 0.5; });
    const TimelineState users = project.state();
    try {
        tool.apply(plan, project, std::nullopt);
        ADD_FAILURE() << "applied over the user's edit";
    } catch (const AIToolError& error) {
        EXPECT_EQ(error.message(), "The timeline changed while Orvik was measuring. Call cut_speech again.");
    }
    EXPECT_TRUE(project.state() == users);
}

TEST_F(AISpeechCutToolTest, WithLinkageAnItemOverCutMaterialGoesWithIt) {
    // The overlay lies from 2 s to 5 s over the talking clip; each case cuts part of the talk.
    struct Case {
        const char* what;
        bool linkage;
        std::string remove;
        bool overlayStays;
    };
    const std::vector<Case> cases{
        {"its whole material cut, Linkage on", true, R"([{"start":1.5,"end":5.5}])", false},
        {"its whole material cut, Linkage off", false, R"([{"start":1.5,"end":5.5}])", true},
        {"material elsewhere cut, Linkage on", true, R"([{"start":7,"end":8}])", true},
    };
    // Setting this state again restores the same clip ids, so talk and overlayID stay valid from
    // case to case.
    const TimelineState before = project.state();
    const platform::Uuid overlayID = before.overlayTracks[0].clips[0].id;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before has cut the clip, so the state is put back first. It must happen before
        // planning, because apply refuses a plan made on another state.
        project.setState(before);
        project.setLinkageEnabled(c.linkage);
        const auto end = planned(clip(R"(,"snap":false,"remove":)" + c.remove));
        ASSERT_TRUE(std::holds_alternative<AISpeechCutTool::Plan>(end)) << std::get<AIToolError>(end).message();
        tool.apply(std::get<AISpeechCutTool::Plan>(end), project, std::nullopt);
        // The overlay is looked up by id: what counts is whether it survived, not where it lies
        // now.
        EXPECT_EQ(project.state().clip(overlayID) != nullptr, c.overlayStays);
    }
}

}  // namespace
}  // namespace tavlen
