/*
 * Takes the beat-cut tool through its stages: choosing the run of V1 clips, mapping file beats
 * onto timeline frames, applying a finished plan, and planning from generated sound. Planning
 * answers through a callback, so those tests pump the Qt event loop until a PlanEnd arrives.
 * Applying is a separate, synchronous step that compares the plan's timeline and document
 * generation with the project, and several tests change one of these in between. The clips are
 * mostly built by hand around one timeline shape, so expected positions and lengths can be worked
 * out from the numbers here.
 */
#include "Tavlen/ai/audio/AIBeatCutTool.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;

AIToolArguments arguments(const std::string& json) { return AIToolArguments{JSONValue::decode(json)}; }

// Turns a thrown AIToolError into its text, so a test can compare wording in one line. A body that
// throws nothing yields "no refusal", which fails the comparison readably; other exception types
// pass through.
std::string refusal(const std::function<void()>& body) {
    try {
        body();
    } catch (const AIToolError& error) {
        return error.message();
    }
    return "no refusal";
}

// length is the trimmed part in use and media the whole file's duration. They are separate so a
// test can leave room for a clip to grow.
EditClip picture(double start, double length, double media = 30) {
    EditClip c;
    c.sourceURL = std::string("/media/shot.mov");
    c.timelineStart = start;
    c.sourceDuration = length;
    MediaInfo info;
    info.duration = media;
    c.info = info;
    return c;
}

// sourceStart and length count seconds of the file, not of the timeline: a length of 10 at speed 2
// covers 5 s of timeline.
EditClip song(const std::string& url, double start, double sourceStart, double length, double speed = 1) {
    EditClip c;
    c.sourceURL = url;
    c.isAudioOnly = true;
    c.timelineStart = start;
    c.sourceStart = sourceStart;
    c.sourceDuration = length;
    c.speed = speed;
    c.audioAssetDuration = 180;
    return c;
}

// The first three clips touch, covering 0 to 1.2, 1.2 to 1.95 and 1.95 to 3.95 s. The fourth
// stands alone at 10 s, so tests can see what happens to a clip outside the run.
TimelineState threeOnV1(const EditClip& music) {
    TimelineState s;
    s.mainClips = {picture(0, 1.2), picture(1.2, 0.75), picture(1.95, 2), picture(10, 1)};
    EditLane lane;
    lane.clips = {music};
    s.audioTracks = {lane};
    return s;
}

// Maps clips back to their V1 index by id. The order and repeats of the run are kept, so a wrongly
// sorted or doubled run shows; a clip that is not on V1 leaves no entry.
std::vector<std::size_t> runPositions(const std::vector<EditClip>& run, const TimelineState& s) {
    std::vector<std::size_t> out;
    for (const EditClip& c : run)
        for (std::size_t i = 0; i < s.mainClips.size(); ++i)
            if (s.mainClips[i].id == c.id) out.push_back(i);
    return out;
}

