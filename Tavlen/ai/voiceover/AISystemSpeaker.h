#pragma once
// The system speech synthesizer as the voice-over sees it: the installed voices and a blocking
// synthesis that a stop flag ends early. eSpeak NG stands behind the default one; tests hand in
// their own.
#include "platform/speech/EspeakSpeech.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace tavlen {

class AISystemSpeaker {
public:
    virtual ~AISystemSpeaker() = default;
    virtual std::vector<platform::speech::InstalledVoice> installedVoices() = 0;
    // Runs on a worker thread of the caller's; must return soon once `stop` is true.
    virtual platform::speech::SpokenAudio speak(const std::string& line, const platform::speech::SpeechVoice& voice,
                                                const std::atomic<bool>& stop) = 0;
};

// The process-wide eSpeak NG owner behind the interface.
std::shared_ptr<AISystemSpeaker> espeakSystemSpeaker();

}  // namespace tavlen
