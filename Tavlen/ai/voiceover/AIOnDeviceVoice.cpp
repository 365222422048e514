/*
 * Supplies a callback that writes one spoken line to a file, then takes the duration and word
 * times from the levelled samples the write returns, not from the raw input. The callback captures
 * nothing, so it can be kept for any length of time.
 */
#include "Tavlen/ai/voiceover/AIOnDeviceVoice.h"

#include "Tavlen/ai/audio/AIGeneratedAudio.h"
#include "Tavlen/ai/voiceover/AIVoiceWords.h"

namespace tavlen::AIOnDeviceVoice {

KokoroVoiceSpeech::LineWriter lineWriter() {
    return [](const std::string& text, const std::vector<float>& samples, const std::vector<AIVoiceWords::Marker>& markers,
              const std::filesystem::path& url) {
        constexpr double rate = KokoroVoiceSpeech::sampleRate;
        const std::vector<float> levelled = writeVoiceoverAudio(samples, rate, url);
        AISpeechSynthesis::Output output;
        output.url = url;
        output.duration = static_cast<double>(levelled.size()) / rate;
        output.words = AIVoiceWords::words(text, markers, levelled, rate);
        return output;
    };
}

}  // namespace tavlen::AIOnDeviceVoice
