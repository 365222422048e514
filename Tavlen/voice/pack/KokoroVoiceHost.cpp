/*
 * Works out where the voice model is downloaded from: the override when one is set, else the
 * address compiled in, with the model's path appended. The override is a single value for the
 * whole process and has no lock, so it has to be set before other threads ask for the address.
 */
#include "Tavlen/voice/pack/KokoroVoiceHost.h"

#include <cstdlib>
#include <cstring>
#include <system_error>

#ifndef ORVIK_VOICE_MODEL_BASE_URL
#define ORVIK_VOICE_MODEL_BASE_URL ""
#endif

namespace tavlen::KokoroVoiceHost {
namespace {

// The longest certificate path taken from the environment.
constexpr std::size_t kMaxCAPathBytes = 4096;

std::optional<std::string>& overrideHost() {
    static std::optional<std::string> host;
    return host;
}

}  // namespace

std::string_view buildSetting() { return ORVIK_VOICE_MODEL_BASE_URL; }

std::optional<std::string> remoteBase(std::string_view host) {
    while (!host.empty() && host.back() == '/') host.remove_suffix(1);
    // Tested after the trimming, so a text of nothing but slashes gives no address either.
    if (host.empty()) return std::nullopt;
    return std::string(host) + std::string(kModelPath);
}

std::optional<std::string> remoteBase() {
    if (const std::optional<std::string>& host = overrideHost()) return remoteBase(*host);
    return remoteBase(buildSetting());
}

void useOverride(std::string_view host) {
    // An empty or overlong text also drops an override set earlier, and the build setting applies
    // again.
    if (host.empty() || host.size() > kMaxOverrideBytes) overrideHost().reset();
    else overrideHost() = std::string(host);
}

std::optional<std::filesystem::path> testCAFile() {
    const char* value = std::getenv(std::string(kCAFileVariable).c_str());
    if (!value || !*value || std::strlen(value) > kMaxCAPathBytes) return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(value, ec)) return std::nullopt;
    return std::filesystem::path(value);
}

}  // namespace tavlen::KokoroVoiceHost