TEST(AIBeatCutTool, TheRunIsNamedOrFoundUnderTheMusic) {
    // The music plays from 1.195 s: 0.005 s before the first clip's end is not enough to take it.
    const EditClip music = song("/media/clicks.wav", 1.195, 0, 3);
    TimelineState s = threeOnV1(music);
    // Built from the whole state, music included, so the music clip has a short ID too and can be
    // passed as a wrong clip_ids entry below.
    const AIShortIDs ids(s);
    auto id = [&](std::size_t i) { return "\"" + ids.shortID(s.mainClips[i].id) + "\""; };
    // Without clip_ids the run comes from overlap with the music, here 1.195 to 4.195 s. Clips 1
    // and 2 lie inside it, clip 0 shares only 5 ms, and the clip at 10 s starts long after.
    EXPECT_EQ(runPositions(AIBeatCutTool::clipRun(arguments("{}"), ids, s, music), s), (std::vector<std::size_t>{1, 2}));
    // Reversed, with a repeat: V1 order, once each.
    EXPECT_EQ(runPositions(AIBeatCutTool::clipRun(arguments("{\"clip_ids\":[" + id(2) + "," + id(1) + "," + id(2) + "]}"),
                                                  ids, s, music),
                           s),
              (std::vector<std::size_t>{1, 2}));
    struct Refusal {
        std::string json, message;
    };
    const std::string apart = "clip_ids must follow each other on V1, with no other V1 clip between them.";
    // An empty list gets the same answer as a gap: clips 0 and 2 leave out clip 1 between them.
    // The last two cases use an ID that exists but belongs to the music, first inside a list and
    // then as a bare string.
    for (const Refusal& r : std::vector<Refusal>{
             {"{\"clip_ids\":[]}", apart},
             {"{\"clip_ids\":[" + id(0) + "," + id(2) + "]}", apart},
             {"{\"clip_ids\":[" + id(0) + ",\"" + ids.shortID(music.id) + "\"]}",
              "cut_to_beat re-times V1 clips; some of clip_ids are not on V1."},
             {"{\"clip_ids\":\"" + ids.shortID(music.id) + "\"}", "clip_ids must be a list."}})
        EXPECT_EQ(refusal([&] { AIBeatCutTool::clipRun(arguments(r.json), ids, s, music); }), r.message) << r.json;
    // Plays from 20 to 23 s, while the last V1 clip ends at 11 s, so no clip overlaps it. The
    // message names the music by its file name without folder or extension.
    const EditClip late = song("/media/clicks.wav", 20, 0, 3);
    EXPECT_EQ(refusal([&] { AIBeatCutTool::clipRun(arguments("{}"), ids, s, late); }),
              "No V1 clip plays while clicks does.");
}

TEST(AIBeatCutTool, FileBeatsBecomeFramesOfTheTimelineInsideTheMusicClip) {
    // A trimmed music clip at double speed: file beats every 0.5 s land every 0.25 s, only
    // within the 10 s of the file it plays.
    const EditClip music = song("/media/clicks.wav", 2, 4, 10, 2);
    // Beats for the whole 180 s file, far more than the clip plays, so the trimming has something
    // to remove at both ends.
    std::vector<double> file;
    for (double t = 0; t <= 180; t += 0.5) file.push_back(t);
    const std::vector<double> beats = AIBeatCutTool::timelineBeats(file, music, ProjectFrameRate::fps30);
    // The clip plays file seconds 4 to 14. With both ends included that is 10 / 0.5 + 1 = 21
    // beats; the first lands at 2 + (4 - 4) / 2 = 2 and the last at 2 + (14 - 4) / 2 = 7.
    ASSERT_EQ(beats.size(), 21u);
    EXPECT_DOUBLE_EQ(beats.front(), 2);
    EXPECT_NEAR(beats.back(), 7, 1e-9);
    for (const double t : beats) EXPECT_NEAR(t * 30, std::round(t * 30), 1e-9);
    // 0.25 s is 7.5 frames at 30 fps, so snapped neighbours stand 7 or 8 frames apart. That is why
    // the slack is a whole frame here.
    EXPECT_NEAR(beats[1] - beats[0], 0.25, 1.0 / 30);

    // A clip's reach is the rest of its media, or its own length when that is longer.
    EditClip clip = picture(3, 2, 10);
    // With 2 s of source in use at speed 2 the clip lasts 1 s on the timeline. Its media has 10 -
    // 4 = 6 s left, which is 3 s at that speed.
    clip.sourceStart = 4;
    clip.speed = 2;
    const AIBeatCuts::Clip described = AIBeatCutTool::describe(clip);
    EXPECT_DOUBLE_EQ(described.duration, 1);
    EXPECT_DOUBLE_EQ(described.maxDuration, 3);
    // With no media info there is no file length to measure against, so the reach falls back to
    // the clip's present 1 s.
    clip.info.reset();
    EXPECT_DOUBLE_EQ(AIBeatCutTool::describe(clip).maxDuration, 1);
}

