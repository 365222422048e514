/*
 * Proves a request against the project's production plan in two passes and, once both agree,
 * derives the request's identity. The evidence of the first pass, made through
 * checkProductionSources, travels through the callbacks as `authority`; after confirmScope has let
 * the request through, proveProductionAgain builds the evidence anew and compares the two.
 * recheckProduction turns refusals into a single answer to `done`, while proveProductionAgain
 * throws them, so a direct caller has to catch.
 */
#include "Tavlen/ai/cloud/film/PellamOfficialRecheck.h"

#include "Tavlen/ai/cloud/film/PellamOfficialPublicFilm.h"
#include "Tavlen/ai/cloud/film/PellamOfficialRequestIdentity.h"
#include "Tavlen/ai/cloud/film/PellamOfficialSources.h"
#include "Tavlen/ai/film/AIFilmEvidenceFiles.h"
#include "Tavlen/ai/film/AIFilmStoredPlan.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/editor/controller/VideoEditProject.h"

#include <QPointer>

#include <memory>
#include <utility>

namespace tavlen::PellamOfficialGenerateTool {

using mcpkit::JSONValue;
namespace Capture = AIFilmProductionCapture;

namespace {

// The production source files of the captured plan that the AI may read; none without a plan.
// A stored plan that no longer reads names no files: the check itself refuses it.
Capture::ReadableFiles readableRecheckFiles(const Capture::Capture& captured, const VideoEditProject& project,
                                            const Capture::ReadAccess& access) {
    if (!captured.original.production) return {};
    try {
        if (const auto plan = AIFilmProductionGraph::storedPlan(captured.original))
            return Capture::readableFiles(Capture::sourceFiles(plan->shots), project, access);
    } catch (const std::exception&) {
    }
    // Reached when storedPlan gives nothing and also when a std::exception leaves any of the calls
    // in the try, sourceFiles and readableFiles included. The check then still runs, with no
    // readable files.
    return {};
}

}  // namespace

PellamFilmError productionChanged() {
    return PellamFilmError("production",
                           "Production plan, actual source, anchors or sound changed; obtain and review a new quote "
                           "before submission.");
}

void proveProductionAgain(const Plan& plan, const PellamJobRequest& request, const VideoEditProject& project,
                          const Capture::ReadAccess& access, const JSONValue& authority) {
    // The first pass was given plan.sources; here the identities are taken from the files again,
    // so a file replaced during the wait can show up as different evidence.
    const JSONValue sources = sourcesJSON(plan.references.files);
    const PublicFilm film = publicFilm(request);
    const Capture::Capture captured = Capture::capture(project);
    if (!project.documentURL()) throw productionChanged();
    const Capture::ReadableFiles readable = readableRecheckFiles(captured, project, access);
    const JSONValue evidence = Capture::checkOfficialRequest(film.film, film.render, captured.evaluation,
                                                             captured.generation, plan.catalog, readable, sources);
    // Passing the check is not enough: evidence that is valid but differs from the first pass is
    // refused too.
    if (evidence != authority) throw productionChanged();
}

void recheckProduction(const Plan& plan, const PellamJobRequest& request, VideoEditProject& project,
                       const Capture::ReadAccess& access, ConfirmScope confirmScope, Capture::Cancelled cancelled,
                       std::function<void(RecheckOutcome)> done) {
    PublicFilm film;
    try {
        film = publicFilm(request);
    } catch (...) {
        // `done` has not been moved into `reply` yet, so it is called directly, before this
        // function returns.
        done(std::current_exception());
        return;
    }
    // The waits below outlive this frame: what they need is kept by value, the project guarded.
    // The outcome is answered once, whichever step ends the call.
    auto kept = std::make_shared<const std::pair<Plan, PellamJobRequest>>(plan, request);
    auto reply = std::make_shared<std::function<void(RecheckOutcome)>>(std::move(done));
    // Copies of `answer` share one callback through `reply`. It is emptied before it is called, so
    // a second answer, even one made from inside the callback, finds nothing to call.
    auto answer = [reply](RecheckOutcome outcome) {
        if (!*reply) return;
        auto once = std::exchange(*reply, nullptr);
        once(std::move(outcome));
    };
    QPointer<VideoEditProject> guarded(&project);
    Capture::checkProductionSources(
        film.film, film.render, plan.catalog, project, plan.sources, access, cancelled,
        [kept, guarded, access, confirmScope = std::move(confirmScope), cancelled,
         answer](Capture::Checked first) mutable {
            if (auto* failure = std::get_if<std::exception_ptr>(&first)) {
                answer(*failure);
                return;
            }
            auto finish = [kept, guarded, access, cancelled, authority = std::get<JSONValue>(std::move(first)),
                           answer](std::exception_ptr refused) {
                if (refused) {
                    answer(refused);
                    return;
                }
                const auto& [recheckPlan, jobRequest] = *kept;
                RecheckOutcome outcome;
                // `cancelled` may be null, which counts as not cancelled. It is read again because
                // it can be set during the scope's wait, and a set flag gives the same refusal as
                // a closed project.
                try {
                    // A project closed during the scope's wait has no document any more.
                    if (!guarded || (cancelled && cancelled->load())) throw productionChanged();
                    proveProductionAgain(recheckPlan, jobRequest, *guarded, access, authority);
                    // Runs only when the proof did not throw, so a refused request gets no
                    // identity.
                    outcome = Rechecked{authority, requestIdentity(jobRequest, recheckPlan.sources, authority,
                                                                   recheckPlan.folder, recheckPlan.stem,
                                                                   recheckPlan.argumentsDigest)};
                } catch (...) {
                    outcome = std::current_exception();
                }
                answer(std::move(outcome));
            };
            try {
                confirmScope(std::move(finish));
            } catch (...) {
                // For a confirmScope that throws instead of passing a refusal to `finish`. If
                // `finish` had already answered before the throw, this second answer is dropped.
                answer(std::current_exception());
            }
        });
}

}  // namespace tavlen::PellamOfficialGenerateTool
