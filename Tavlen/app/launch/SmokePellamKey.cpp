#include "Tavlen/app/launch/SmokePellamKey.h"

#include "Tavlen/cloud/api/PellamAPI.h"

#include <cstdlib>

namespace tavlen::SmokePellamKey {

namespace {

constexpr const char* kBaseVariable = "TAVLEN_PELLAM_API_BASE";
// Far above any key of the service; a longer value is no key.
constexpr std::size_t kMostKeyBytes = 4096;

std::optional<std::string>& held() {
    static std::optional<std::string> key;
    return key;
}

}  // namespace

bool isSmokeBuild() {
#if defined(ORVIK_SMOKE_BUILD) && ORVIK_SMOKE_BUILD
    return true;
#else
    return false;
#endif
}

std::optional<std::string> accepted(const std::map<std::string, std::string>& environment, bool smokeBuild) {
    if (!smokeBuild) return std::nullopt;
    const auto key = environment.find(kVariable);
    if (key == environment.end() || key->second.size() > kMostKeyBytes) return std::nullopt;
    const auto base = environment.find(kBaseVariable);
    if (base == environment.end()) return std::nullopt;
    // The client takes the override only when it is https on a loopback host; otherwise it
    // talks to the real service, which a smoke run's key must never reach.
    if (PellamAPI::baseURL({{kBaseVariable, base->second}}) == PellamAPI::baseURL({})) return std::nullopt;
    return key->second;
}

void withholdFromChildren() {
    if (const char* value = std::getenv(kVariable)) {
        if (isSmokeBuild()) held() = std::string(value);
        ::unsetenv(kVariable);
    }
}

std::optional<std::string> take() {
    std::optional<std::string> key = std::move(held());
    held().reset();
    if (!key) return std::nullopt;
    std::map<std::string, std::string> environment{{kVariable, *key}};
    if (const char* base = std::getenv(kBaseVariable)) environment.emplace(kBaseVariable, base);
    return accepted(environment, isSmokeBuild());
}

}  // namespace tavlen::SmokePellamKey
