/*
 * Turns a resolved plan and its film into the job request of an official shot. The plan's fields
 * are copied first, then already uploaded images are bound through a token, and the checks run
 * last on the filled request, so a throw at any step hands nothing half-built to the caller. The
 * store of prepared work is only read here.
 */
#include "Tavlen/ai/cloud/film/PellamOfficialShotPlan.h"

#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/voiceover/MediaFileStem.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "core/media/ExportFileName.h"
#include "platform/system/Uuid.h"

#include <algorithm>
#include <cctype>

namespace tavlen::PellamOfficialGenerateTool {

namespace {

// A token is "refs-" and a UUID; anything much longer is no token of this run.
constexpr std::size_t kMostTokenBytes = 256;

}  // namespace

PellamJobRequest makeRequest(const Plan& plan, const AIToolArguments& arguments, const PellamFilm& film) {
    return makeRequest(plan, arguments, film, PellamOfficialPrepared::shared(), PellamOfficialPrepared::Clock::now());
}

PellamJobRequest makeRequest(const Plan& plan, const AIToolArguments& arguments, const PellamFilm& film,
                             const PellamOfficialPrepared& prepared, PellamOfficialPrepared::Clock::time_point now) {
    PellamJobRequest request;
    request.kind = std::string(PellamGenerationKinds::wireName(plan.generation.kind));
    request.model = plan.model.id;
    if (!plan.generation.prompt.empty()) request.prompt = plan.generation.prompt;
    request.params = plan.generation.params;
    request.film = film;
    // A new key on every call; the submission puts the call's own key in its place before it
    // reserves credits.
    request.idempotencyKey = platform::Uuid::random().toLowerString();

    if (!plan.references.files.empty()) {
        const std::optional<std::string> token = arguments.string("prepared_references", kMostTokenBytes);
        if (!token)
            throw AIToolError("Official quotes bind actual uploaded images. First call prepare_references=true, then "
                              "get_job for prepared_references. quote_only has not uploaded or reserved anything.");
        const PellamOfficialPrepared::Assets* assets = prepared.assets(*token);
        // Expiry is strict: assets that expire at 12:00:00 are already refused when `now` is
        // 12:00:00.
        if (!assets || !(assets->expiresAt > now))
            throw AIToolError("prepared_references is missing, expired or from an earlier App run. Prepare original "
                              "references again; no generation was started.");
        // The sources are an ordered array of role, type and file identity, so two images swapped,
        // or one file saved again under the same path, no longer match what was uploaded.
        if (!(assets->scope == plan.scope) || !(assets->sources == plan.sources))
            throw AIToolError("The prepared references belong to different files, roles, order, account or project. "
                              "Prepare this exact image set again; no generation was started.");
        request.inputs = assets->inputs;
        request.references = assets->references;
    } else if (arguments.member("prepared_references")) {
        // Without this refusal the token would be dropped silently and the shot would go out
        // without its images.
        throw AIToolError("Repeat the prepared image paths and roles with prepared_references; do not attach a token "
                          "to a text-only request.");
    }

    // False because no recipe is pinned yet: the submission adds the pin, seam review and credit
    // ceiling from the quote, then checks again with true.
    request.validateOfficialFields(false);
    checkNeighbourRenders(film, plan.catalog);
    return request;
}

std::string shotStem(const std::optional<std::string>& name, const std::string& prompt, PellamGenerationKind kind) {
    // Only a missing name falls back to the prompt; a name given as an empty string is still the
    // one used.
    return ExportFileName::stem(mediaFileStem(name ? *name : prompt), "",
                                kind == PellamGenerationKind::image ? "image" : "video");
}

void checkNeighbourRenders(const PellamFilm& film, const PellamCatalog& catalog) {
    if (film.previous) catalog.checkPublicRender(film.previous->render, "film.previous.render");
    if (film.next) catalog.checkPublicRender(film.next->render, "film.next.render");
}

}  // namespace tavlen::PellamOfficialGenerateTool
