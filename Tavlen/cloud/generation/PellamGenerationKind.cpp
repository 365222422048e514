/*
 * Translates media kinds to and from their wire names, groups them into video and audio, and
 * supplies a fallback job time. Reading a name goes through the same table that writes it, so the
 * two directions cannot drift apart.
 */
#include "Tavlen/cloud/generation/PellamGenerationKind.h"

namespace tavlen::PellamGenerationKinds {

std::string_view wireName(PellamGenerationKind kind) {
    switch (kind) {
    case PellamGenerationKind::image: return "image";
    case PellamGenerationKind::imageToVideo: return "image_to_video";
    case PellamGenerationKind::textToVideo: return "text_to_video";
    case PellamGenerationKind::music: return "music";
    case PellamGenerationKind::soundEffect: return "sound_effect";
    case PellamGenerationKind::lipsync: return "lipsync";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "image";
}

std::optional<PellamGenerationKind> fromWire(std::string_view text) {
    // A new kind must also be added to this list, or its wire name is never recognised.
    for (PellamGenerationKind kind : all)
        if (wireName(kind) == text) return kind;
    return std::nullopt;
}

bool isVideo(PellamGenerationKind kind) {
    return kind == PellamGenerationKind::imageToVideo || kind == PellamGenerationKind::textToVideo ||
           kind == PellamGenerationKind::lipsync;
}

bool isAudio(PellamGenerationKind kind) {
    return kind == PellamGenerationKind::music || kind == PellamGenerationKind::soundEffect;
}

double defaultTypicalSeconds(PellamGenerationKind kind) {
    switch (kind) {
    case PellamGenerationKind::image: return 15;
    case PellamGenerationKind::music: return 60;
    case PellamGenerationKind::soundEffect: return 10;
    case PellamGenerationKind::imageToVideo:
    case PellamGenerationKind::textToVideo:
    case PellamGenerationKind::lipsync: return 180;
    }
    return 180;
}

}  // namespace tavlen::PellamGenerationKinds
