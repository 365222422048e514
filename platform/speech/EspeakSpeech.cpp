#include "platform/speech/EspeakSpeech.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/text/Elided.h"
#include "platform/text/Utf16.h"

namespace platform::speech {

namespace {

// The samples and phoneme events of the synthesis in progress; eSpeak hands it back to the
// callback as the events' user data.
struct Collector {
    SpokenAudio* audio = nullptr;
    int rate = 0;
    const std::atomic<bool>* stop = nullptr;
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
        } else if (event->type == espeakEVENT_WORD) {
            // Character positions for now; made UTF-16 offsets once the text is at hand.
            collector->audio->words.push_back({event->text_position, event->length, event->sample});
        }
    }
    // Every block carries at least the list's end, whose user data is that of the call.
    if (wav && count > 0 && events) {
        auto* collector = static_cast<Collector*>(events->user_data);
        if (collector && collector->audio) {
            // Grown by push_back's doubling: a reserve of just this block would move every sample
            // heard so far once per block.
            auto& samples = collector->audio->samples;
            for (int k = 0; k < count; ++k) samples.push_back(static_cast<float>(wav[k]) / 32768.0f);
        }
    }
    if (events) {
        auto* collector = static_cast<Collector*>(events->user_data);
        if (collector && collector->stop && collector->stop->load()) {
            if (collector->audio) collector->audio->stopped = true;
            return 1;  // abort the synthesis
        }
    }
    return 0;  // go on
}

