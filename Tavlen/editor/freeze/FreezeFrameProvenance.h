#pragma once
// The provenance record of one freeze frame: which source file and clip the frame came from,
// the used part of the source, the media time asked for and the one delivered, the tolerance
// of the read, whether the source file stayed the same, and the PNG that holds the frame.
// Its JSON layout is fixed and every key is always written, because AI clients hand the
// record back later as evidence of that frame; reading it back is strict.
#include "Tavlen/media/frames/SourceFrameReader.h"
#include "platform/system/Uuid.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace tavlen {

// Reading a record failed; the message starts with the key path ("image.file_identity.inode").
class FreezeProvenanceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A media time with its parts as the reader used or reported them.
struct ProvenanceTime {
    std::int64_t value = 0;
    std::int32_t timescale = 0;
    std::int64_t epoch = 0;
    std::uint32_t flags = 0;
    std::optional<double> seconds;  // none when not finite (an invalid time)
    friend bool operator==(const ProvenanceTime&, const ProvenanceTime&) = default;

    static ProvenanceTime of(const SampleTime& time);
};

struct FreezeFrameProvenance {
    static constexpr int kVersion = 1;

    platform::Uuid sourceClipID;
    std::string sourceFile;
    std::optional<SourceFrameReader::FileIdentity> sourceFileIdentity;
    bool sourceFileUnchanged = false;
    // The clip's source window when the freeze was asked for; none where not finite.
    std::optional<double> windowStart, windowDuration, windowEnd;
    ProvenanceTime requestedSourceTime;
    ProvenanceTime actualSourceTime;
    std::optional<double> driftSourceSeconds;
    bool usedToleranceFallback = false;
    ProvenanceTime usedTolerance;
    bool requestedInUsedWindow = false;
    bool actualInUsedWindow = false;
    std::string imageFile;
    std::optional<SourceFrameReader::FileIdentity> imageIdentity;

    friend bool operator==(const FreezeFrameProvenance&, const FreezeFrameProvenance&) = default;

    // The record of one read. Identities may be missing; nothing here fails.
    static FreezeFrameProvenance make(const platform::Uuid& clipID, const std::filesystem::path& sourceFile,
                                      double sourceStart, double sourceDuration, const NativeSourceFrameSample& sample,
                                      const std::optional<SourceFrameReader::FileIdentity>& before,
                                      const std::optional<SourceFrameReader::FileIdentity>& after,
                                      const std::filesystem::path& still,
                                      const std::optional<SourceFrameReader::FileIdentity>& stillIdentity);

    // All 15 keys; a number that is not finite is written as null.
    mcpkit::JSONValue toJSON() const;
    // Every key must be there with its type and fixed values, and no other key; throws
    // FreezeProvenanceError naming the key.
    static FreezeFrameProvenance fromJSON(const mcpkit::JSONValue& record);
};

}  // namespace tavlen
