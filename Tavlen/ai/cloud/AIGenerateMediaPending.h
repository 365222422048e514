#pragma once
// What one generate_media call gathers on its way from the arguments to the start, shared by
// the entry and the approval stage. The call answers once; every ending after the claim but the
// start frees its idempotency key.
#include "Tavlen/ai/cloud/AIGenerateMediaTool.h"
#include "Tavlen/ai/cloud/PellamGenerationRequests.h"
#include "Tavlen/ai/router/AIPendingCall.h"
#include "Tavlen/cloud/catalog/PellamCatalog.h"
#include "Tavlen/editor/controller/VideoEditProject.h"

#include <QPointer>

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

struct AIGenerateMediaTool::Pending : AIPendingCall {
    AIToolArguments arguments;
    AICallContext context;
    // The context the run's AI job is registered with: the call's, naming the project it works on.
    AICallContext jobContext;
    PellamGenerationRequests* requests = nullptr;

    QPointer<VideoEditProject> project;
    std::uint64_t documentGeneration = 0;
    PellamGenerationKind kind = PellamGenerationKind::image;
    bool quoteOnly = false;
    PellamGeneration::Ask ask;
    std::string prompt;
    std::optional<std::string> model;
    std::string key;

    PellamReferencePicks picks;
    PellamReferencePlan plan;
    std::optional<std::filesystem::path> ffmpeg;
    std::optional<double> frameAspect;
    double canvasAspect = 16.0 / 9.0;
    std::string imageContext = "other";
    std::string quality = "standard";

    std::string apiKey;
    PellamCatalog catalog;
    PellamModel chosen;
    PellamGeneration generation;
    PellamJobRequest quoteRequest;
    PellamQuote quote;
    std::vector<std::string> reasons;

    // The call's project; refused when it closed during a wait.
    VideoEditProject& openProject() const {
        if (!project) throw AIToolError(closedText, mcpkit::JSONValue(mcpkit::JSONValue::Object{}));
        return *project;
    }
};

// A refusal of the tool: its fixed text and empty details.
inline AIToolError generateRefusal(const std::string& message) {
    return AIToolError::refusal(message);
}

}  // namespace tavlen
