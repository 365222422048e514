/*
 * Converts the voice model's settings to and from JSON, with small helpers that reject a missing
 * key, a wrong type or a number outside the int range.
 */
#include "TavlenKokoro/KokoroConfig.h"

#include <nlohmann/json.hpp>

namespace tavlen {

// One shared instance holding the header's default values, made on first use and alive until the
// program ends.
const KokoroConfig& KokoroConfig::defaultConfig() {
    static const KokoroConfig config;
    return config;
}

nlohmann::json KokoroConfig::toJson() const {
    return nlohmann::json{{"sampleRate", sampleRate},
                          {"maxPhonemeLength", maxPhonemeLength},
                          {"styleDim", styleDim},
                          {"languages", languages}};
}

namespace {

// Finds a required key. The reference points into `json`, so it is valid only while that value
// lives unchanged.
const nlohmann::json& member(const nlohmann::json& json, const char* key) {
    if (!json.is_object())
        throw nlohmann::json::type_error::create(302, "KokoroConfig must be an object", &json);
    const auto found = json.find(key);
    if (found == json.end())
        throw nlohmann::json::out_of_range::create(403, std::string("key '") + key + "' not found", &json);
    return *found;
}

int integer(const nlohmann::json& json, const char* key) {
    const nlohmann::json& value = member(json, key);
    // A float is refused even when whole, so 24000.0 fails where 24000 passes.
    if (!value.is_number_integer())
        throw nlohmann::json::type_error::create(302, std::string(key) + ": expected an integer", &value);
    // Out-of-range values fail rather than wrap.
    if (value.is_number_unsigned() ? value.get<unsigned long long>() > 0x7FFFFFFFull
                                   : value.get<long long>() < -0x80000000ll || value.get<long long>() > 0x7FFFFFFFll)
        throw nlohmann::json::out_of_range::create(406, std::string(key) + ": out of range", &value);
    return value.get<int>();
}

}  // namespace

// Fills a local object, so a throw hands no half-read settings to the caller. The integers are
// only range-checked; zero and negative values pass.
KokoroConfig KokoroConfig::fromJson(const nlohmann::json& json) {
    KokoroConfig config;
    config.sampleRate = integer(json, "sampleRate");
    config.maxPhonemeLength = integer(json, "maxPhonemeLength");
    config.styleDim = integer(json, "styleDim");
    const nlohmann::json& languages = member(json, "languages");
    if (!languages.is_array())
        throw nlohmann::json::type_error::create(302, "languages: expected an array of strings", &languages);
    // The new object already holds the default languages, and the file's list must replace them
    // rather than follow them. An empty list is accepted.
    config.languages.clear();
    for (const nlohmann::json& language : languages) {
        if (!language.is_string())
            throw nlohmann::json::type_error::create(302, "languages: expected an array of strings", &language);
        config.languages.push_back(language.get<std::string>());
    }
    return config;
}

}  // namespace tavlen
