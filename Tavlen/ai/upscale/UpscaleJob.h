#pragma once
// One upscale the cloud pipeline runs: what was asked, who owns it, how it was approved, where it
// stands and what it made. The pipeline calls `onFinished` after a success has been stored, then
// `onEnded`; after a failure or a stop only `onEnded`. Main thread only, except `submitted`.
#include "Tavlen/ai/upscale/PellamBudget.h"
#include "Tavlen/cloud/jobs/PellamSubmission.h"
#include "Tavlen/cloud/progress/CloudJobProgress.h"
#include "Tavlen/cloud/tasks/CloudTaskOwner.h"
#include "Tavlen/cloud/upscale/UpscaleValues.h"
#include "Tavlen/cloud/upscale/UpscaleRequest.h"
#include "mcp-kit/JSONValue.h"
#include "model/timeline/ClipUpscaleRecord.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavlen {

// Why a cloud job stopped, as far as the money goes.
enum class PellamStopReason { notStarted, alreadyStarted, cancelUnconfirmed };
// The runner's words for a stop: whether credits were spent.
std::string pellamStopMessage(PellamStopReason reason);

struct UpscaleJob {
    struct Running { CloudJobProgress progress; };
    struct Failed { std::string message; };
    struct Cancelled { PellamStopReason reason = PellamStopReason::notStarted; };
    struct Done {};
    using State = std::variant<Running, Failed, Cancelled, Done>;
    // Approved by the AI's call (its credits reserved) or in the upscale panel.
    struct ApprovedByAI { PellamBudget::Reservation reservation; };
    struct ApprovedInPanel {};
    using Handler = std::function<void(UpscaleJob&)>;

    platform::Uuid id = platform::Uuid::random();
    UpscaleRequest request;
    std::string title;
    std::vector<platform::Uuid> clipIDs;
    CloudTaskOwner owner;
    std::variant<ApprovedByAI, ApprovedInPanel> approval = ApprovedInPanel{};
    std::optional<std::string> aiJobID;
    State state = Running{};
    std::optional<UpscaleOutcome> outcome;
    bool keyPrompt = false;
    Handler onFinished;
    Handler onEnded;
    PellamSubmission submitted;

    bool isRunning() const { return std::holds_alternative<Running>(state); }
};

}  // namespace tavlen
