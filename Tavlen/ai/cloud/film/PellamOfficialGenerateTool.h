#pragma once
// The official path of generate_media: one paid film shot from a strict shot-continuity record,
// in three calls (reference preparation, quote, submission), each bound to one account, API key
// and saved project. generate_media hands a call here when its arguments look official. Main
// thread only; every wait (the key, the catalogue, the service, the checks) lets it run, and each
// step after a wait confirms the scope again.
#include "Tavlen/ai/cloud/film/PellamOfficialServices.h"
#include "Tavlen/ai/cloud/film/PellamOfficialShotPlan.h"
#include "Tavlen/ai/router/AIToolRouter.h"
#include "mcp-kit/JSONValue.h"

#include <QPointer>

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace tavlen {

struct PellamReferencePicks;
class VideoEditProject;

namespace PellamOfficialGenerateTool {

using Scope = PellamOfficialPrepared::Scope;
// An answer of a later step: a tool result (also a question or a block), or the refusal.
using Outcome = std::variant<AIToolResult, std::exception_ptr>;
using Answer = std::function<void(Outcome)>;
using PlanOutcome = std::variant<Plan, std::exception_ptr>;

// "prepare_references" reads true, or any of "film", "prepared_references", "quote_token" and
// "seam_review" is present and not null. "quote_only" alone is not official.
bool isOfficialRequest(const mcpkit::JSONValue& arguments);

// The whole official call on the call's project: the action, kind and key checks, the key read,
// the scope, the claim, the receipt lookup of a submission, the plan, the scope confirmation and
// the action. `done` is called once, on the main thread.
void run(PellamOfficialServices& services, const AIToolArguments& arguments, VideoEditProject& project,
         const AICallContext& context, AIToolRouter::Done done);

// The scope of a saved, open project under the cached account and `key`; throws AIToolError
// "Official film work requires a saved project and a verified Pellam account. …" otherwise.
Scope scope(const PellamOfficialServices& services, const VideoEditProject& project, const std::string& key);

// After a wait: the key read afresh must equal `key`, and the scope made again must equal
// `expected` (account, key digest, project path, document generation); else message C.
// `done` gets nothing or the refusal, once, on the main thread.
void confirmScope(PellamOfficialServices& services, const Scope& expected, QPointer<VideoEditProject> project,
                  const std::string& key, std::function<void(std::exception_ptr)> done);

// The shot's plan from the generation arguments, the inspected picked files, the catalogue and
// the chosen model (the film and the references were read by the caller). The call's context
// decides the output folder (the folder the call works in comes first). `done` once.
void makePlan(PellamOfficialServices& services, const AIToolArguments& arguments, PellamGenerationKind kind,
              const PellamReferencePicks& picks, const Scope& scope, const std::string& key,
              const std::string& argumentsDigest, QPointer<VideoEditProject> project,
              const AICallContext& context, std::function<void(PlanOutcome)> done);

// Reference preparation: registers the AI job and its cloud task, starts the upload and answers
// at once with "preparing_references". Throws the sources' file-identity error (nothing
// registered then).
AIToolResult startReferenceJob(PellamOfficialServices& services, const Plan& plan, const Scope& scope,
                               const std::string& key, const std::string& idempotencyKey, VideoEditProject& project,
                               const AICallContext& context);

// The official quote of a rechecked request: stores it under a "quote-" token and answers
// "quoted". Uploads, reserves and charges nothing.
void quote(PellamOfficialServices& services, const Plan& plan, const PellamJobRequest& request,
           const mcpkit::JSONValue& identity, const mcpkit::JSONValue& authority, QPointer<VideoEditProject> project,
           const AICallContext& context, Answer done);

// The paid submission of a quoted request: quote checks, waits, decisive checks, price, budget,
// approval, reservation, binding, the receipt, then the generation run. Answers "started", a
// confirmation question or the budget block.
void submit(PellamOfficialServices& services, const Plan& plan, const PellamJobRequest& request,
            const mcpkit::JSONValue& identity, const mcpkit::JSONValue& authority, const AIToolArguments& arguments,
            const std::string& idempotencyKey, QPointer<VideoEditProject> project, const AICallContext& context,
            Answer done);

// The answer for a submission whose key already has a receipt of this account: none (go on as
// a new operation), the rejection or unknown-outcome answer, or a started recovery run. Refuses
// a key that belongs to another project or request. `done` once, on the main thread.
using ExistingOutcome = std::variant<std::optional<AIToolResult>, std::exception_ptr>;
void existingReceipt(PellamOfficialServices& services, const std::string& idempotencyKey,
                     const std::string& argumentsDigest, const Scope& scope, const std::string& apiKey,
                     QPointer<VideoEditProject> project, const AICallContext& context,
                     std::function<void(ExistingOutcome)> done);

// Message C of the scope confirmation.
inline constexpr const char* scopeChangedText =
    "The Pellam account/key or project changed during preparation. Nothing new was submitted; read the current "
    "project and quote again.";
inline constexpr const char* scopeRequiredText =
    "Official film work requires a saved project and a verified Pellam account. Create or save your own background "
    "project first.";

}  // namespace PellamOfficialGenerateTool
}  // namespace tavlen
