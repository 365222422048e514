/*
 * Pairs each source anchor with the one prepared reference of its role and returns that
 * reference's file with the anchor's asset URL. The anchor's saved evidence text is parsed and
 * validated first, and the image identity it names must equal the prepared file. A single anchor
 * without such a match fails the whole list.
 */
#include "Tavlen/ai/film/AIFilmPreparedAnchors.h"

#include "Tavlen/ai/film/AIFilmSourceAnchors.h"
#include "Tavlen/media/frames/SourceFrameEvidence.h"
#include "platform/text/Elided.h"

#include <string>

namespace tavlen::AIFilmProductionEvidence {

using mcpkit::JSONValue;

namespace {

constexpr const char* kPreparedField = "production.anchors";

// These names are compared as text with the "role" of the prepared sources, so both sides must use
// the same spelling.
std::string preparedRoleName(FilmProductionState::Role role) {
    return role == FilmProductionState::Role::first ? "first_frame" : "last_frame";
}

// The anchor's stored evidence text read back; a text that is too long or not JSON is refused
// here, before the evidence rules see it.
JSONValue preparedEvidenceJSON(const FilmProductionState::SourceAnchor& anchor) {
    const std::string field = "source_frame";
    // The size is tested before parsing, which bounds the work spent on a stored text; a text of
    // exactly the maximum length is still read.
    if (anchor.sourceFrame.size() > AIFilmProductionCapture::maximumSourceFrameBytes)
        throw PellamFilmError(field, "The saved source-frame evidence is longer than " +
                                         std::to_string(AIFilmProductionCapture::maximumSourceFrameBytes) +
                                         " bytes; extract and prepare a fresh anchor.");
    try {
        return JSONValue::decode(anchor.sourceFrame);
    } catch (const mcpkit::JSONError& error) {
        throw PellamFilmError(field, "The saved source-frame evidence is not readable JSON (" +
                                         platform::text::middleElided(error.what(), 200) +
                                         "); extract and prepare a fresh anchor.");
    }
}

}  // namespace

JSONValue preparedAnchorReference(const FilmProductionState::SourceAnchor& anchor, const JSONValue::Array& sources) {
    const std::string role = preparedRoleName(anchor.role);
    // Holds pointers into `sources`, so the list must not change while they are used.
    std::vector<const JSONValue*> kept;
    for (const JSONValue& source : sources) {
        const std::string* sourceRole = source.stringMember("role");
        if (sourceRole && *sourceRole == role) kept.push_back(&source);
    }
    // Validated before the matches are counted, so an anchor with bad evidence is refused for that
    // reason even when no source has its role.
    const auto evidence = SourceFrameReader::validateEvidence(preparedEvidenceJSON(anchor), "source_frame");
    // Two sources of one role are refused just like none, since neither could be called the
    // reference of that role.
    if (kept.size() == 1) {
        const JSONValue& source = *kept.front();
        const std::string* type = source.stringMember("type");
        const JSONValue* file = source["file"];
        // The whole file value is compared, not just a path, so a difference in any part of the
        // identity refuses the anchor.
        if (type && *type == "image" && file && *file == evidence.imageIdentity)
            return JSONValue::object({{"role", role}, {"file", *file}, {"asset_url", anchor.assetURL}});
    }
    throw PellamFilmError(kPreparedField, "The native anchor PNG must be the exact current " + role +
                                              " reference file prepared for this generation.");
}

JSONValue preparedAnchorReferences(const std::vector<FilmProductionState::SourceAnchor>& anchors,
                                   const JSONValue& sources) {
    const JSONValue::Array* list = sources.arrayValue();
    if (!list) throw PellamFilmError(kPreparedField, "Actual prepared reference sources are required.");
    JSONValue::Array results;
    results.reserve(anchors.size());
    for (const auto& anchor : anchors) results.push_back(preparedAnchorReference(anchor, *list));
    return JSONValue(std::move(results));
}

}  // namespace tavlen::AIFilmProductionEvidence
