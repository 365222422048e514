// The export's filter graph: its chains, the state they fill and the look tables.
#pragma once
// The picture of an export as filter-graph statements: the main track cut into segments and
// joined (concat or xfade), then the overlay lanes, looks, covers, text and shape pictures,
// burned-in subtitles and the size cap, each step moving the current label on.
#include "model/timeline/EditClip.h"
#include "model/timeline/FilterClip.h"
#include "model/timeline/TimelineState.h"
#include "Tavlen/export/graph/ExportGraphState.h"
#include "Tavlen/export/graph/ExportLookTables.h"
#include "Tavlen/media/overlays/OverlayExportFile.h"
#include "Tavlen/export/plan/ExportEncodeOptions.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavlen::VideoEditExportGraph {

// The canvas and time measures every chain shares.
struct Measures {
    int width = 1920;
    int height = 1080;
    int frameRate = 30;
    double totalDuration = 0;
};

struct MainSegment {
    std::optional<EditClip> clip;  // none: a black gap
    double duration = 0;
    ClipTransition transition = ClipTransition::none;
    double transitionDuration = 0;
};

// The main track from 0 to `totalDuration` without holes; `clips` ordered by start.
std::vector<MainSegment> mainSegments(const std::vector<EditClip>& clips, double totalDuration);

// "tpad=start_mode=clone:start_duration=H:stop_mode=clone:stop_duration=H," or empty.
std::string holdPadding(const EditClip& clip);

struct PictureChain {
    std::string chain;
    std::string x;
    std::string y;
};
// What turns a clip's decoded picture into what is laid on the canvas, and where.
PictureChain clipPictureChain(const EditClip& clip, double width, double height, double fadeIn, double fadeOut);

// Adds every segment's stream and their joins; returns the current label.
std::string mainChain(const std::vector<MainSegment>& segments, const PrerenderedMap& prerendered, GraphState& graph,
                      const Measures& m);

// Lays the overlay picture clips (lane order, later on top) over `current`.
void overlayLaneSteps(const std::vector<EditClip>& clips, const PrerenderedMap& prerendered, GraphState& graph,
                      std::string& current, const Measures& m);

// The looks of `state` that take part in an export of length T, in the order they apply.
std::vector<FilterClip> exportedLooks(const TimelineState& state, double totalDuration);
// Writes "filter<i>.cube" for each exported look into `workspace` and adds the lut3d steps.
// Without a writer the text is the looks' own tables. Throws the write's error.
void lookFilterSteps(const TimelineState& state, const std::filesystem::path& workspace, std::string& current,
                     std::vector<std::string>& filters, int& counter, double totalDuration,
                     const LookTableWriter& writer);

// "subtitles=filename=subtitle.ass:fontsdir=fonts" over `current`.
void subtitleStep(GraphState& graph, std::string& current);
// The scale to the settings' resolution cap, when it reduces the canvas.
void sizeCapStep(const ExportEncodeOptions& encode, GraphState& graph, std::string& current, const Measures& m);

}  // namespace tavlen::VideoEditExportGraph
