/*
 * Collects the image paths named by the source anchors of a production's shots, either from a plan
 * in JSON or from stored shots. Each candidate goes through the path rule of SourceFrameReader,
 * and one that is refused is left out. Returning a set means that a file named by several anchors
 * appears once.
 */
#include "Tavlen/ai/film/AIFilmEvidenceFiles.h"

#include "Tavlen/ai/film/AIFilmPlanJSON.h"
#include "Tavlen/ai/film/AIFilmProductionGraph.h"
#include "Tavlen/ai/film/AIFilmSourceAnchors.h"
#include "Tavlen/media/frames/SourceFrameEvidence.h"

namespace tavlen::AIFilmProductionCapture {

using mcpkit::JSONValue;

namespace {

const std::string evidenceFilesImageField = "source_frame.image.file";

// The value as a standardized absolute path, or nothing when the path rule refuses it.
std::optional<std::filesystem::path> evidenceFilesAccepted(const JSONValue& value) {
    try {
        return SourceFrameReader::standardizedPath(value, evidenceFilesImageField);
    } catch (const PellamFilmError&) {
        // A refusal concerns this one value, so the search goes on with the other anchors.
        return std::nullopt;
    }
}

}  // namespace

std::set<std::filesystem::path> sourceFiles(const JSONValue& production) {
    std::set<std::filesystem::path> files;
    const JSONValue* shots = production["shots"];
    const JSONValue::Array* shotList = shots ? shots->arrayValue() : nullptr;
    // Each level of the plan is checked for null before the next is read, so a plan without a shot
    // list yields an empty set.
    if (!shotList) return files;
    for (const JSONValue& shot : *shotList) {
        const JSONValue* anchors = shot["anchors"];
        const JSONValue::Array* anchorList = anchors ? anchors->arrayValue() : nullptr;
        if (!anchorList) continue;
        for (const JSONValue& anchor : *anchorList) {
            const JSONValue* frame = anchor["source_frame"];
            const JSONValue* image = frame ? (*frame)["image"] : nullptr;
            const JSONValue* file = image ? (*image)["file"] : nullptr;
            if (!file) continue;
            if (auto path = evidenceFilesAccepted(*file)) files.insert(std::move(*path));
        }
    }
    return files;
}

std::set<std::filesystem::path> sourceFiles(const std::vector<FilmProductionState::Shot>& shots) {
    std::set<std::filesystem::path> files;
    if (shots.size() > AIFilmProductionGraph::maximumShots) return files;
    // This pass runs before decoding starts, so an oversized plan gives an empty set and not the
    // files found up to the excess.
    for (const auto& shot : shots)
        if (shot.anchors.size() > AIFilmProductionGraph::maximumAnchorsPerShot) return files;
    for (const auto& shot : shots) {
        for (const auto& anchor : shot.anchors) {
            // The size is tested first so that oversized evidence is never parsed.
            if (anchor.sourceFrame.size() > maximumSourceFrameBytes) continue;
            std::optional<std::string> file;
            try {
                file = SourceFrameReader::permissionImageFile(JSONValue::decode(anchor.sourceFrame));
            } catch (const mcpkit::JSONError&) {
                continue;
            }
            if (!file) continue;
            if (auto path = evidenceFilesAccepted(JSONValue(*file))) files.insert(std::move(*path));
        }
    }
    return files;
}

}  // namespace tavlen::AIFilmProductionCapture
