/*
 * Builds the ordered snapshot of reference files that is compared when uploads are bound and again
 * before payment; a file edited between the two makes the snapshots differ, which stops the
 * submission.
 */
#include "Tavlen/ai/cloud/film/PellamOfficialSources.h"

#include "Tavlen/cloud/generation/PellamReferencePlan.h"
#include "Tavlen/cloud/jobs/PellamFileIdentity.h"

namespace tavlen::PellamOfficialGenerateTool {

using mcpkit::JSONValue;

JSONValue sourcesJSON(const std::vector<PellamReference>& references) {
    JSONValue::Array sources;
    sources.reserve(references.size());
    for (const PellamReference& reference : references)
        sources.push_back(JSONValue::object(
            {{"role", reference.role}, {"type", reference.type}, {"file", fileIdentityJSON(reference.file)}}));
    return JSONValue(std::move(sources));
}

}  // namespace tavlen::PellamOfficialGenerateTool
