/*
 * Turns the voice an AI asked for, or none, into an engine, a pitch and an optional note, working
 * only from what the caller passes in. With a Pellam key a cloud voice is tried first. After that
 * the request is read as a role, then as an on-device voice name, then as the name or identifier
 * of an installed voice. Roles and open requests share a default path that prefers the on-device
 * voice and falls back to the best matching system voice. A request that cannot be met ends in an
 * AIToolError.
 */
#include "Tavlen/ai/voiceover/AIVoiceChoice.h"

#include "Tavlen/ai/router/AIArgumentBounds.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/voiceover/AIVoiceRole.h"
#include "Tavlen/cloud/voice/PellamVoiceNames.h"
#include "platform/text/CaseMapping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace tavlen {

namespace {

using VoiceGender = AISystemVoice::Gender;

std::string sentences(std::string first, const std::string& advice) {
    if (!advice.empty()) first += " " + advice;
    return first;
}

std::optional<std::string> basicQualityNote(const AISystemVoice& voice) {
    if (voice.quality > 1) return std::nullopt;
    return sentences(voice.name + " is a basic-quality voice.",
                     AIVoiceChoice::betterVoiceAdvice(AIVoiceChoice::primaryLanguage(voice.language)));
}

AIToolError noVoiceCalled(const std::string& asked) {
    return AIToolError("There is no voice called " + AIArgumentBounds::quotedArgument(asked) + ". Use a role (" +
                       AIVoiceRole::roleNames() + "), one of Orvik's " +
                       "voices (such as af_heart or zf_xiaoxiao), or the name of a voice installed on this computer.");
}

// Ranks the usable voices of the language, narrows them to the wanted gender and takes the first
// or second. Only a language without a usable voice throws; a missing gender just changes the
// note.
AIVoiceChoice systemDefault(const std::optional<AIVoiceRole>& role, const std::string& language,
                            const std::vector<AISystemVoice>& systemVoices) {
    const std::string preferred = role ? role->locale() : language;
    std::vector<AISystemVoice> candidates;
    for (const AISystemVoice& voice : systemVoices)
        if (voice.isUsable() && AIVoiceChoice::primaryLanguage(voice.language) == language) candidates.push_back(voice);
    if (candidates.empty())
        throw AIToolError(sentences("No " + AIVoiceChoice::languageName(language) + " voice is installed on this computer.",
                                    AIVoiceChoice::betterVoiceAdvice(language)));
    // Quality outweighs locale: for en_male_british an "en-US" voice of quality 2 sorts before an
    // "en-GB" voice of quality 1. The identifier settles what is left, so the result does not hang
    // on the order of the input.
    std::stable_sort(candidates.begin(), candidates.end(), [&](const AISystemVoice& a, const AISystemVoice& b) {
        if (a.quality != b.quality) return a.quality > b.quality;
        const bool aLocal = a.language == preferred, bLocal = b.language == preferred;
        if (aLocal != bLocal) return aLocal;
        return a.identifier < b.identifier;
    });
    const VoiceGender wanted = role ? role->gender : VoiceGender::female;
    std::vector<AISystemVoice> remaining;
    for (const AISystemVoice& voice : candidates)
        if (voice.gender == wanted) remaining.push_back(voice);
    const bool ofGender = !remaining.empty();
    if (!ofGender) remaining = candidates;
    // Lively and British female roles take the first voice, a warm role or no role the second.
    // That keeps zh_female_lively and zh_female_warm apart when two voices qualify; with one voice
    // they share it.
    const bool second = wanted == VoiceGender::female && (!role || role->style == AIVoiceRole::Style::warm) && remaining.size() >= 2;
    const AISystemVoice& chosen = remaining[second ? 1 : 0];
    std::optional<std::string> note;
    if (ofGender)
        note = basicQualityNote(chosen);
    else
        note = sentences(std::string("No ") + (wanted == VoiceGender::male ? "male" : "female") + " " +
                             AIVoiceChoice::languageName(language) + " voice is installed on this computer, so " +
                             chosen.name + " was used.",
                         AIVoiceChoice::betterVoiceAdvice(language));
    return {AIVoiceChoice::System{chosen}, role ? role->pitch : 1.0, note};
}

AIVoiceChoice defaultPath(const std::optional<AIVoiceRole>& role, const std::string& language,
                          const std::optional<std::vector<std::string>>& onDeviceVoices,
                          const std::vector<AISystemVoice>& systemVoices, const std::optional<std::string>& packSize) {
    const bool onDeviceLanguage = AIVoiceRole::onDeviceLanguages().count(language) > 0;
    // The pitch stays 1.0 here even for a lively role; its 1.08 reaches only a system voice,
    // through systemDefault.
    if (onDeviceVoices && onDeviceLanguage) {
        const auto wanted = role ? std::optional<std::string>(role->kokoroVoice) : AIVoiceRole::defaultOnDeviceVoice(language);
        if (wanted && std::find(onDeviceVoices->begin(), onDeviceVoices->end(), *wanted) != onDeviceVoices->end())
            return {AIVoiceChoice::Kokoro{*wanted, language}, 1.0, std::nullopt};
    }
    // The download is suggested only where it would help: the pack is absent and speaks the
    // language. An installed pack that lacks the wanted voice also ends up here, but without that
    // note.
    const bool download = !onDeviceVoices && onDeviceLanguage;
    AIVoiceChoice choice = systemDefault(role, language, systemVoices);
    if (download) choice.note = AIVoiceChoice::joinNotes(AIVoiceChoice::downloadNote(packSize), choice.note);
    return choice;
}

// Expects `name` in lower case and in the shape isOnDeviceVoiceName accepts, since it is compared
// exactly and its first character is read below.
AIVoiceChoice onDeviceVoice(const std::string& name, const std::string& language,
                            const std::optional<std::vector<std::string>>& onDeviceVoices) {
    if (!onDeviceVoices)
        throw AIToolError(AIArgumentBounds::quotedArgument(name) +
                          " is one of Orvik's own voices, which are not downloaded yet. Call add_voiceover with " +
                          "download_voices=true first and tell the user.");
    if (std::find(onDeviceVoices->begin(), onDeviceVoices->end(), name) == onDeviceVoices->end()) {
        std::string names;
        for (const std::string& installed : *onDeviceVoices) names += (names.empty() ? "" : ", ") + installed;
        throw AIToolError("Orvik has no voice called " + AIArgumentBounds::quotedArgument(name) + ". Its voices: " + names + ".");
    }
    // The caller's language wins if the pack speaks it, so zf_xiaoxiao with "en" speaks "en". With
    // "de", which the pack does not speak, the letter z decides and gives "zh".
    std::string speaks = "en";
    if (AIVoiceRole::onDeviceLanguages().count(language))
        speaks = language;
    else if (auto letter = AIVoiceRole::voiceNameLanguages().find(name.front()); letter != AIVoiceRole::voiceNameLanguages().end())
        speaks = letter->second;
    return {AIVoiceChoice::Kokoro{name, speaks}, 1.0, std::nullopt};
}

AIVoiceChoice systemVoice(const std::string& asked, const std::vector<AISystemVoice>& systemVoices) {
    const std::string wanted = platform::text::lowercased(asked);
    // When two usable voices match, the one listed first is taken.
    for (const AISystemVoice& voice : systemVoices) {
        if (!voice.isUsable()) continue;
        if (platform::text::lowercased(voice.name) == wanted || platform::text::lowercased(voice.identifier) == wanted)
            return {AIVoiceChoice::System{voice}, 1.0, basicQualityNote(voice)};
    }
    throw noVoiceCalled(asked);
}

// An empty result sends choose on to the local voices. With no voice asked for there is always a
// result, so a configured key then settles the engine.
std::optional<std::string> pellamVoice(const std::optional<std::string>& voice, const std::string& language) {
    if (voice) {
        if (auto role = AIVoiceRole::named(*voice)) return cloudVoiceID(role->name);
        return builtInVoiceID(*voice);
    }
    if (auto role = AIVoiceRole::warmRole(language)) {
        const auto& table = cloudVoiceByRole();
        if (auto found = table.find(role->name); found != table.end()) return found->second;
    }
    return std::string("Rachel");
}

}  // namespace

