#pragma once
// The benchmark's workload: the basic and busy scenarios built into an empty project from the
// media folder, and the action of each measured phase. Every step goes through the project's
// own operations, as a user's actions do. Failures are PreviewBench::Failure.
#include "Tavlen/dev/bench/PreviewBenchResult.h"
#include "platform/system/Uuid.h"

#include <optional>
#include <vector>

namespace tavlen {

class VideoEditProject;
struct TimelineState;
struct TextOverlay;

namespace PreviewBench {

void buildScenario(PreviewBenchScenario scenario, VideoEditProject& project, const std::filesystem::path& media);

// Clips selected in turn by the select phase; none is an empty selection.
using SelectionSequence = std::vector<std::optional<platform::Uuid>>;
SelectionSequence selectionSequence(PreviewBenchScenario scenario, const TimelineState& state);
SelectionSequence selectionSequence(PreviewBenchScenario scenario, const VideoEditProject& project);

void idle();
double tickBase(PreviewBenchScenario scenario);
void prepareTicks(VideoEditProject& project, PreviewBenchScenario scenario);
void tickClock(VideoEditProject& project, PreviewBenchScenario scenario);
void selectEach(const SelectionSequence& sequence, VideoEditProject& project);
void selectCycle(const SelectionSequence& sequence, VideoEditProject& project);
void runEdits(PreviewBenchScenario scenario, VideoEditProject& project);
// Plays 3 s and pauses; the wall seconds from play to pause.
double playback(VideoEditProject& project);
// Of the composition the preview's player shows now.
VideoStatistics videoStatistics(VideoEditProject& project);

// The busy scenario's text overlay and shape, appended.
void addBusyItems(TimelineState& state);
void nudge(TimelineState& state, const platform::Uuid& clipID);
void retitle(TextOverlay& overlay);

}  // namespace PreviewBench

}  // namespace tavlen
