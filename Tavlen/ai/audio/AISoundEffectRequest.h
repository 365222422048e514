#pragma once
// A sound effect asked for by an add_clips entry: what to synthesize, where its hit goes on the
// timeline and at what gain. Main thread only.
#include "Tavlen/tools/soundeffects/SoundEffectParameters.h"
#include "mcp-kit/JSONValue.h"

#include <cstddef>
#include <optional>

namespace tavlen {

struct AISoundEffectRequest {
    SoundEffectParameters parameters;
    std::optional<double> hitAt;  // timeline second of the hit: the entry's own "hit_at"
    double volumeDB = -8;

    bool operator==(const AISoundEffectRequest&) const = default;

    // The entry's "sound_effect", read and checked; nothing when the entry asks for none.
    // Throws AIToolError naming the entry "clips[index]".
    static std::optional<AISoundEffectRequest> parse(const mcpkit::JSONValue& entry, std::size_t index);
};

// Where a clip starts so that the moment `hitInFile` seconds into its file plays at timeline
// second `hitAt`; a hit that would fall before 0 cuts the file's beginning instead.
struct AIHitPlacement {
    double start = 0;
    double sourceIn = 0;
    bool operator==(const AIHitPlacement&) const = default;
};
AIHitPlacement placeHit(double hitAt, double hitInFile);

}  // namespace tavlen
