#pragma once
// The generate tool's generation settings read from a call's arguments into the ask that the
// model choice, the catalogue checks and the parameter mapping take.
#include "Tavlen/cloud/generation/PellamGeneration.h"

namespace tavlen {

struct AIToolArguments;

struct PellamGenerationArguments {
    // Reads duration ("auto" or null: the service chooses), resolution, aspect_ratio,
    // instrumental, lyrics, generate_audio, operation, the Boolean controls, title, start_time,
    // end_time and seed, in that order, then refuses auto_fallback=true. The first wrong value
    // throws its AIToolError (empty details); nothing is kept from a failed reading.
    static PellamGeneration::Ask readArguments(const AIToolArguments& arguments);
};

}  // namespace tavlen
