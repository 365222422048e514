/*
 * Serves AISystemSpeaker by passing each call on to the shared eSpeak NG instance, with the stop
 * flag handed over by address.
 */
#include "Tavlen/ai/voiceover/AISystemSpeaker.h"

namespace tavlen {

namespace {

class EspeakSystemSpeaker final : public AISystemSpeaker {
public:
    std::vector<platform::speech::InstalledVoice> installedVoices() override {
        return platform::speech::EspeakSpeech::shared().installedVoices();
    }
    platform::speech::SpokenAudio speak(const std::string& line, const platform::speech::SpeechVoice& voice,
                                        const std::atomic<bool>& stop) override {
        return platform::speech::EspeakSpeech::shared().speakText(line, voice, &stop);
    }
};

}  // namespace

std::shared_ptr<AISystemSpeaker> espeakSystemSpeaker() {
    // Made on the first call and then shared, so callers get the same stateless object.
    static const auto speaker = std::make_shared<EspeakSystemSpeaker>();
    return speaker;
}

}  // namespace tavlen
