#include "platform/speech/EspeakSpeech.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/text/Elided.h"

namespace platform::speech {

namespace {

// The samples and phoneme events of the synthesis in progress; eSpeak hands it back to the
// callback as the events' user data.
struct Collector {
    SpokenAudio* audio = nullptr;
    int rate = 0;
};

int collect(short* wav, int count, espeak_EVENT* events) {
    for (espeak_EVENT* event = events; event && event->type != espeakEVENT_LIST_TERMINATED; ++event) {
        auto* collector = static_cast<Collector*>(event->user_data);
        if (!collector || !collector->audio) continue;
        if (event->type == espeakEVENT_PHONEME) {
            const std::size_t length = strnlen(event->id.string, sizeof event->id.string);
            const std::int64_t sample =
                static_cast<std::int64_t>(event->audio_position) * collector->rate / 1000;
            collector->audio->phonemes.push_back({std::string(event->id.string, length), sample});
        }
    }
    // Every block carries at least the list's end, whose user data is that of the call.
    if (wav && count > 0 && events) {
        auto* collector = static_cast<Collector*>(events->user_data);
        if (collector && collector->audio) {
            auto& samples = collector->audio->samples;
            samples.reserve(samples.size() + static_cast<std::size_t>(count));
            for (int k = 0; k < count; ++k) samples.push_back(static_cast<float>(wav[k]) / 32768.0f);
        }
    }
    return 0;  // go on
}

bool plainName(std::string_view name) {
    if (name.empty() || name.size() > 40) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

bool knownVariant(std::string_view variant) {
    if (variant.empty()) return true;
    if (variant.size() != 2) return false;
    if (variant[0] == 'm') return variant[1] >= '1' && variant[1] <= '7';
    if (variant[0] == 'f') return variant[1] >= '1' && variant[1] <= '5';
    return false;
}

std::string quoted(std::string_view text) { return "\u201c" + platform::text::middleElided(text, 60) + "\u201d"; }

// The identifier of the first voice that lists `language` among its languages, or "".
std::string voiceForLanguage(const std::string& language) {
    const espeak_VOICE** voices = espeak_ListVoices(nullptr);
    for (std::size_t k = 0; voices && voices[k]; ++k) {
        const char* languages = voices[k]->languages;
        if (!languages || !voices[k]->identifier) continue;
        // A priority byte, then the language's name, for every language; an empty name ends them.
        for (const char* at = languages; at[0] != 0 && at[1] != 0;) {
            const char* name = at + 1;
            if (language == name) return voices[k]->identifier;
            at = name + std::strlen(name) + 1;
        }
    }
    return {};
}

}  // namespace

EspeakSpeech& EspeakSpeech::shared() {
    static EspeakSpeech speech;  // initialised once, thread-safe
    return speech;
}

EspeakSpeech::EspeakSpeech() {
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                                       espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) throw SpeechError("eSpeak NG could not load its voice data (package espeak-ng-data).");
    rate_ = rate;
    espeak_SetSynthCallback(collect);
}

void EspeakSpeech::selectVoiceLocked(const std::string& voiceName, const std::string& variant) {
    if (!plainName(voiceName)) throw SpeechError("eSpeak NG has no voice called " + quoted(voiceName) + ".");
    if (!knownVariant(variant))
        throw SpeechError("eSpeak NG has no voice variant called " + quoted(variant) + ".");
    const std::string suffix = variant.empty() ? std::string() : "+" + variant;
    const std::string wanted = voiceName + suffix;
    if (wanted == selected_) return;
    selected_.clear();
    auto known = languageVoices_.find(voiceName);
    if (known == languageVoices_.end()) {
        if (espeak_SetVoiceByName(wanted.c_str()) == EE_OK) {
            languageVoices_.emplace(voiceName, voiceName);
            selected_ = wanted;
            return;
        }
        // Not a voice file's name: a language one of the voices speaks ("en-gb" is the file "gmw/en").
        known = languageVoices_.emplace(voiceName, voiceForLanguage(voiceName)).first;
    }
    const std::string& identifier = known->second;
    if (identifier.empty() || espeak_SetVoiceByName((identifier + suffix).c_str()) != EE_OK)
        throw SpeechError("eSpeak NG has no voice called " + quoted(voiceName) + ".");
    selected_ = wanted;
}

SpokenAudio EspeakSpeech::speakLocked(const std::string& input, bool phonemes, const SpeechVoice& voice) {
    selectVoiceLocked(voice.name, voice.variant);
    espeak_SetParameter(espeakRATE, std::clamp(voice.rate, espeakRATE_MINIMUM, espeakRATE_MAXIMUM), 0);
    espeak_SetParameter(espeakPITCH, std::clamp(voice.pitch, 0, 99), 0);
    SpokenAudio audio;
    audio.sampleRate = rate_;
    Collector collector{&audio, rate_};
    unsigned int flags = espeakCHARS_UTF8;
    if (phonemes) flags |= espeakPHONEMES;
    const espeak_ERROR result = espeak_Synth(input.c_str(), input.size() + 1, 0, POS_CHARACTER, 0, flags,
                                             nullptr, &collector);
    if (result != EE_OK) throw SpeechError("eSpeak NG could not speak " + quoted(input) + ".");
    espeak_Synchronize();
    return audio;
}

SpokenAudio EspeakSpeech::speakPhonemes(std::string_view mnemonics, const SpeechVoice& voice) {
    if (mnemonics.size() > maxInputBytes)
        throw SpeechError("The phonemes " + quoted(mnemonics) + " are too long to speak.");
    if (mnemonics.find("[[") != std::string_view::npos || mnemonics.find("]]") != std::string_view::npos ||
        mnemonics.find('\0') != std::string_view::npos)
        throw SpeechError("The phonemes " + quoted(mnemonics) + " hold characters eSpeak NG reserves.");
    std::lock_guard guard(lock_);
    return speakLocked("[[" + std::string(mnemonics) + "]]", true, voice);
}

SpokenAudio EspeakSpeech::speakText(std::string_view text, const SpeechVoice& voice) {
    if (text.size() > maxInputBytes) throw SpeechError("The text " + quoted(text) + " is too long to speak.");
    std::string input(text);
    std::replace(input.begin(), input.end(), '\0', ' ');
    std::lock_guard guard(lock_);
    return speakLocked(input, false, voice);
}

std::string EspeakSpeech::textToIpa(std::string_view text, const std::string& voiceName) {
    if (text.size() > maxInputBytes) throw SpeechError("The text " + quoted(text) + " is too long to read.");
    std::string input(text);
    std::replace(input.begin(), input.end(), '\0', ' ');
    std::lock_guard guard(lock_);
    selectVoiceLocked(voiceName, {});
    std::string out;
    const void* at = input.c_str();
    while (at) {
        const char* clause = espeak_TextToPhonemes(&at, espeakCHARS_UTF8, espeakPHONEMES_IPA);
        if (!clause) break;
        std::string_view piece(clause);
        while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\n')) piece.remove_prefix(1);
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\n')) piece.remove_suffix(1);
        if (piece.empty()) continue;
        if (!out.empty()) out += ' ';
        out += piece;
    }
    return out;
}

bool EspeakSpeech::hasVoice(const std::string& voiceName) {
    if (!plainName(voiceName)) return false;
    std::lock_guard guard(lock_);
    try {
        selectVoiceLocked(voiceName, {});
        return true;
    } catch (const SpeechError&) {
        return false;
    }
}

}  // namespace platform::speech
