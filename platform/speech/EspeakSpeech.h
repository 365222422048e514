#pragma once
// eSpeak NG behind one process-wide owner. The library keeps its voice, its parameters and its
// output callback in global state, so it is initialised once (synchronous output: samples come
// back on the calling thread) and every call runs under one lock; the voice and the parameters
// are set afresh for each call, so no caller sees another's choice.
#include <atomic>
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

// Where eSpeak began a word: its range in the spoken text in UTF-16 code units (eSpeak counts
// characters from 1), and the sample at which its sound starts.
struct SpokenWord {
    std::int64_t location = 0;
    std::int64_t length = 0;
    std::int64_t sample = 0;

    friend bool operator==(const SpokenWord&, const SpokenWord&) = default;
};

// Mono samples in [-1, 1] at `sampleRate`, with the phonemes and words in the order they were
// spoken. `stopped`: the caller's stop flag ended the synthesis early, so the audio is partial.
struct SpokenAudio {
    int sampleRate = 0;
    std::vector<float> samples;
    std::vector<SpokenPhoneme> phonemes;
    std::vector<SpokenWord> words;
    bool stopped = false;
};

// An installed eSpeak NG voice. `identifier` is eSpeak's ("gmw/en-US"), `language` the first
// language it speaks as a tag ("en-US"). Variants ("!v/m3") change the sound of any voice and
// speak no language of their own.
struct InstalledVoice {
    enum class Gender { unspecified, male, female };
    std::string identifier;
    std::string name;
    std::string language;
    Gender gender = Gender::unspecified;
    bool isVariant = false;

    friend bool operator==(const InstalledVoice&, const InstalledVoice&) = default;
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

    // Speaks plain UTF-8 text (no markup, no phoneme escapes), with its word starts. `stop`,
    // when given, is read between blocks of samples: once it is true the synthesis ends at once
    // and the audio comes back partial with `stopped` set. The voice name may be an identifier
    // that installedVoices() lists.
    SpokenAudio speakText(std::string_view text, const SpeechVoice& voice, const std::atomic<bool>* stop = nullptr);

    // The installed voices in eSpeak's order, then its variants, as listed when eSpeak NG was
    // initialised; never waits for a synthesis.
    std::vector<InstalledVoice> installedVoices();

    // The IPA of the text as the voice's language reads it, clause after clause joined by
    // spaces, without the separators eSpeak puts between clauses.
    std::string textToIpa(std::string_view text, const std::string& voiceName);

    // True when eSpeak NG knows a voice of that name.
    bool hasVoice(const std::string& voiceName);

private:
    EspeakSpeech();
    SpokenAudio speakLocked(const std::string& input, bool phonemes, const SpeechVoice& voice,
                            const std::atomic<bool>* stop);
    void selectVoiceLocked(const std::string& voiceName, const std::string& variant);

    std::mutex lock_;
    int rate_ = 0;
    // Selecting a voice reloads its files, so the voice in use is kept and selected only when
    // another one is asked for; the language → voice file answers are kept too.
    std::string selected_;
    std::map<std::string, std::string> languageVoices_;
    // Written once by the constructor, read without the lock.
    std::vector<InstalledVoice> installed_;
};

}  // namespace platform::speech
