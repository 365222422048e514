#pragma once
// Speaks one voice-over line with an installed system voice straight into a voice file, with
// the start of every spoken word; also lists the installed system voices.
#include "Tavlen/ai/audio/AIGeneratedAudio.h"
#include "Tavlen/ai/voiceover/AISystemSpeaker.h"
#include "Tavlen/ai/voiceover/AISystemVoice.h"
#include "Tavlen/voice/speech/AISpeechSynthesisOutput.h"
#include "Tavlen/voice/speech/AIVoiceWordsMarker.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen::AISpeechSynthesis {

// One installed system voice, as the voice choice reads it. eSpeak NG voices are all of the
// default quality; its variants count as novelty voices.
using Voice = AISystemVoice;

// One line spoken by a system voice. One object speaks exactly one line.
class SystemSynthesis {
public:
    SystemSynthesis();  // eSpeak NG
    explicit SystemSynthesis(std::shared_ptr<AISystemSpeaker> speaker);
    ~SystemSynthesis();
    SystemSynthesis(const SystemSynthesis&) = delete;
    SystemSynthesis& operator=(const SystemSynthesis&) = delete;

    // Speaks `line` with `voice` at the utterance rate `rate` (0…1, 0.5 normal, from the voice
    // choice's rate table) and the pitch multiplier `pitch` (held to 0.5…2), writes the levelled
    // voice file at `url` and returns it with the line's timed words. The synthesis runs on a
    // worker thread of this object; the calling thread waits for it at most timeout(line).
    // Throws AIToolError; on a time-out or a cancel the synthesis is stopped and nothing is
    // written.
    Output run(const std::string& line, const Voice& voice, double pitch, double rate, const std::filesystem::path& url);

    // The two halves of run. speak: the line spoken into memory, with the same refusals, nothing
    // written. write: the levelled voice file at `url` and the timed words, from what speak gave
    // for the same line (any thread).
    struct SpokenLine {
        std::vector<float> samples;
        double sampleRate = 0;
        std::vector<AIVoiceWords::Marker> markers;
    };
    SpokenLine speak(const std::string& line, const Voice& voice, double pitch, double rate);
    static Output write(const std::string& line, const SpokenLine& spoken, const std::filesystem::path& url);

    // write in two halves, so that a line can be levelled and encoded while the file of the one
    // before it is still being written and read back: encode touches no file; write(…, encoded,
    // url) writes it, with write's errors. Both on any thread. `parts` as encodeVoiceoverAudio's.
    struct EncodedLine {
        VoiceoverEncoding encoding;
        std::vector<TimedWord> words;  // measured on the levelled samples
    };
    static EncodedLine encode(const std::string& line, const SpokenLine& spoken, int parts = 0);
    static Output write(const EncodedLine& encoded, const std::filesystem::path& url);

    // Stops a run in progress (any thread); the run ends with the cancel message.
    void cancel();

    // Lets a test wait less than the real time-out.
    void setTimeoutForTesting(std::chrono::milliseconds timeout) { testTimeout_ = timeout; }

private:
    std::shared_ptr<AISystemSpeaker> speaker_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> used_{false};
    std::optional<std::chrono::milliseconds> testTimeout_;
};

// The installed system voices, in eSpeak's order, then its variants.
std::vector<Voice> installedVoices();
std::vector<Voice> installedVoices(AISystemSpeaker& speaker);

// 20 s plus 0.6 s for every character the user sees (grapheme cluster).
std::chrono::milliseconds timeout(std::string_view line);
// eSpeak's words per minute for an utterance rate: 0.5 gives its default 175, and the rates
// that the speeds 0.5 and 2 map to give about half and twice that.
int wordsPerMinute(double rate);
// eSpeak's base pitch (0…99, 50 normal) for a pitch multiplier, one octave up giving 99.
int espeakPitch(double pitch);

}  // namespace tavlen::AISpeechSynthesis
