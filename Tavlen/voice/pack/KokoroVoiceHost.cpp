#include "Tavlen/voice/pack/KokoroVoiceHost.h"

#ifndef ORVIK_VOICE_MODEL_BASE_URL
#define ORVIK_VOICE_MODEL_BASE_URL ""
#endif

namespace tavlen::KokoroVoiceHost {

std::string_view buildSetting() { return ORVIK_VOICE_MODEL_BASE_URL; }

std::optional<std::string> remoteBase(std::string_view host) {
    while (!host.empty() && host.back() == '/') host.remove_suffix(1);
    if (host.empty()) return std::nullopt;
    return std::string(host) + std::string(kModelPath);
}

std::optional<std::string> remoteBase() { return remoteBase(buildSetting()); }

}  // namespace tavlen::KokoroVoiceHost
