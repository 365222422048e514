#pragma once
// The inspection of source cuts: every audible segment edge inside the checked ranges is judged
// against its source's pauses, quiet spots and cached words, with the speech tools' cut-point
// rule. Each source's peaks are read once per run, all within one 40 s deadline; nothing is
// transcribed. Main thread between waits.
#include "Tavlen/ai/audio/AISpeechCutPoints.h"
#include "Tavlen/ai/inspect/AIInspection.h"
#include "model/timeline/TimelineState.h"
#include "Tavlen/media/read/ExportCancellationToken.h"

#include <exception>
#include <functional>
#include <set>
#include <string>
#include <variant>

namespace tavlen::AIInspection {

// Whether `clip`'s edge at `timelineTime` cuts into sound of its source (the points are in source
// seconds); the finding names the clip, or nothing when the edge lies in a pause or beside a
// quiet window.
std::optional<Finding> judgeEdge(const AISpeechCutPoints& points, AISpeechCutPoints::Side side, const EditClip& clip,
                                 double timelineTime);

struct CutsOutcome {
    std::vector<Finding> findings;
    std::set<std::string> notes;
};
using Cuts = std::variant<CutsOutcome, std::exception_ptr>;

void sourceCuts(const TimelineState& timeline, const std::vector<platform::audio::AudioEngineConfig::Track>& tracks,
                double master, const std::vector<Range>& ranges, const ExportCancellation& cancel,
                std::function<void(Cuts)> done);

}  // namespace tavlen::AIInspection
