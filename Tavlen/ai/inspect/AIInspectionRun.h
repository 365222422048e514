#pragma once
// One inspect_video run over a frozen timeline or a supplied export: the project's own checks,
// the mixdown and its level windows, source cuts, sampled pictures, screenshots, auditions and
// the report. Its own steps run on the main thread between waits; media work runs on the
// media-read queues. It never edits the project.
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/inspect/AIInspection.h"
#include "model/timeline/TimelineState.h"
#include "Tavlen/media/read/ExportCancellationToken.h"
#include "Tavlen/media/perception/SampledFrame.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace tavlen::AIInspection {

struct RunInputs {
    TimelineState timeline;
    BurnInStyle style;
    std::vector<Range> ranges;
    double duration = 0;
    std::optional<std::filesystem::path> file;
    bool image = true;
    std::filesystem::path folder;
    ExportCancellation cancel;
    double silenceDB = -45;
    double minimumSilence = 0.5;
};

// The report with its contact sheet, or what ended the run (an AIToolError, a cancellation or
// a media error).
using RunOutcome = std::variant<AIToolResult, std::exception_ptr>;

// Main thread; `done` is called once, later, on the main thread.
void run(RunInputs inputs, std::function<void(RunOutcome)> done);

using Pictures = std::variant<std::vector<SampledFrame>, std::exception_ptr>;
// The pictures at these timeline times, in order: rendered from the timeline with its
// subtitles, or read from the file (a time that cannot be read is left out). Main thread.
void pictures(const TimelineState& timeline, const BurnInStyle& style, const std::optional<std::filesystem::path>& file,
              std::vector<double> times, std::function<void(Pictures)> done);

inline constexpr const char* kReportNote =
    "Suspects only, not proof of defects. Pictures are sampled (0.5 s spacing, up to 120); brief flashes may be "
    "missed. Source cuts and subtitle geometry use the frozen project; file pictures/audio use the supplied export. "
    "Same duration cannot prove the file matches. Transcripts are cache-only; no automatic edits. Auditions last this "
    "session.";

}  // namespace tavlen::AIInspection
