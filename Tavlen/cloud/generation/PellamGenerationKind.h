#pragma once
// The six kinds of media a cloud generation makes, under the wire names that tool arguments,
// the catalogue and job requests carry.
#include <optional>
#include <string_view>

namespace tavlen {

enum class PellamGenerationKind { image, imageToVideo, textToVideo, music, soundEffect, lipsync };

namespace PellamGenerationKinds {
inline constexpr PellamGenerationKind all[] = {PellamGenerationKind::image,       PellamGenerationKind::imageToVideo,
                                               PellamGenerationKind::textToVideo, PellamGenerationKind::music,
                                               PellamGenerationKind::soundEffect, PellamGenerationKind::lipsync};
std::string_view wireName(PellamGenerationKind kind);
// Exactly the six wire names, letter case included; anything else is no kind.
std::optional<PellamGenerationKind> fromWire(std::string_view text);
// Lip sync is video; music and sound effects are audio; an image is neither.
bool isVideo(PellamGenerationKind kind);
bool isAudio(PellamGenerationKind kind);
// How long a job of the kind usually takes, in seconds, when the service's price names no time.
double defaultTypicalSeconds(PellamGenerationKind kind);
}  // namespace PellamGenerationKinds

}  // namespace tavlen
