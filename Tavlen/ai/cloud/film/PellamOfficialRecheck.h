#pragma once
// The production re-check of an official quote or submission: the request is proven against the
// project's production plan twice, once off the main thread and once after the scope is
// confirmed, and both proofs must give the same evidence before anything is quoted or sent.
#include "Tavlen/ai/cloud/film/PellamOfficialShotPlan.h"
#include "Tavlen/ai/film/AIFilmProductionCapture.h"
#include "mcp-kit/JSONValue.h"

#include <exception>
#include <functional>
#include <variant>

namespace tavlen {

struct PellamJobRequest;
class VideoEditProject;

namespace PellamOfficialGenerateTool {

// Field "production": "Production plan, actual source, anchors or sound changed; obtain and
// review a new quote before submission."
PellamFilmError productionChanged();

// Main thread. The second proof, which the quote and the submission repeat after their own
// waits: the references' present sources, the request's public film, a fresh capture of the
// project (refused with productionChanged() once it has no document), the readable source files
// of its production plan, and the production check, whose answer must equal `authority` (else
// productionChanged()). Errors of the file identities and of the check pass through.
void proveProductionAgain(const Plan& plan, const PellamJobRequest& request, const VideoEditProject& project,
                          const AIFilmProductionCapture::ReadAccess& access, const mcpkit::JSONValue& authority);

// Confirms the plan's scope (account, key, project) after a wait: `done` gets nothing, or the
// refusal.
using ConfirmScope = std::function<void(std::function<void(std::exception_ptr)>)>;

struct Rechecked {
    mcpkit::JSONValue authority;  // the production evidence of the first evaluation
    mcpkit::JSONValue identity;   // requestIdentity of the request
};
using RecheckOutcome = std::variant<Rechecked, std::exception_ptr>;

// Main thread. The public film; the first evaluation off the main thread (refusing an unsaved
// project, a project changed meanwhile or a set `cancelled`); the scope confirmation; the second
// proof; the request identity. `done` runs once, on the main thread, with the authority and
// identity or the first refusal. Nothing is quoted, uploaded, reserved or sent here.
void recheckProduction(const Plan& plan, const PellamJobRequest& request, VideoEditProject& project,
                       const AIFilmProductionCapture::ReadAccess& access, ConfirmScope confirmScope,
                       AIFilmProductionCapture::Cancelled cancelled, std::function<void(RecheckOutcome)> done);

}  // namespace PellamOfficialGenerateTool
}  // namespace tavlen
