#pragma once
// One voice of the system's speech synthesizer as the voice choice sees it: the installed
// voices are listed in the synthesizer's own order and handed in as plain records.
#include <string>

namespace tavlen {

struct AISystemVoice {
    enum class Gender { female, male, unspecified };

    std::string identifier;  // the synthesizer's own id of the voice
    std::string name;        // its display name
    std::string language;    // its language tag as the synthesizer gives it, such as "en-US"
    Gender gender = Gender::unspecified;
    int quality = 1;         // 3 premium, 2 enhanced, 1 every other quality
    bool isNovelty = false;  // a joke or effect voice, never chosen

    // Only usable voices are chosen, by name or by default.
    bool isUsable() const { return !isNovelty; }

    bool operator==(const AISystemVoice&) const = default;
};

}  // namespace tavlen
