#pragma once
// The download host of the voice model: a build setting (empty when this build has none),
// which the settings may replace, below which the model lies at a fixed path.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen::KokoroVoiceHost {

inline constexpr std::string_view kModelPath = "/Models/Kokoro-82M-CoreML/v1/";
// The settings key whose text replaces the build's host (a deployment's own mirror, the tests'
// local server).
inline constexpr std::string_view kOverrideKey = "voiceModelBaseURL";
// Longest host address taken from the settings.
inline constexpr std::size_t kMaxOverrideBytes = 2048;
// Names a certificate file that the pack's client trusts instead of the system's (the tests'
// local HTTPS server); read once, when the shared pack is made.
inline constexpr std::string_view kCAFileVariable = "TAVLEN_TEST_CA_FILE";

// The host address compiled in (the CMake setting ORVIK_VOICE_MODEL_BASE_URL); empty when unset.
std::string_view buildSetting();
// `host` (without its trailing "/") + kModelPath; nothing when `host` is empty.
std::optional<std::string> remoteBase(std::string_view host);
// The override when one is set, else the build setting, as remoteBase(host).
std::optional<std::string> remoteBase();

// Replaces the build's host for the rest of the run (main thread, at start-up). An empty text
// or one longer than kMaxOverrideBytes sets none; a host of another scheme is kept, so that the
// install refuses it in words instead of quietly using the build's.
void useOverride(std::string_view host);

// The certificate file of kCAFileVariable when it names a regular file; nothing otherwise.
std::optional<std::filesystem::path> testCAFile();

}  // namespace tavlen::KokoroVoiceHost
