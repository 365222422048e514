#pragma once
// The look tool: reads the arguments every kind of looking shares, checks them and hands the
// call to one mode (shots, text scan, several files, moments of a file, the composed timeline).
// Main thread only; it never changes a project.
#include "Tavlen/ai/perception/LookFileMode.h"
#include "Tavlen/ai/perception/LookFilesMode.h"
#include "Tavlen/ai/perception/LookRequest.h"
#include "Tavlen/ai/perception/LookShotsMode.h"
#include "Tavlen/ai/perception/LookTextScanMode.h"
#include "Tavlen/ai/perception/LookTimelineMode.h"

#include <string_view>

namespace tavlen {

class AILookTool {
public:
    static constexpr int mostCount = 12;

    explicit AILookTool(LookServices services);
    void install(AIToolRouter& router);

    // The mode a call's arguments choose, read in the tool's order; throws the readers' refusals.
    enum class Mode { shots, textScan, files, file, timeline };
    struct Choice {
        Mode mode = Mode::timeline;
        AILookSize size = AILookSize::medium;
        bool includeImage = true;
    };
    static Choice choose(const AIToolArguments& arguments);

    void look(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done);

private:
    LookServices services_;
    LookShotsMode shots_;
    LookTextScanMode textScan_;
    LookFilesMode files_;
    LookFileMode file_;
    LookTimelineMode timeline_;
};

}  // namespace tavlen