std::optional<std::string> AIVoiceChoice::joinNotes(const std::optional<std::string>& first,
                                                    const std::optional<std::string>& second) {
    if (!first) return second;
    if (!second) return first;
    return *first + " " + *second;
}

std::string AIVoiceChoice::downloadNote(const std::optional<std::string>& packSize) {
    std::string text = "Orvik's own voices sound much better than this computer's voices, but they are not downloaded: "
                       "call add_voiceover with download_voices=true to download them";
    if (packSize) text += " (about " + *packSize + ")";
    return text + " and tell the user.";
}

std::string AIVoiceChoice::betterVoiceAdvice(std::string_view language) {
    // eSpeak NG has no better voices to download, so the advice says so rather than send the user looking.
    return "For a better computer voice, the user cannot download a Premium or Enhanced " + languageName(language) +
           " voice: eSpeak NG's voices come in one quality.";
}

// "-en-US" becomes "-en-us", loses its leading dash and is cut to "en". A tag without a dash comes
// back whole, an empty one stays empty.
std::string AIVoiceChoice::primaryLanguage(std::string_view tag) {
    const std::string lowered = platform::text::lowercased(tag);
    std::string_view rest = lowered;
    while (!rest.empty() && rest.front() == '-') rest.remove_prefix(1);
    return std::string(rest.substr(0, rest.find('-')));
}

