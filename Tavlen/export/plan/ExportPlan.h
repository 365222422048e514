// The export plan: from a request, its timings and encode options to one ffmpeg run's work folder and arguments.
#pragma once
// Turns one timeline and one set of encode settings into everything a single ffmpeg run of
// the export needs: a fresh work folder (mixdown, burn-in subtitles and fonts, text and shape
// pictures, movies of animated clips, look tables, the filter script) and the argument list.
#include "model/timeline/TimelineState.h"
#include "Tavlen/export/audio/ExportAudioMixdown.h"
#include "Tavlen/export/graph/ExportGraphChains.h"
#include "Tavlen/export/plan/ExportEncodeOptions.h"
#include "Tavlen/export/plan/ExportPlanError.h"
#include "Tavlen/export/plan/ExportPlanResult.h"
#include "Tavlen/media/read/ExportCancellationToken.h"
#include "Tavlen/media/composition/AnimatedClipPrerenderer.h"
#include "core/subtitles/BurnInStyle.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavlen::VideoEditExportGraph {


struct PlanRequest {
    TimelineState state;
    ExportEncodeOptions encode;
    BurnInStyle style;
    std::optional<std::filesystem::path> fontFile;
    std::filesystem::path output;  // only its extension is used
    ExportCancellation token;      // may be null
    std::function<void(const std::string& stage)> onStage;  // any thread
    // What the neighbours provide.
    LookTableWriter lookTables;  // none: the looks' own tables
    PrerenderOptions prerender;
    std::filesystem::path workRoot;  // empty: the user's cache folder
};

// The name of the file that holds the filter graph in the work folder.
inline constexpr const char* filterScriptName = "filter-graph.txt";

// Blocking; run it off the main thread. Throws PlanError, ExportCancelledError or the error
// of a file operation, overlay writer, mixdown or pre-render; removes the work folder then.
Plan plan(const PlanRequest& request);

// True when the timeline has no picture clip but a visible clip on a shown audio lane.
bool isAudioOnly(const TimelineState& state);

// The longest graph handed to ffmpeg as one argument: Linux refuses an argument of 128 KiB or
// more (its terminating zero included).
inline constexpr std::size_t mostInlineGraphBytes = 128 * 1024 - 1;

// The arguments that hand `graph` to ffmpeg: "-filter_complex" and the graph itself up to
// `mostInlineGraphBytes`, else "-filter_complex_script" and the script file written into the
// work folder.
std::vector<std::string> filterArguments(const std::string& graph, const std::filesystem::path& workspace);

// Removes the folder and what it holds unless `kept`; errors are ignored.
void discardWorkspace(bool kept, const std::filesystem::path& folder);

// Where work folders are made: "<cache>/Tavlen/exports".
std::filesystem::path defaultWorkRoot();

// The work folders that runs stopped during an export left in `root`: real folders (no links)
// directly inside it, named as a plan names them ("Tavlen-" or "Tavlen-Edit-" and a UUID).
// Lists only; never fails (a root that cannot be listed has none).
std::vector<std::filesystem::path> leftWorkFolders(const std::filesystem::path& root);
// Removes each of `folders` that is still such a folder and, resolved, still lies directly in
// the resolved `root`; anything else is left alone. Errors are ignored.
void removeLeftWorkFolders(const std::vector<std::filesystem::path>& folders, const std::filesystem::path& root);

// The media files the export reads that are missing or cannot be read, each named once in
// the order of first use.
std::vector<std::string> unreadableMedia(const TimelineState& state);
// What the export answers about those files (names as unreadableMedia gives them).
std::string unreadableMediaText(const std::vector<std::string>& names);
// The file names of the shown clips whose source window runs past the end of their file by more
// than probes of one file differ: a length no media supports, as a project opened while its file
// was missing keeps it, which would otherwise size the export (a day of sound mixed for a
// second's voice-over). Call it once the media is readable.
std::vector<std::string> mediaOutrunByTheirClips(const TimelineState& state);

}  // namespace tavlen::VideoEditExportGraph
