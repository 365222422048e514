#pragma once
// The plan of one official film shot, resolved once per call: the generation as built for the
// chosen model, the inspected original images, the scope and key, where the result goes, and
// what goes beyond the draft policy. The official job request is built from it.
#include "Tavlen/cloud/catalog/PellamCatalog.h"
#include "Tavlen/cloud/catalog/PellamModel.h"
#include "Tavlen/cloud/film/PellamFilm.h"
#include "Tavlen/cloud/film/PellamOfficialPrepared.h"
#include "Tavlen/cloud/generation/PellamGeneration.h"
#include "Tavlen/cloud/generation/PellamReferencePlan.h"
#include "mcp-kit/JSONValue.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

struct AIToolArguments;
struct PellamJobRequest;

namespace PellamOfficialGenerateTool {

struct Plan {
    PellamGeneration generation;
    PellamModel model;
    PellamReferencePlan references;  // the inspected original images, in pick order; no web page
    mcpkit::JSONValue sources;       // sourcesJSON of the references at planning time
    PellamCatalog catalog;           // as loaded for this call
    PellamOfficialPrepared::Scope scope;
    std::string key;  // the API key
    std::filesystem::path folder;  // output folder for the project's generated media
    std::string stem;              // file-name stem of the result
    std::string argumentsDigest;
    std::vector<std::string> deviations;  // beyond the low-cost draft policy, in the order found
};

// The official job request of the plan: its kind, model, prompt (none when empty), params and
// the film, the prepared references' inputs bound through "prepared_references", no recipe,
// review or ceiling, and a new lower-case UUID as its key. Checks the official fields without a
// recipe and the neighbours' renders. Throws AIToolError for a missing, unknown, expired or
// mismatched token (or one sent without images), and the PellamFilmError of the checks.
PellamJobRequest makeRequest(const Plan& plan, const AIToolArguments& arguments, const PellamFilm& film);
// The same against a given store of prepared work at `now`.
PellamJobRequest makeRequest(const Plan& plan, const AIToolArguments& arguments, const PellamFilm& film,
                             const PellamOfficialPrepared& prepared, PellamOfficialPrepared::Clock::time_point now);

// The file-name stem of the result: the readable stem of the name, else of the prompt, made a
// clean file stem with the fallback "image" for an image and "video" otherwise.
std::string shotStem(const std::optional<std::string>& name, const std::string& prompt, PellamGenerationKind kind);

// The previous and then the next neighbour's render against the catalogue, under
// "film.previous.render" / "film.next.render"; the first failure's PellamFilmError ends it.
void checkNeighbourRenders(const PellamFilm& film, const PellamCatalog& catalog);

}  // namespace PellamOfficialGenerateTool
}  // namespace tavlen
