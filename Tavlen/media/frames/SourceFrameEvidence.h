#pragma once
// Source-frame evidence that comes back from outside (an AI's film plan hands back the record
// a freeze frame wrote): strict validation into a record, refusing with the exact field path,
// the check that the source and the PNG are still the files that were read, and the lenient
// view that only finds the PNG.
#include "Tavlen/media/frames/PellamFilmError.h"
#include "Tavlen/media/frames/SourceFrameReader.h"
#include "platform/system/Uuid.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tavlen::SourceFrameReader {

struct Evidence {
    mcpkit::JSONValue json;  // as received
    platform::Uuid sourceClipID;
    std::filesystem::path sourceFile;
    mcpkit::JSONValue sourceIdentity;
    double sourceStart = 0, sourceDuration = 0;
    SampleTime requested;  // time scale 600
    SampleTime actual;
    double drift = 0;
    bool usedFallback = false;
    SampleTime tolerance;
    std::filesystem::path imageFile;
    mcpkit::JSONValue imageIdentity;
};

// The identity object of a non-empty regular file, or nothing.
std::optional<mcpkit::JSONValue> fileIdentityJSON(const std::filesystem::path& path);
// An absolute, standardized local path exactly as written; throws PellamFilmError under `field`.
std::filesystem::path standardizedPath(const mcpkit::JSONValue& value, const std::string& field);
// A numeric non-negative media time with exact decimal parts whose seconds agree.
SampleTime validateTime(const mcpkit::JSONValue& value, const std::string& field);
// A complete file identity naming exactly `path`; returned as given.
const mcpkit::JSONValue& validateIdentity(const mcpkit::JSONValue& value, const std::filesystem::path& path,
                                          const std::string& field);
// The whole evidence object, checked in order; the first fault is thrown.
Evidence validateEvidence(const mcpkit::JSONValue& evidence, const std::string& field);
// Both files still have the identities the evidence states.
void requireUnchanged(const Evidence& evidence, const std::string& field);

// The PNG's path of stored evidence, reading nothing else; none when "image" → "file" is not
// a text.
std::optional<std::string> permissionImageFile(const mcpkit::JSONValue& evidence);

}  // namespace tavlen::SourceFrameReader
