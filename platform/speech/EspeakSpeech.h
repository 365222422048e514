#pragma once
// eSpeak NG behind one process-wide owner. The library keeps its voice, its parameters and its
// output callback in global state, so it is initialised once (synchronous output: samples come
// back on the calling thread) and every call runs under one lock; the voice and the parameters
// are set afresh for each call, so no caller sees another's choice.
#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::speech {

// What eSpeak NG refused or could not do, worded for a reader.
class SpeechError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A voice: an eSpeak NG voice name ("en-us"), an optional variant ("m1"–"m7", "f1"–"f5"), the
// base pitch (0–99, 50 normal) and the rate in words per minute (80–450, 175 normal). Numbers
// outside those ranges are clamped.
struct SpeechVoice {
    std::string name = "en-us";
    std::string variant;
    int pitch = 50;
    int rate = 175;
};

// One phoneme as eSpeak spoke it: its mnemonic name and where it starts, in samples of the
// audio it belongs to.
struct SpokenPhoneme {
    std::string name;
    std::int64_t sample = 0;
};

// Mono samples in [-1, 1] at `sampleRate`, with the phonemes in the order they were spoken.
struct SpokenAudio {
    int sampleRate = 0;
    std::vector<float> samples;
    std::vector<SpokenPhoneme> phonemes;
};

class EspeakSpeech {
public:
    // The longest text or phoneme string one call takes, in bytes.
    static constexpr std::size_t maxInputBytes = 64 * 1024;

    // The one owner; eSpeak NG is initialised on first use. Throws SpeechError when its data
    // cannot be loaded.
    static EspeakSpeech& shared();

    EspeakSpeech(const EspeakSpeech&) = delete;
    EspeakSpeech& operator=(const EspeakSpeech&) = delete;

    // eSpeak's own output rate (samples per second).
    int sampleRate() const { return rate_; }

    // Speaks eSpeak phoneme mnemonics (its ASCII phoneme names, words separated by spaces,
    // "|" between two names that would otherwise read as one). Throws SpeechError on an unknown
    // voice, a string over the bound or one that holds "[[" or "]]".
    SpokenAudio speakPhonemes(std::string_view mnemonics, const SpeechVoice& voice);

    // Speaks plain UTF-8 text (no markup, no phoneme escapes).
    SpokenAudio speakText(std::string_view text, const SpeechVoice& voice);

    // The IPA of the text as the voice's language reads it, clause after clause joined by
    // spaces, without the separators eSpeak puts between clauses.
    std::string textToIpa(std::string_view text, const std::string& voiceName);

    // True when eSpeak NG knows a voice of that name.
    bool hasVoice(const std::string& voiceName);

private:
    EspeakSpeech();
    SpokenAudio speakLocked(const std::string& input, bool phonemes, const SpeechVoice& voice);
    void selectVoiceLocked(const std::string& voiceName, const std::string& variant);

    std::mutex lock_;
    int rate_ = 0;
    // Selecting a voice reloads its files, so the voice in use is kept and selected only when
    // another one is asked for; the language → voice file answers are kept too.
    std::string selected_;
    std::map<std::string, std::string> languageVoices_;
};

}  // namespace platform::speech