std::string AIVoiceChoice::languageName(std::string_view code) {
    if (code == "zh") return "Chinese";
    if (code == "en") return "English";
    return std::string(code);
}

// Speed 1.5 lies between 1.43 and 1.59, so the rate is 0.575 + 0.07 / 0.16 * 0.025, about 0.586.
// The points must stay in strictly rising order of speed, because the search stops at the first
// upper end that reaches the speed and divides by the width of that segment.
double AIVoiceChoice::systemRate(double speed) {
    static constexpr std::array<std::pair<double, double>, 16> points{{
        {0.5, 0.0},   {0.59, 0.1},  {0.72, 0.2},  {0.77, 0.25}, {0.83, 0.35},  {0.91, 0.4},  {1.0, 0.5},   {1.04, 0.51},
        {1.08, 0.52}, {1.18, 0.53}, {1.23, 0.54}, {1.29, 0.55}, {1.43, 0.575}, {1.59, 0.6},  {1.83, 0.65}, {2.1, 0.7},
    }};
    // The negated comparison also catches NaN, which gets the normal rate 0.5; speeds of 0.5 and
    // below get 0.
    if (!(speed > points.front().first)) return std::isnan(speed) ? 0.5 : points.front().second;
    if (speed >= points.back().first) return points.back().second;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const auto [s1, r1] = points[i - 1];
        const auto [s2, r2] = points[i];
        if (speed <= s2) return r1 + (speed - s1) / (s2 - s1) * (r2 - r1);
    }
    return points.back().second;
}

AIVoiceChoice AIVoiceChoice::choose(const std::optional<std::string>& voice, const std::string& language,
                                    const std::optional<std::vector<std::string>>& onDeviceVoices,
                                    const std::vector<Voice>& systemVoices, bool hasPellamKey,
                                    const std::optional<std::string>& packSize) {
    if (hasPellamKey)
        if (auto id = pellamVoice(voice, language)) return {Pellam{*id}, 1.0, std::nullopt};
    if (!voice) return defaultPath(std::nullopt, language, onDeviceVoices, systemVoices, packSize);
    const std::string& asked = *voice;
    // Without a key, a cloud voice name leads to a local default voice. If an installed voice has
    // the same name, the request goes on to the steps below instead.
    if (!hasPellamKey && builtInVoiceID(asked)) {
        const std::string folded = platform::text::lowercased(asked);
        const bool systemHasIt = std::any_of(systemVoices.begin(), systemVoices.end(), [&](const Voice& installed) {
            return platform::text::lowercased(installed.name) == folded || installed.identifier == asked;
        });
        if (!systemHasIt) {
            // The inner call has no voice and so returns through defaultPath, which ends the
            // recursion after one level. Its own note, if any, comes before the Pellam one.
            AIVoiceChoice choice = choose(std::nullopt, language, onDeviceVoices, systemVoices, false, packSize);
            choice.note = joinNotes(choice.note, std::string(kCloudNotUsedNote));
            return choice;
        }
    }
    // The role's language replaces the caller's: zh_male speaks Chinese even when `language` is
    // "en".
    if (auto role = AIVoiceRole::named(asked)) return defaultPath(role, role->language, onDeviceVoices, systemVoices, packSize);
    // Only the shape counts here, so a well-formed but unknown name is refused by onDeviceVoice
    // and is not looked up among the system voices.
    if (AIVoiceRole::isOnDeviceVoiceName(asked))
        return onDeviceVoice(platform::text::lowercased(asked), language, onDeviceVoices);
    return systemVoice(asked, systemVoices);
}

}  // namespace tavlen
