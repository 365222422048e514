#pragma once
// Which engine speaks a voice-over (the on-device voice, a system voice or a cloud voice), at
// what pitch, with an optional note for the AI; and the two small rules other parts share: the
// primary language of a tag and the system synthesizer's rate for a speed. Pure: any thread.
#include "Tavlen/ai/voiceover/AISystemVoice.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavlen {

struct AIVoiceRole;

struct AIVoiceChoice {
    using Voice = AISystemVoice;

    struct Kokoro {
        std::string voice;     // such as "af_heart"
        std::string language;  // the code it is to speak
        bool operator==(const Kokoro&) const = default;
    };
    struct System {
        Voice voice;
        bool operator==(const System&) const = default;
    };
    struct Pellam {
        std::string voice;  // a cloud voice id, such as "Rachel"
        bool operator==(const Pellam&) const = default;
    };
    using Engine = std::variant<Kokoro, System, Pellam>;

    Engine engine;
    double pitch = 1.0;  // only a role spoken by a system voice carries another value
    std::optional<std::string> note;

    bool operator==(const AIVoiceChoice&) const = default;

    // `onDeviceVoices` is given only while the on-device model is installed; `packSize` is the
    // size of its download as the notes name it, when known. Throws AIToolError.
    static AIVoiceChoice choose(const std::optional<std::string>& voice, const std::string& language,
                                const std::optional<std::vector<std::string>>& onDeviceVoices,
                                const std::vector<Voice>& systemVoices, bool hasPellamKey,
                                const std::optional<std::string>& packSize = std::nullopt);

    // Lower-cased, up to the first "-" (empty pieces dropped): "zh-Hans-CN" gives "zh".
    static std::string primaryLanguage(std::string_view tag);
    // The utterance rate (0 to 1, 0.5 normal) of a speed multiplier, piecewise linear.
    static double systemRate(double speed);
    // "Chinese" for zh, "English" for en, any other code unchanged.
    static std::string languageName(std::string_view code);
    // How the user gets a better system voice for a language: the sentence that ends the notes on one.
    static std::string betterVoiceAdvice(std::string_view language);
    // The note that Orvik's own voices are not downloaded yet.
    static std::string downloadNote(const std::optional<std::string>& packSize);
    // The note that a cloud voice was asked for and a local one speaks.
    static constexpr std::string_view kCloudNotUsedNote = "The Pellam voice was not used because no Pellam key is configured.";
    // Several notes are joined with one space; an absent one leaves the other.
    static std::optional<std::string> joinNotes(const std::optional<std::string>& first,
                                                const std::optional<std::string>& second);
};

}  // namespace tavlen
