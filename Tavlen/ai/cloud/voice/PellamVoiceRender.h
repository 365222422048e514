#pragma once
// Turns the audio a cloud voice-over's batches came back as into one voice file per line, with
// its word times, and records each finished line in the run's checkpoint. A batch's audio is
// cut into its parts (by the service's word times, or by transcription for a cloned voice of
// several lines), the parts of a line are joined in plan order, the line's words aligned to its
// text, and the line written as "<first words>.m4a" in the request's folder. Nothing here calls
// the service.
//
// Threads: the object lives on the run's worker thread and blocks it (decoding, splitting and
// writing on the voice read queue, transcription, checkpoint saves). The voice-over file names
// in use are shared with the main thread's voice-over writer and are touched only there.
#include "Tavlen/ai/cloud/voice/PellamVoiceRecovery.h"
#include "Tavlen/ai/voiceover/AIVoiceoverInput.h"
#include "Tavlen/subtitles/transcription/SpeechWordTime.h"
#include "Tavlen/voice/speech/AISpeechSynthesisOutput.h"
#include "core/tracks/TimedWord.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tavlen {

struct PellamJobResult;

class PellamVoiceRender {
public:
    using Transcribe =
        std::function<std::vector<TimedWord>(const std::filesystem::path& file, const std::string& locale, std::stop_token stop)>;
    using LocaleProvider = std::function<std::string(const std::string& language)>;

    PellamVoiceRender(AIVoiceoverInput input, PellamVoiceRecovery& recovery, std::optional<std::string> locale,
                      Transcribe transcribe, LocaleProvider localeProvider, std::stop_token stop = {});
    ~PellamVoiceRender();

    // Cuts one batch's downloaded audio into the lines it speaks and writes every line it
    // completes. Throws PellamVoiceProcessingError with the failing stage, the checkpoint's
    // save error, AIToolError, or PellamVoiceCancelled once stopped.
    void process(std::size_t batch, const std::filesystem::path& audio, const PellamJobResult& result);

    // The finished lines from the checkpoint, by line index.
    std::map<std::size_t, AISpeechSynthesis::Output> outputs() const;
    // Every line's output in line order; throws AIToolError naming the missing batches' resume.
    std::vector<AISpeechSynthesis::Output> spokenOutputs() const;

    // The locale resolved so far (the run keeps it for its next pass).
    const std::optional<std::string>& locale() const { return locale_; }

private:
    friend struct PellamVoiceRenderProbe;  // the tests cut single parts at rates no file carries

    PellamVoiceCheckpoint::Analysis analyze(std::size_t batch, const std::filesystem::path& audio,
                                            const PellamJobResult& result, const std::vector<float>& samples,
                                            double sampleRate);
    void cut(const PellamVoiceSplit::Slice& slice, const PellamVoiceCheckpoint::Analysis& analysis,
             const std::vector<float>& pcm, double rate);
    void finishLine(std::size_t line);
    void checkStop() const;

    AIVoiceoverInput input_;
    PellamVoiceRecovery& recovery_;
    std::optional<std::string> locale_;
    Transcribe transcribe_;
    LocaleProvider localeProvider_;
    std::stop_token stop_;
    std::map<std::size_t, int> remaining_;
    std::map<std::size_t, std::vector<float>> samples_;
    std::map<std::size_t, double> rates_;
    std::map<std::size_t, std::vector<SpeechWordTime>> words_;
};

}  // namespace tavlen
