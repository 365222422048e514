#pragma once
// The eight speaking parts an AI may ask for instead of a concrete voice, and the fixed facts
// about the on-device voice names that the voice choice needs.
#include "Tavlen/ai/voiceover/AISystemVoice.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

struct AIVoiceRole {
    enum class Style { lively, warm, plain, british };
    static std::string_view rawValue(Style style);
    static std::optional<Style> styleFromRaw(std::string_view raw);

    std::string name;      // as the AI writes it, lower case
    std::string language;  // primary language code ("zh", "en")
    AISystemVoice::Gender gender = AISystemVoice::Gender::female;
    Style style = Style::plain;
    std::string kokoroVoice;  // the on-device voice that speaks the role
    double pitch = 1.0;       // used when a system voice speaks the role

    bool operator==(const AIVoiceRole&) const = default;

    // "en-GB" for the British English roles, "en-US" for the other English ones, "zh-CN" for
    // Chinese, else the language itself.
    std::string locale() const;

    // Every role, in the order of every list of roles.
    static const std::vector<AIVoiceRole>& all();
    // The role whose name equals the text lower-cased (no trimming).
    static std::optional<AIVoiceRole> named(std::string_view text);
    // The warm role of a language code, compared exactly.
    static std::optional<AIVoiceRole> warmRole(std::string_view language);
    static std::optional<std::string> defaultOnDeviceVoice(std::string_view language);
    // The role names in table order joined by ", ".
    static const std::string& roleNames();
    // The shape of an on-device voice name: language letter, gender letter, "_", letters.
    static bool isOnDeviceVoiceName(std::string_view text);

    static const std::set<std::string, std::less<>>& onDeviceLanguages();
    static const std::map<char, std::string>& voiceNameLanguages();
};

}  // namespace tavlen
