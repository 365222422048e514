#pragma once
// The on-device steps that cut a cloned voice's batch audio back into lines: the transcription
// locale of the voice-over's language, decoding a voice file, the timed words of a whole voice
// file, and writing one line's file with its word times kept inside it. Where and how the
// words are matched to the lines is the voice-over run's.
//
// Decoding, transcription and writing block: call them off the main thread, and never from the
// voice read queue ("Tavlen.MediaRead.voice") itself, since decoding and writing wait there for
// an operation of their own.
#include "Tavlen/cloud/voice/PellamVoiceAudio.h"
#include "Tavlen/cloud/voice/PellamVoicePlan.h"
#include "Tavlen/voice/speech/AISpeechSynthesisOutput.h"
#include "core/tracks/TimedWord.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavlen {

class SpeechEngine;
class SpeechTranscriptionService;

// Stops one transcription from any thread, before the recogniser starts or while it runs; the
// transcription then ends with AudioWindowReader::CancellationError.
class VoiceTranscriptionStop {
public:
    void stop();
    bool isStopped() const;

    // While a recogniser runs for the transcription, `stop` stops it.
    void attach(SpeechTranscriptionService* service);
    void detach();

private:
    mutable std::mutex lock_;
    bool stopped_ = false;
    SpeechTranscriptionService* active_ = nullptr;
};

// Whether the plan's audio must be split into lines by transcription: a cloning model with a
// batch of more than one part. A cloned batch of one line is that line's audio whole, so a plan
// without a longer one needs no transcription and asks for no locale.
bool needsVoiceTranscription(const PellamVoicePlan& plan);

// The locale to transcribe cloned speech of `identifier` (a language tag such as en-GB) with:
// this computer's speech model is PocketSphinx's US English one, so every English tag gets
// that model's locale while it is installed. Any other language, or no installed English
// model, throws AIToolError with the advice to keep the failed voice-over's recovery file. It
// only looks; nothing is installed.
std::string voiceTranscriptionLocale(const std::string& identifier, SpeechEngine& engine);
std::string voiceTranscriptionLocale(const std::string& identifier);  // the system's engine

// The file's samples, the mean of its channels per frame, decoded as one operation on the
// voice read queue. Throws AIToolError for a missing file or one that is not a regular file, the
// decoder's AIToolFailure for an empty, oversized or undecodable one, or what the reader throws.
PellamVoiceAudio::PCM decodeVoiceFile(const std::filesystem::path& url);

// The recognised words of the whole file, seconds from its start, in order. Works in a folder
// "Tavlen-voice-align-<UUID>" of the user's temporary folder that is gone again, with the
// model's lease, on every way out. Throws the file system's error when the folder cannot be
// made, else the first error of decoding, the window file, the model or the recogniser.
std::vector<TimedWord> transcribeVoiceFile(const std::filesystem::path& url, const std::string& locale,
                                           const std::shared_ptr<VoiceTranscriptionStop>& stop = nullptr);

// Levels and writes one line as mono AAC at 64 kbit/s (writeVoiceoverAudio, on the voice read
// queue) and describes the file: its duration and the words (seconds from the line's start)
// that start inside it, clamped to it. Throws the writer's AIToolError ("The voiceover came out
// empty." for no samples or no rate); nothing is returned then.
AISpeechSynthesis::Output writeVoiceLine(const std::vector<float>& samples, double sampleRate,
                                         const std::vector<TimedWord>& words,
                                         const std::filesystem::path& destination);

// The words that start before `duration`, in order, each with its start raised to 0 and its end
// lowered to `duration`.
std::vector<TimedWord> voiceLineWords(const std::vector<TimedWord>& words, double duration);

}  // namespace tavlen
