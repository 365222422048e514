#pragma once
// The description of the voice model: sample rate, input length, style width and languages.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tavlen {

struct KokoroConfig {
    int sampleRate = 24000;
    int maxPhonemeLength = 128;
    int styleDim = 256;
    std::vector<std::string> languages{"en", "fr", "es", "ja", "zh", "hi", "pt", "it"};

    static const KokoroConfig& defaultConfig();
    bool operator==(const KokoroConfig&) const = default;

    // All four keys are written; all four are required when reading (other keys are ignored).
    // fromJson throws nlohmann::json's type and out-of-range errors, naming the key.
    nlohmann::json toJson() const;
    static KokoroConfig fromJson(const nlohmann::json& json);
};

}  // namespace tavlen
