#pragma once
// The download host of the voice model: a build setting (empty when this build has none),
// below which the model lies at a fixed path.
#include <optional>
#include <string>
#include <string_view>

namespace tavlen::KokoroVoiceHost {

inline constexpr std::string_view kModelPath = "/Models/Kokoro-82M-CoreML/v1/";

// The host address compiled in (the CMake setting ORVIK_VOICE_MODEL_BASE_URL); empty when unset.
std::string_view buildSetting();
// `host` (without its trailing "/") + kModelPath; nothing when `host` is empty.
std::optional<std::string> remoteBase(std::string_view host);
// remoteBase(buildSetting()).
std::optional<std::string> remoteBase();

}  // namespace tavlen::KokoroVoiceHost