// Holds a project whose music covers the three touching clips. The tests count undo steps and
// expect exactly one after one edit, so the setState here must not add a step of its own.
struct AIBeatCutApply : ::testing::Test {
    AIBeatCutApply() { project.setState(threeOnV1(song("/media/clicks.wav", 0, 0, 10))); }
    // Builds by hand what planning would deliver. State and generation are taken at the moment of
    // the call, so any project change after it makes the plan stale.
    AIBeatCutTool::Plan plan(std::vector<AIBeatCuts::Placed> placed) {
        AIBeatCutTool::Plan p;
        p.placed = std::move(placed);
        p.state = project.state();
        p.generation = project.documentGeneration();
        // Not a round number on purpose of the check: the answer must report it as 120.
        p.bpm = 119.96;
        p.on = "beats";
        return p;
    }
    // The reference points into the project's current state, so read it before the project is
    // changed.
    const platform::Uuid& v1(std::size_t i) { return project.state().mainClips[i].id; }
    VideoEditProject project;
};

TEST_F(AIBeatCutApply, OneEditTimelineStepWithRowsAndTheNoteOfClipsOffTheBeat) {
    // A copy, not a reference: it must outlive the edit so that the undone state can be compared
    // with it.
    const TimelineState before = project.state();
    const AIToolResult result =
        AIBeatCutTool::apply(plan({{v1(0), 0, 1.0, 1}, {v1(1), 1.0, 0.5, 1}, {v1(2), 1.5, 2, std::nullopt}}), project);
    EXPECT_TRUE(result.changedProject);
    const JSONValue& answer = result.payload;
    EXPECT_EQ(*answer["tempo_bpm"]->doubleValue(), 120);
    const JSONValue::Array& rows = *answer["clips"]->arrayValue();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(*rows[0]["beats"]->doubleValue(), 1);
    EXPECT_EQ(*rows[1]["end"]->doubleValue(), 1.5);
    // The third clip was placed without a beat count. Its row then has no "beats" key at all,
    // on_beat is false, and it is the one clip the note counts.
    EXPECT_EQ(rows[2]["beats"], nullptr);
    EXPECT_EQ(rows[2]["on_beat"]->boolValue(), false);
    EXPECT_EQ(*answer["note"]->stringValue(),
              "1 clip(s) kept their length: too short for a beat, or the music ended. The music itself did not move.");
    // The run shrank by 0.45 s; the clip after it moved up.
    EXPECT_NEAR(project.state().mainClips[3].timelineStart, 9.55, 1e-9);
    // Retiming three clips and moving the fourth must form a single step, so that one undo brings
    // everything back.
    EXPECT_EQ(project.history().undoDepth(), 1u);
    EXPECT_EQ(project.undoActionName(), "Edit Timeline");
    project.undo();
    EXPECT_TRUE(project.state() == before);
}

TEST_F(AIBeatCutApply, ATimelineChangedWhileTheBeatsWereFoundIsRefusedAndKept) {
    const std::string changed = "The timeline changed while Orvik was finding the beats. Call cut_to_beat again.";
    const AIBeatCutTool::Plan planned = plan({{v1(0), 0, 1.0, 1}});
    project.mutate([](TimelineState& s) { s.masterVolume = 0.5; });
    // Taken after the user's edit, to show that the refused apply leaves that edit in place.
    const TimelineState users = project.state();
    EXPECT_EQ(refusal([&] { AIBeatCutTool::apply(planned, project); }), changed);
    EXPECT_TRUE(project.state() == users);
    AIBeatCutTool::Plan stale = plan({{v1(0), 0, 1.0, 1}});
    // This plan matches the timeline exactly and differs only in its generation, so the generation
    // alone must be enough to refuse it.
    stale.generation += 1;
    EXPECT_EQ(refusal([&] { AIBeatCutTool::apply(stale, project); }), changed);
    // The one step is the volume edit; neither refused apply may add another.
    EXPECT_EQ(project.history().undoDepth(), 1u);
}