// Spaces and punctuation: ASCII's, the general punctuation block and CJK's.
bool endsWord(char16_t unit) {
    if (unit < 0x80) return !((unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9'));
    return (unit >= 0x2000 && unit <= 0x206F) || (unit >= 0x3000 && unit <= 0x303F) || unit == 0x00A0;
}

// eSpeak's word positions count characters from 1; the caller's ranges are UTF-16 offsets from 0.
// A word eSpeak gives no length (one right after an opening quote) runs to the next space or
// punctuation.
void toUtf16Ranges(std::vector<SpokenWord>& words, std::string_view text) {
    const std::u16string units = platform::text::toUtf16(text);
    std::vector<std::int64_t> starts;  // UTF-16 offset of every character, then the end
    starts.reserve(units.size() + 1);
    for (std::size_t k = 0; k < units.size(); ++k) {
        const bool trailing = units[k] >= 0xDC00 && units[k] <= 0xDFFF && k > 0 && units[k - 1] >= 0xD800 &&
                              units[k - 1] <= 0xDBFF;
        if (!trailing) starts.push_back(static_cast<std::int64_t>(k));
    }
    const auto characters = static_cast<std::int64_t>(starts.size());
    starts.push_back(static_cast<std::int64_t>(units.size()));
    auto offset = [&](std::int64_t character) {
        return starts[static_cast<std::size_t>(std::clamp<std::int64_t>(character, 0, characters))];
    };
    for (SpokenWord& word : words) {
        const std::int64_t first = std::max<std::int64_t>(word.location - 1, 0);
        std::int64_t last = first + std::max<std::int64_t>(word.length, 0);
        if (word.length <= 0) {
            last = first;
            while (last < characters) {
                const char16_t unit = units[static_cast<std::size_t>(offset(last))];
                if (endsWord(unit)) break;
                ++last;
            }
        }
        word.location = offset(first);
        word.length = offset(last) - word.location;
    }
}

// "en-us" as a tag: regions upper case, scripts title case ("en-US", "sr-Latn").
std::string languageTag(std::string_view language) {
    std::string tag;
    std::size_t piece = 0;
    for (std::size_t at = 0; at <= language.size(); ++piece) {
        const std::size_t end = std::min(language.find('-', at), language.size());
        std::string part(language.substr(at, end - at));
        for (std::size_t k = 0; k < part.size(); ++k) {
            const char c = part[k];
            const bool upper = piece > 0 && (part.size() == 2 || (part.size() == 4 && k == 0));
            if (c >= 'a' && c <= 'z' && upper) part[k] = static_cast<char>(c - 'a' + 'A');
            if (c >= 'A' && c <= 'Z' && !upper) part[k] = static_cast<char>(c - 'A' + 'a');
        }
        if (piece > 0) tag += '-';
        tag += part;
        at = end + 1;
    }
    return tag;
}

// The first of a voice's languages (a priority byte, then a name, for each; an empty name ends
// them) for which `wanted` holds, or null.
template <class Wanted>
const char* firstLanguage(const char* languages, Wanted wanted) {
    for (const char* at = languages; at[0] != 0 && at[1] != 0;) {
        const char* name = at + 1;
        if (wanted(name)) return name;
        at = name + std::strlen(name) + 1;
    }
    return nullptr;
}

// The language a voice speaks: its first, unless that is a three-letter code that a later entry
// writes under a two-letter one ("cmn", also "zh-cmn"), which is how every other voice names its
// language.
const char* spokenLanguage(const char* languages) {
    const char* first = languages + 1;
    if (std::strlen(first) != 3) return first;
    const char* paired = firstLanguage(languages, [first](const char* name) {
        return std::strlen(name) == 6 && name[2] == '-' && std::strcmp(name + 3, first) == 0;
    });
    return paired ? paired : first;
}

std::vector<InstalledVoice> listed(const espeak_VOICE** voices, bool variants) {
    std::vector<InstalledVoice> out;
    for (std::size_t k = 0; voices && voices[k]; ++k) {
        const espeak_VOICE* v = voices[k];
        if (!v->identifier || !v->name) continue;
        InstalledVoice voice;
        voice.identifier = v->identifier;
        voice.name = v->name;
        voice.isVariant = variants;
        if (!variants && v->languages && v->languages[0] != 0) voice.language = languageTag(spokenLanguage(v->languages));
        voice.gender = v->gender == 1   ? InstalledVoice::Gender::male
                       : v->gender == 2 ? InstalledVoice::Gender::female
                                        : InstalledVoice::Gender::unspecified;
        out.push_back(std::move(voice));
    }
    return out;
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
        if (firstLanguage(languages, [&](const char* name) { return language == name; })) return voices[k]->identifier;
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
    // The voice data is the package's and does not change while Orvik runs: listed once, so that
    // asking for the list never waits behind a line being spoken.
    installed_ = listed(espeak_ListVoices(nullptr), false);
    espeak_VOICE spec{};
    spec.languages = "variant";
    for (InstalledVoice& variant : listed(espeak_ListVoices(&spec), true))
        if (variant.identifier.rfind("!v/", 0) == 0) installed_.push_back(std::move(variant));
}

void EspeakSpeech::selectVoiceLocked(const std::string& voiceName, const std::string& variant) {
    // An identifier that eSpeak itself lists ("gmw/en-US") is taken as it is; no other name
    // with a folder in it reaches the library.
    if (voiceName.find('/') != std::string::npos && knownVariant(variant)) {
        const std::string wanted = variant.empty() ? voiceName : voiceName + "+" + variant;
        if (wanted == selected_) return;
        selected_.clear();
        for (const InstalledVoice& voice : listed(espeak_ListVoices(nullptr), false)) {
            if (voice.identifier != voiceName) continue;
            if (espeak_SetVoiceByName(wanted.c_str()) != EE_OK) break;
            selected_ = wanted;
            return;
        }
        throw SpeechError("eSpeak NG has no voice called " + quoted(voiceName) + ".");
    }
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

SpokenAudio EspeakSpeech::speakLocked(const std::string& input, bool phonemes, const SpeechVoice& voice,
                                      const std::atomic<bool>* stop) {
    selectVoiceLocked(voice.name, voice.variant);
    espeak_SetParameter(espeakRATE, std::clamp(voice.rate, espeakRATE_MINIMUM, espeakRATE_MAXIMUM), 0);
    espeak_SetParameter(espeakPITCH, std::clamp(voice.pitch, 0, 99), 0);
    SpokenAudio audio;
    audio.sampleRate = rate_;
    Collector collector{&audio, rate_, stop};
    unsigned int flags = espeakCHARS_UTF8;
    if (phonemes) flags |= espeakPHONEMES;
    const espeak_ERROR result = espeak_Synth(input.c_str(), input.size() + 1, 0, POS_CHARACTER, 0, flags,
                                             nullptr, &collector);
    espeak_Synchronize();
    if (result != EE_OK && !audio.stopped) throw SpeechError("eSpeak NG could not speak " + quoted(input) + ".");
    if (!phonemes) toUtf16Ranges(audio.words, input);
    return audio;
}

SpokenAudio EspeakSpeech::speakPhonemes(std::string_view mnemonics, const SpeechVoice& voice) {
    if (mnemonics.size() > maxInputBytes)
        throw SpeechError("The phonemes " + quoted(mnemonics) + " are too long to speak.");
    if (mnemonics.find("[[") != std::string_view::npos || mnemonics.find("]]") != std::string_view::npos ||
        mnemonics.find('\0') != std::string_view::npos)
        throw SpeechError("The phonemes " + quoted(mnemonics) + " hold characters eSpeak NG reserves.");
    std::lock_guard guard(lock_);
    return speakLocked("[[" + std::string(mnemonics) + "]]", true, voice, nullptr);
}

SpokenAudio EspeakSpeech::speakText(std::string_view text, const SpeechVoice& voice, const std::atomic<bool>* stop) {
    if (text.size() > maxInputBytes) throw SpeechError("The text " + quoted(text) + " is too long to speak.");
    std::string input(text);
    std::replace(input.begin(), input.end(), '\0', ' ');
    std::lock_guard guard(lock_);
    return speakLocked(input, false, voice, stop);
}

std::vector<InstalledVoice> EspeakSpeech::installedVoices() { return installed_; }

std::string EspeakSpeech::textToIpa(std::string_view text, const std::string& voiceName) {
    if (text.size() > maxInputBytes) throw SpeechError("The text " + quoted(text) + " is too long to read.");
    std::string input(text);
    std::replace(input.begin(), input.end(), '\0', ' ');
    std::lock_guard guard(lock_);
    // A variant changes how the voice sounds, never how words are read: the voice a line is
    // being spoken with stays selected, or every word looked up between its pieces would load
    // two voices' files.
    if (selected_.rfind(voiceName + "+", 0) != 0) selectVoiceLocked(voiceName, {});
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
