/*
 * Builds the fixed timelines that the benchmark measures and drives the editor through idling,
 * clock ticks, selection changes, edits and playback, then gathers the figures of the composed
 * video. The steps share one VideoEditProject, and buildScenario has to run first, because later
 * steps find their clips and texts by position in its state. Waits between the steps run the event
 * loop, so the editor can finish reacting to one change before the next arrives. Where a build, an
 * edit or the statistics lack the material they check for, they throw Failure, while a selection
 * sequence puts an empty entry in place of a missing clip.
 */
#include "Tavlen/dev/bench/PreviewBenchScenario.h"

#include "Tavlen/dev/bench/PreviewBench.h"
#include "Tavlen/dev/bench/PreviewBenchStatistics.h"
#include "Tavlen/editor/controller/ProjectClipCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/toolbar/ClockPlayback.h"
#include "Tavlen/media/composition/PreviewComposition.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "model/edits/ClipFadeEdits.h"
#include "model/edits/ClipGainEdits.h"
#include "model/edits/TransitionEdits.h"
#include "model/timeline/TimelineState.h"
#include "platform/media/Composition.h"

#include <QElapsedTimer>

namespace tavlen::PreviewBench {

namespace fs = std::filesystem;

namespace {

// An import lands from the project's own task: the run waits until nothing is importing.
void awaitImports(VideoEditProject& project) {
    while (project.importingCount() > 0) pause(0.05);
}

// An empty entry is a step of its own: it clears the selection.
void select(const std::optional<platform::Uuid>& entry, VideoEditProject& project) {
    if (entry) project.selectClips({*entry});
    else project.setSelection(EditSelection{});
}

void buildBasic(VideoEditProject& project, const fs::path& media) {
    project.addMedia({media / "main1.mp4"}, false, project.documentGeneration(), false);
    awaitImports(project);
    if (project.state().mainClips.size() != 1) throw Failure("主轨素材没导进来");
    // Leaves the playhead at the time tickBase gives for this scenario; change the two together.
    project.clock().seek(1.0, true);
}

// Imports run one after another, each awaited before its result is looked up, so the ids taken
// here belong to finished clips. Edits follow once all the material is present, and the selection
// and playhead are set last so that nothing in the build moves them afterwards.
void buildBusy(VideoEditProject& project, const fs::path& media) {
    project.addMedia({media / "main1.mp4", media / "main2.mp4", media / "main3.mp4"}, false,
                     project.documentGeneration(), false);
    awaitImports(project);
    if (project.state().mainClips.size() != 3) throw Failure("主轨素材没导全");
    // The ids are copied out because the main clips are addressed again after further imports and
    // edits, when references into the state could no longer be relied on.
    std::vector<platform::Uuid> ids;
    for (const EditClip& clip : project.state().mainClips) ids.push_back(clip.id);

    project.clock().seek(2.0, true);
    project.addMedia({media / "overlay.mp4"}, true, project.documentGeneration(), false);
    awaitImports(project);
    project.clock().seek(0.0, true);
    project.addAudio({media / "music.m4a"}, project.documentGeneration(), false);
    awaitImports(project);
    // The project's own subtitle import: an unreadable or undecodable file becomes its notice.
    bool attached = false, done = false;
    // The callback writes to locals by reference, so this function must not return before it has
    // run; the loop below waits for that. Whether a subtitle arrived is decided later from the
    // project's state.
    project.attachSubtitleFile(media / "subs.srt", [&](const VideoEditProject::SubtitleAttachment& outcome) { attached = outcome.attached, done = true; });
    while (!done) pause(0.05);
    (void)attached;

    const TimelineState& state = project.state();
    // Each list is tested for being empty before its first element is touched, so the order of
    // these conditions matters.
    if (state.overlayTracks.empty() || state.overlayTracks[0].clips.empty() || state.audioTracks.empty() ||
        state.audioTracks[0].clips.empty())
        throw Failure("上层视频或背景音乐没导进来");
    const platform::Uuid overlay = state.overlayTracks[0].clips[0].id;
    const platform::Uuid music = state.audioTracks[0].clips[0].id;
    if (!state.subtitle) throw Failure("字幕没挂上");

    project.mutate([&](TimelineState& s) { TransitionEdits::setTransition(s, ClipTransition::crossFade, 1.0, ids[0], false); });
    project.mutate([&](TimelineState& s) { TransitionEdits::setTransition(s, ClipTransition::pushLeft, 0.8, ids[1], false); });
    ClockPlayback playback(project.clock(), project);
    ProjectClipCommands::setPlacement(project, overlay, 0.75, 0.28, 0.4, 0.4, playback);
    ProjectClipCommands::setOpacity(project, overlay, 0.85, playback);
    ProjectClipCommands::setPresetAnimation(project, ClipPresetKind::pop, false, {overlay});
    project.mutate([&](TimelineState& s) { ClipFadeEdits::setAudioFade(s, 1.5, false, music); });
    project.mutate([&](TimelineState& s) { ClipGainEdits::addVolumePoint(s, music, 6); });
    project.mutate([&](TimelineState& s) { ClipGainEdits::addVolumePoint(s, music, 12); });
    FilterClip look;
    look.preset = FilterPreset::tealOrange;
    look.strength = 1.0;
    look.timelineStart = 4.0;
    look.duration = 6.0;
    look.layer = 0;
    // The state receives a copy of the filter with the same id, which is why `look.id` can select
    // it in the next step. The filter spans 4.0 to 10.0 seconds.
    project.mutate([&](TimelineState& s) { s.filters.push_back(look); }, false);
    project.selectFilter(look.id, false);
    project.mutate([](TimelineState& s) { addBusyItems(s); }, false);

    // Ends with the second main clip selected and the playhead at 2.0, the base that tickBase
    // gives for the busy scenario.
    project.selectClips({ids[1]});
    project.clock().seek(2.0, true);
}

}  // namespace

void buildScenario(PreviewBenchScenario scenario, VideoEditProject& project, const fs::path& media) {
    if (scenario == PreviewBenchScenario::busy) buildBusy(project, media);
    else buildBasic(project, media);
}

// Both scenarios give two entries. Busy switches between the first two main clips, basic between
// its first clip and no selection. A clip that is not there becomes an empty entry, so the length
// stays the same.
SelectionSequence selectionSequence(PreviewBenchScenario scenario, const TimelineState& state) {
    const auto& main = state.mainClips;
    if (scenario == PreviewBenchScenario::busy) {
        SelectionSequence s;
        for (std::size_t i = 0; i < 2; ++i)
            s.push_back(i < main.size() ? std::optional<platform::Uuid>(main[i].id) : std::nullopt);
        return s;
    }
    return {main.empty() ? std::nullopt : std::optional<platform::Uuid>(main[0].id), std::nullopt};
}

SelectionSequence selectionSequence(PreviewBenchScenario scenario, const VideoEditProject& project) {
    return selectionSequence(scenario, project.state());
}

void idle() { pause(3.0); }

double tickBase(PreviewBenchScenario scenario) { return scenario == PreviewBenchScenario::busy ? 2.0 : 1.0; }

// Puts the clock on the base time beforehand, so that the first tick of tickClock is a step of
// 0.05 s like the others and not a jump.
void prepareTicks(VideoEditProject& project, PreviewBenchScenario scenario) { project.clock().tick(tickBase(scenario)); }

// Sends 60 ticks 0.05 s apart, from 2.05 to 5.0 in busy and from 1.05 to 4.0 in basic. Each time
// is computed from the base, so rounding errors do not add up. Settling after each tick keeps the
// work of two ticks from merging. In busy, tick 40 lands on 4.0, where the filter starts.
void tickClock(VideoEditProject& project, PreviewBenchScenario scenario) {
    const double base = tickBase(scenario);
    for (int i = 1; i <= 60; ++i) {
        project.clock().tick(base + 0.05 * i);
        settle(project, 0.12, 30);
    }
}

void selectEach(const SelectionSequence& sequence, VideoEditProject& project) {
    for (const auto& entry : sequence) {
        select(entry, project);
        settle(project, 0.6, 30);
    }
}

// Eight selections in turn, so a sequence of two entries visits each four times. The early return
// is needed because the index is taken modulo the length.
void selectCycle(const SelectionSequence& sequence, VideoEditProject& project) {
    if (sequence.empty()) return;
    for (std::size_t i = 0; i < 8; ++i) {
        select(sequence[i % sequence.size()], project);
        settle(project, 0.3, 30);
    }
}

// Basic changes the volume and then the speed of its first clip. Busy makes four edits of
// different kinds: music volume, overlay position, transition length and text. Each is followed by
// a settle, so its rebuild is over before the next edit begins and the counts do not depend on
// edits running together.
void runEdits(PreviewBenchScenario scenario, VideoEditProject& project) {
    const TimelineState& state = project.state();
    if (scenario == PreviewBenchScenario::basic) {
        if (state.mainClips.empty()) throw Failure("主轨素材不见了");
        const platform::Uuid clip = state.mainClips[0].id;
        project.mutate([&](TimelineState& s) { ClipFadeEdits::setVolume(s, 0.8, clip); });
        settle(project, 0.6, 30);
        ProjectClipCommands::setSpeed(project, 1.25, clip);
        settle(project, 0.6, 30);
        return;
    }
    if (state.audioTracks.empty() || state.audioTracks[0].clips.empty() || state.overlayTracks.empty() ||
        state.overlayTracks[0].clips.empty() || state.mainClips.empty() || state.textOverlays.empty())
        throw Failure("场景里的素材不见了");
    // All four ids are copied before the first edit, so the later steps do not read `state` again
    // after it has been changed.
    const platform::Uuid music = state.audioTracks[0].clips[0].id;
    const platform::Uuid overlay = state.overlayTracks[0].clips[0].id;
    const platform::Uuid clip = state.mainClips[0].id;
    const platform::Uuid text = state.textOverlays[0].id;
    project.mutate([&](TimelineState& s) { ClipFadeEdits::setVolume(s, 0.8, music); });
    settle(project, 0.6, 30);
    project.mutate([&](TimelineState& s) { nudge(s, overlay); });
    settle(project, 0.6, 30);
    // buildBusy gave this clip the same kind of transition at 1.0; the 0.6 here makes the edit a
    // real change.
    project.mutate([&](TimelineState& s) { TransitionEdits::setTransition(s, ClipTransition::crossFade, 0.6, clip, false); });
    settle(project, 0.6, 30);
    project.mutate([&](TimelineState& s) { s.modifyText(text, retitle); }, false);
    settle(project, 0.6, 30);
}

// The timer starts just before play and is read right after pause, so the returned wall time
// leaves out the settling that follows. It is measured, not assumed to be 3 s, because the event
// loop may return late.
double playback(VideoEditProject& project) {
    QElapsedTimer playing;
    playing.start();
    project.clock().play();
    pause(3.0);
    project.clock().pause();
    const double seconds = static_cast<double>(playing.nsecsElapsed()) / 1e9;
    settle(project, 0.3, 30);
    return seconds;
}

// Combines the composition held by the player's item with the project's current state. The two
// match only after rebuilds have settled, so call it on a quiet preview; without an item or a
// video composition it throws.
VideoStatistics videoStatistics(VideoEditProject& project) {
    const auto composition = project.clock().player().itemComposition();
    if (!composition || !composition->composition().composition || !composition->composition().videoComposition)
        throw Failure(kNoComposition);
    const CompositionBuild& build = composition->composition();
    int videoTracks = 0;
    // Audio tracks are in the same list and must not be counted.
    for (const auto* track : build.composition->tracks()) videoTracks += track->isVideo() ? 1 : 0;
    return videoStatistics(*build.videoComposition, videoTracks, trackSizes(*build.composition),
                           build.composition->duration().seconds(), project.state());
}

// Works on a bare state, without a project. The text runs from 1.0 to 5.0 seconds; in a busy build
// it is the overlay that runEdits later retitles, found as the first in the list.
void addBusyItems(TimelineState& state) {
    TextOverlay text;
    text.text = "Tavlen";
    text.timelineStart = 1.0;
    text.duration = 4.0;
    text.centerX = 0.5;
    text.centerY = 0.5;
    text.boxWidth = 0.8;
    text.rotationDegrees = 0;
    text.animation = TextAnimation{};
    text.row = 0;
    state.textOverlays.push_back(text);
    const double width = 0.3;
    // A kind that keeps a square aspect takes its width, 0.3, as its height; others get 0.2.
    // Changing the kind here therefore needs no second change to the size.
    const double height = keepsSquareAspect(ShapeKind::rectangle) ? width : 0.2;
    ShapeAnnotation shape(platform::Uuid::random(), ShapeKind::rectangle, 3.0, 4.0, SubtitleColor::yellow, 6.0, 0.5,
                          0.5, width, height, 0);
    shape.arcSweep = 270;
    shape.coverAmount = 28;
    state.shapes.push_back(shape);
}

// Moves one clip half a second later, so a start of 2.0 becomes 2.5. Main clips are searched
// first, then overlay lanes, then audio lanes, and the first match ends the search. An unknown id
// leaves the state as it was. The lookup takes the lists as const, and edit() is called after a
// hit.
void nudge(TimelineState& state, const platform::Uuid& clipID) {
    auto indexIn = [&](const SharedList<EditClip>& clips) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < clips.size(); ++i)
            if (clips[i].id == clipID) return i;
        return std::nullopt;
    };
    if (auto i = indexIn(state.mainClips)) {
        state.mainClips.edit(*i).timelineStart += 0.5;
        return;
    }
    // Only the lane that holds the clip is copied.
    for (SharedList<EditLane>* lanes : {&state.overlayTracks, &state.audioTracks})
        for (std::size_t l = 0; l < lanes->size(); ++l)
            if (auto i = indexIn((*lanes)[l].clips)) {
                lanes->edit(l).clips.edit(*i).timelineStart += 0.5;
                return;
            }
}

// The new text has to differ from the one addBusyItems sets, or the edit would change nothing.
void retitle(TextOverlay& overlay) { overlay.text = "Tavlen bench"; }

}  // namespace tavlen::PreviewBench