// The planning road on real sound: a click every half second, and a plain tone without a beat.
fs::path clickTrack() {
    // Each half second opens with 10 ms of a 1000 Hz tone followed by silence, which makes 120
    // beats per minute for 20 s.
    return mediatest::cachedMedia("beat-cut-clicks.wav",
                                  {"-f", "lavfi", "-i", "aevalsrc=exprs='if(lt(mod(t\\,0.5)\\,0.01)\\,sin(2*PI*1000*t)\\,0)':s=22050:d=20"});
}

// Makes the callback-based planning look synchronous. A plan that never answers becomes the error
// "no plan" after 60 s instead of hanging the test run. Errors thrown by plan itself are not
// caught here and reach the caller.
AIBeatCutTool::PlanEnd planned(const std::string& json, VideoEditProject& project) {
    std::optional<AIBeatCutTool::PlanEnd> end;
    AIBeatCutTool::plan(arguments(json), project, [&](AIBeatCutTool::PlanEnd e) { end = std::move(e); });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!end && std::chrono::steady_clock::now() < limit) QCoreApplication::processEvents();
    if (!end) return AIToolError("no plan");
    return std::move(*end);
}

TEST(AIBeatCutPlan, ClicksTheirTempoAtSpeedAnEditMeanwhileAndAToneWithoutABeat) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    // The event loop has to exist before planning starts, because the answers are delivered while
    // processEvents runs.
    tavlen::testing::eventLoop();
    VideoEditProject project;
    const EditClip music = song(clickTrack().string(), 0, 0, 10);
    project.setState(threeOnV1(music));
    const AIShortIDs ids(project.state());
    const std::string musicID = "\"music_clip_id\":\"" + ids.shortID(music.id) + "\"";
    // The expected result shows that 0 acts here as one beat per clip: even the 2 s clip comes out
    // 0.5 s long. AIBeatCuts::place, given 0 directly, uses the nearest beat instead.
    const AIBeatCutTool::PlanEnd end = planned("{" + musicID + ",\"beats_per_clip\":0}", project);
    // The streamed part runs only when the assertion fails, so std::get for the error is not
    // reached while a plan is held.
    ASSERT_TRUE(std::holds_alternative<AIBeatCutTool::Plan>(end)) << std::get<AIToolError>(end).message();
    const AIBeatCutTool::Plan& plan = std::get<AIBeatCutTool::Plan>(end);
    EXPECT_NEAR(plan.bpm, 120, 1.5);
    ASSERT_EQ(plan.placed.size(), 3u);  // the clip at 10 s plays after the music
    for (const AIBeatCuts::Placed& p : plan.placed) {
        EXPECT_EQ(p.beats, 1);
        // Beats are detected and then put on frames, so a length may be off by one frame of 1/24
        // s; 1e-9 covers rounding.
        EXPECT_NEAR(p.duration, 0.5, 1.0 / 24 + 1e-9);
    }

    // An edit while the beats are found: the plan comes back, and its apply step refuses.
    std::optional<AIBeatCutTool::PlanEnd> late;
    // Calls plan directly instead of planned, which would wait for the answer. The edit below has
    // to land after the start and before any event is processed.
    AIBeatCutTool::plan(arguments("{" + musicID + "}"), project, [&](AIBeatCutTool::PlanEnd e) { late = std::move(e); });
    project.mutate([](TimelineState& t) { t.masterVolume = 0.5; });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!late && std::chrono::steady_clock::now() < limit) QCoreApplication::processEvents();
    // The edit must not turn planning into an error. The plan still carries the timeline from its
    // start, and that is what apply finds changed.
    ASSERT_TRUE(late && std::holds_alternative<AIBeatCutTool::Plan>(*late));
    EXPECT_EQ(refusal([&] { AIBeatCutTool::apply(std::get<AIBeatCutTool::Plan>(*late), project); }),
              "The timeline changed while Orvik was finding the beats. Call cut_to_beat again.");

    // A new document generation while the beats are found, with the same timeline: the plan is
    // finished in the new document and applies to it.
    const TimelineState beforeReload = project.state();
    std::optional<AIBeatCutTool::PlanEnd> reloaded;
    AIBeatCutTool::plan(arguments("{" + musicID + "}"), project, [&](AIBeatCutTool::PlanEnd e) { reloaded = std::move(e); });
    project.startNewDocumentGeneration();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!reloaded && std::chrono::steady_clock::now() < until) QCoreApplication::processEvents();
    ASSERT_TRUE(reloaded && std::holds_alternative<AIBeatCutTool::Plan>(*reloaded));
    // The generation is the one in force when the plan finished, while the edit case above shows
    // that the timeline is the one from its start. Only a changed timeline therefore blocks this
    // plan.
    EXPECT_EQ(std::get<AIBeatCutTool::Plan>(*reloaded).generation, project.documentGeneration());
    EXPECT_TRUE(AIBeatCutTool::apply(std::get<AIBeatCutTool::Plan>(*reloaded), project).changedProject);
    // The apply above shortened the clips; the next case needs their earlier lengths again.
    project.setState(beforeReload);

    // The music at double speed plays twice the tempo, its beats at half the spacing.
    TimelineState fast = project.state();
    // At speed 2 the 10 s of file play in 5 s. Beats 0.5 s apart in the file fall 0.25 s apart on
    // the timeline, so 120 becomes 240 per minute.
    fast.audioTracks.edit(0).clips.edit(0).speed = 2;
    project.setState(fast);
    const AIBeatCutTool::PlanEnd doubled = planned("{" + musicID + ",\"beats_per_clip\":2}", project);
    ASSERT_TRUE(std::holds_alternative<AIBeatCutTool::Plan>(doubled));
    EXPECT_NEAR(std::get<AIBeatCutTool::Plan>(doubled).bpm, 240, 3);
    for (const AIBeatCuts::Placed& p : std::get<AIBeatCutTool::Plan>(doubled).placed) {
        EXPECT_EQ(p.beats, 2);  // two beats 0.25 s apart
        EXPECT_NEAR(p.duration, 0.5, 1.0 / 24 + 1e-9);
    }

    // Bad arguments are thrown straight out of plan. refusal would answer "no refusal" if this
    // error came back inside the PlanEnd.
    EXPECT_EQ(refusal([&] { planned("{" + musicID + ",\"on\":\"bars\"}", project); }),
              "on must be one of: beats, downbeats.");
    EXPECT_EQ(refusal([&] { planned("{\"music_clip_id\":\"" + ids.shortID(project.state().mainClips[0].id) + "\"}", project); }),
              ids.shortID(project.state().mainClips[0].id) + " is not a clip with sound.");

    const fs::path tone = mediatest::cachedMedia("beat-cut-tone.wav", {"-f", "lavfi", "-i", "sine=f=220:r=22050:d=6"});
    const EditClip plain = song(tone.string(), 0, 0, 6);
    project.setState(threeOnV1(plain));
    // The state was replaced, so the short ID is looked up afresh; the earlier ids know nothing of
    // this clip. That the sound has no beat is known only after analysis, so this error arrives
    // through the callback and not as a throw.
    const AIBeatCutTool::PlanEnd toneEnd =
        planned("{\"music_clip_id\":\"" + AIShortIDs(project.state()).shortID(plain.id) + "\"}", project);
    ASSERT_TRUE(std::holds_alternative<AIToolError>(toneEnd));
    EXPECT_EQ(std::get<AIToolError>(toneEnd).message(),
              "beat-cut-tone has no clear, steady beat, so cuts on it would not feel on time. Pick music with a clear "
              "beat (find_audio; listen with beats=true shows it) or cut by hand.");
}

}  // namespace
}  // namespace tavlen
