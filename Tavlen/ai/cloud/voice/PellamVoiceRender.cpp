/*
 * Turns the downloaded audio of voice-over batches into one sound file for each script line.
 * process decodes a batch, takes its word times and slices from the checkpoint or has analyze work
 * them out, and cut appends the slices to buffers kept per line. Once a line's last part is in,
 * finishLine writes its file and records it in the checkpoint, from which outputs and
 * spokenOutputs read. Batches must come once each and in plan order, because a line may span
 * several and its parts are joined as they arrive. Saves and file naming block, so the work
 * belongs on a worker thread.
 */
#include "Tavlen/ai/cloud/voice/PellamVoiceRender.h"

#include "Tavlen/ai/cloud/voice/PellamVoiceAlignment.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceRunErrors.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/voiceover/AIVoiceoverPlan.h"
#include "Tavlen/cloud/jobs/PellamJobResult.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/read/MediaRead.h"
#include "core/media/FileURL.h"
#include "core/subtitles/SubtitleCharacters.h"
#include "platform/system/AtomicFile.h"
#include "platform/text/Elided.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>

namespace tavlen {

namespace fs = std::filesystem;

namespace {

constexpr const char* kVoiceRenderMissingAudio = "Orvik did not receive all the voiceover audio.";
constexpr const char* kVoiceRenderRateChange =
    "Pellam changed the audio format between parts of a line; all complete batches were kept.";
constexpr const char* kVoiceRenderMissingLines =
    "Local recovery finished for the available audio. Generate only not_generated batches with resume and "
    "generate_missing=true to complete the narration.";
// Two parts of a line may differ by this much in their reported rate and still be one recording;
// the margin keeps a difference of exactly 0.01 Hz in decimal accepted despite binary rounding.
constexpr double kVoiceRenderRateTolerance = 0.01 + 1e-9;

// The stage travels with the original error, so the catcher learns both which step failed and why.
[[noreturn]] void voiceRenderFail(PellamVoiceCheckpoint::Stage stage, std::exception_ptr error) {
    throw PellamVoiceProcessingError(stage, std::move(error));
}

[[noreturn]] void voiceRenderFail(PellamVoiceCheckpoint::Stage stage, const std::string& message) {
    voiceRenderFail(stage, std::make_exception_ptr(AIToolError(message)));
}

// Tells whether a line has anything that could become a subtitle word. For "?!" it is false, and
// finishLine then accepts the line without aligned words.
bool voiceRenderHasLetterOrDigit(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const platform::text::utf8::Decoded d = platform::text::utf8::decode(text, at);
        if (d.valid && SubtitleCharacters::isLetterOrNumber(d.scalar)) return true;
        // Moves on by at least one byte, so a malformed sequence decoded with length 0 cannot loop
        // forever.
        at += std::max<std::size_t>(d.length, 1);
    }
    return false;
}

// A time in seconds as a sample index of audio of `count` samples: nearest, halves away from
// zero, kept within [low, count]. Times a checkpoint should never hold (not finite, or beyond
// any index) land on the nearer end rather than overflowing.
std::size_t voiceRenderSampleIndex(double seconds, double rate, std::size_t low, std::size_t count) {
    // The comparisons are made on doubles before the cast, since casting a value out of range is
    // undefined. At 24000 Hz, 1.5 s gives 36000, or 30000 when the audio has just 30000 samples.
    const double at = std::round(seconds * rate);
    if (std::isnan(at) || at <= static_cast<double>(low)) return low;
    if (at >= static_cast<double>(count)) return count;
    return static_cast<std::size_t>(at);
}

void voiceRenderRelease(const fs::path& file) {
    if (MainThread::isCurrent()) {
        AIVoiceoverTool::pathsInUse().erase(file.string());
        return;
    }
    // Posted without waiting, so the name may stay held a little longer. The closure owns a copy
    // of the string because the caller's path can be gone by the time it runs.
    MainThread::post([name = file.string()] { AIVoiceoverTool::pathsInUse().erase(name); });
}

// Chooses the line's free file name and holds it among the voice-over paths in use, on the main
// thread, which alone keeps those names. A stop while waiting throws PellamVoiceCancelled and
// leaves no name held.
fs::path voiceRenderClaimFile(const fs::path& folder, const std::string& text, std::stop_token stop) {
    // Choosing and holding happen in one main-thread task, so no other main-thread work can come
    // between the two.
    const auto claim = [](const fs::path& folder, const std::string& text) {
        fs::path file = AIVoiceoverTool::voiceFile(folder, text);
        AIVoiceoverTool::pathsInUse().insert(file.string());
        return file;
    };
    fs::path chosen;
    std::exception_ptr failure;  // thrown here, on the worker, never on the main thread
    if (!MainThread::runAndWait(
            [&] {
                try {
                    chosen = claim(folder, text);
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            stop))
        throw PellamVoiceCancelled();
    // Comes before the stop check: a failed choice reports its own error, and there is no chosen
    // name to give back.
    if (failure) std::rethrow_exception(failure);
    if (stop.stop_requested()) {
        // The name was chosen while the stop came: give it back.
        voiceRenderRelease(chosen);
        throw PellamVoiceCancelled();
    }
    return chosen;
}

// Gives the claimed name back however the write ends.
class VoiceRenderClaim {
public:
    explicit VoiceRenderClaim(fs::path file) : file_(std::move(file)) {}
    ~VoiceRenderClaim() { voiceRenderRelease(file_); }
    // A copy would release the name a second time, possibly while the file is still being written.
    VoiceRenderClaim(const VoiceRenderClaim&) = delete;
    VoiceRenderClaim& operator=(const VoiceRenderClaim&) = delete;

private:
    fs::path file_;
};

AISpeechSynthesis::Output voiceRenderOutput(const PellamVoiceCheckpoint::Output& stored) {
    // A stored URL that does not convert to a file path is used as a path as it stands, so the
    // entry is kept.
    const std::optional<fs::path> path = FileURL::toPath(stored.url);
    return {path.value_or(fs::path(stored.url)), stored.duration, stored.words};
}

}  // namespace

// Counts how many parts each line has over the whole plan, so the plan must already be in the
// checkpoint. A line with one part in batch 0 and one in batch 1 starts at 2 and is finished when
// cut brings it to 0.
PellamVoiceRender::PellamVoiceRender(AIVoiceoverInput input, PellamVoiceRecovery& recovery,
                                     std::optional<std::string> locale, Transcribe transcribe,
                                     LocaleProvider localeProvider, std::stop_token stop)
    : input_(std::move(input)),
      recovery_(recovery),
      locale_(std::move(locale)),
      transcribe_(std::move(transcribe)),
      localeProvider_(std::move(localeProvider)),
      stop_(std::move(stop)) {
    for (const PellamVoicePlan::Batch& batch : recovery_.value.plan.batches)
        for (const PellamVoiceBatch::Part& part : batch.speech.parts) ++remaining_[static_cast<std::size_t>(part.line)];
}

PellamVoiceRender::~PellamVoiceRender() = default;

void PellamVoiceRender::checkStop() const {
    if (stop_.stop_requested()) throw PellamVoiceCancelled();
}

std::map<std::size_t, AISpeechSynthesis::Output> PellamVoiceRender::outputs() const {
    std::map<std::size_t, AISpeechSynthesis::Output> outputs;
    // Negative keys are skipped, as the cast would turn -1 into a huge line index.
    for (const auto& [line, stored] : recovery_.value.outputs)
        if (line >= 0) outputs.emplace(static_cast<std::size_t>(line), voiceRenderOutput(stored));
    return outputs;
}

// Gives the outputs in script order, or throws at the first line without one; a partial list is
// never returned.
std::vector<AISpeechSynthesis::Output> PellamVoiceRender::spokenOutputs() const {
    const PellamVoiceCheckpoint& checkpoint = recovery_.value;
    std::vector<AISpeechSynthesis::Output> spoken;
    for (std::size_t line = 0; line < checkpoint.input.lines.size(); ++line) {
        const auto found = checkpoint.outputs.find(static_cast<std::int64_t>(line));
        if (found == checkpoint.outputs.end()) throw AIToolError(kVoiceRenderMissingLines);
        spoken.push_back(voiceRenderOutput(found->second));
    }
    return spoken;
}

void PellamVoiceRender::process(std::size_t batch, const fs::path& audio, const PellamJobResult& result) {
    checkStop();
    PellamVoiceCheckpoint& checkpoint = recovery_.value;
    if (batch >= checkpoint.plan.batches.size() || batch >= checkpoint.batches.size())
        throw AIToolError(kVoiceRenderMissingAudio);
    const std::vector<PellamVoiceBatch::Part>& parts = checkpoint.plan.batches[batch].speech.parts;
    // Checked before decoding, so a resumed run passes quickly over batches whose lines are all
    // written; a batch without parts also counts as finished. If one of its lines is still open,
    // the batch is decoded again, because collected samples live in memory and not in the
    // checkpoint.
    const bool finished = std::all_of(parts.begin(), parts.end(), [&](const PellamVoiceBatch::Part& part) {
        return checkpoint.outputs.contains(part.line);
    });
    if (finished) return;

    PellamVoiceAudio::PCM pcm;
    try {
        pcm = decodeVoiceFile(audio);
    } catch (...) {
        voiceRenderFail(PellamVoiceCheckpoint::Stage::localSplit, std::current_exception());
    }

    PellamVoiceCheckpoint::Analysis analysis;
    if (checkpoint.batches[batch].analysis) {
        analysis = *checkpoint.batches[batch].analysis;
        // A stored analysis whose slices name lines outside the batch was not written by a run; it
        // is refused like a failed split, which the failure report clears for the next resume.
        for (const PellamVoiceSplit::Slice& slice : analysis.slices) {
            const bool ofBatch = std::any_of(parts.begin(), parts.end(), [&](const PellamVoiceBatch::Part& part) {
                return part.line == slice.part.line;
            });
            // The bounds are tested as well because the plan itself could name a line beyond the
            // request. The negative test comes before the cast, which would wrap.
            if (!ofBatch || slice.part.line < 0 || static_cast<std::size_t>(slice.part.line) >= input_.lines.size())
                voiceRenderFail(PellamVoiceCheckpoint::Stage::localSplit,
                                std::make_exception_ptr(PellamVoiceSplit::Problem()));
        }
    } else {
        analysis = analyze(batch, audio, result, pcm.samples, pcm.sampleRate);
        checkpoint.batches[batch].analysis = analysis;
        // Saved before any cutting, so a stop or failure from here on does not cost another
        // transcription when the run resumes.
        recovery_.save();
    }

    for (const PellamVoiceSplit::Slice& slice : analysis.slices) {
        checkStop();
        // A batch can mix written and open lines. The count of a written line stays above 0, which
        // does no harm since it is not cut again.
        if (checkpoint.outputs.contains(slice.part.line)) continue;
        cut(slice, analysis, pcm.samples, pcm.sampleRate);
        const auto line = static_cast<std::size_t>(slice.part.line);
        // A line still waiting for a part from a later batch keeps its buffers until that batch is
        // processed.
        if (remaining_[line] == 0) finishLine(line);
    }
}

PellamVoiceCheckpoint::Analysis PellamVoiceRender::analyze(std::size_t batch, const fs::path& audio,
                                                           const PellamJobResult& result,
                                                           const std::vector<float>& samples, double sampleRate) {
    const PellamVoiceCheckpoint& checkpoint = recovery_.value;
    const PellamVoiceBatch& speech = checkpoint.plan.batches[batch].speech;
    const double duration = sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0;
    const std::vector<SpeechWordTime> serviceWords =
        SpeechWordTime::fromCharacterAlignment(result.words.value_or(mcpkit::JSONValue()));
    std::vector<TimedWord> words = SpeechWordTime::align(serviceWords, speech.spokenText(), duration);

    const bool cloned = checkpoint.plan.model.kind == "voice_clone";
    const bool several = speech.parts.size() > 1;
    // A cloned voice is transcribed when its batch must be split or subtitles are wanted, even if
    // the service sent word times. Other voices are transcribed just when subtitles are wanted and
    // the service's words could not be aligned. So a cloned batch of one part without subtitles
    // needs no transcription, while one of three parts does.
    const bool transcribed = cloned ? (several || input_.subtitles) : (input_.subtitles && words.empty());
    if (transcribed) {
        try {
            // Asked for at the first transcription and then kept for later batches; if the
            // provider throws, the locale stays empty and is asked for again.
            if (!locale_) locale_ = localeProvider_(input_.language);
            words = transcribe_(audio, *locale_, stop_);
        } catch (const PellamVoiceCancelled&) {
            throw;
        } catch (...) {
            // An error that arrives after a stop was requested is reported as a cancellation, not
            // as a failed stage.
            checkStop();
            // With several parts the words were needed to find the cuts; with a single part they
            // served subtitles alone.
            voiceRenderFail(several ? PellamVoiceCheckpoint::Stage::localSplit
                                    : PellamVoiceCheckpoint::Stage::subtitleAlignment,
                            std::current_exception());
        }
        // Catches a stop that came while the transcription was returning normally, before its
        // words can be saved as the batch's analysis.
        checkStop();
    }

    std::vector<PellamVoiceSplit::Slice> slices;
    try {
        // Waiting on get() keeps the captured references valid while the queue works.
        slices = run(MediaRead::voice(), [&] {
                     return PellamVoiceSplit::slices(speech.parts, words, samples, sampleRate);
                 }).get();
    } catch (...) {
        voiceRenderFail(PellamVoiceCheckpoint::Stage::localSplit, std::current_exception());
    }
    return {std::move(words), std::move(slices)};
}

void PellamVoiceRender::cut(const PellamVoiceSplit::Slice& slice, const PellamVoiceCheckpoint::Analysis& analysis,
                            const std::vector<float>& pcm, double rate) {
    const auto line = static_cast<std::size_t>(slice.part.line);
    // Compares with the line's previous part before anything is appended, so a refused part leaves
    // the collected audio as it was. The first part finds no entry and sets the rate; 48000 Hz
    // after 44100 Hz is refused.
    if (const auto known = rates_.find(line);
        known != rates_.end() && std::abs(known->second - rate) > kVoiceRenderRateTolerance)
        voiceRenderFail(PellamVoiceCheckpoint::Stage::localSplit, kVoiceRenderRateChange);
    rates_[line] = rate;

    std::vector<float>& collected = samples_[line];
    // Taken before the insert, since it marks where this part begins within the line and so shifts
    // its word times.
    const std::size_t offset = collected.size();
    const std::size_t first = voiceRenderSampleIndex(slice.start, rate, 0, pcm.size());
    // Using first as the lower bound keeps the range from running backwards: a slice whose end
    // precedes its start adds no samples.
    const std::size_t last = voiceRenderSampleIndex(slice.end, rate, first, pcm.size());
    collected.insert(collected.end(), pcm.begin() + static_cast<std::ptrdiff_t>(first),
                     pcm.begin() + static_cast<std::ptrdiff_t>(last));

    std::vector<SpeechWordTime>& lineWords = words_[line];
    // Word times move from the batch's clock to the line's. With 48000 samples collected at 24000
    // Hz the base is 2 s, so in a slice from 3 s to 5 s a word at 3.5–4.0 s lands at 2.5–3.0 s.
    const double base = static_cast<double>(offset) / rate;
    for (const TimedWord& word : analysis.words) {
        // Words that merely touch the slice's edge are left out. One that straddles it is kept and
        // clipped to the slice.
        if (!(word.end > slice.start && word.start < slice.end)) continue;
        lineWords.push_back({word.text, base + std::max(word.start - slice.start, 0.0),
                             base + (std::min(word.end, slice.end) - slice.start)});
    }

    --remaining_[line];
}

void PellamVoiceRender::finishLine(std::size_t line) {
    const auto samples = samples_.find(line);
    const auto rate = rates_.find(line);
    if (samples == samples_.end() || rate == rates_.end() || line >= input_.lines.size())
        throw AIToolError(kVoiceRenderMissingAudio);
    const std::string& text = input_.lines[line].text;
    const double duration = rate->second > 0 ? static_cast<double>(samples->second.size()) / rate->second : 0;
    // The collected words follow the batch's spoken text or a transcription, so they are aligned
    // once more, to this line's own text and its full joined length.
    const std::vector<TimedWord> words = SpeechWordTime::align(words_[line], text, duration);
    // Checked before the folder or file is touched, so a line that fails here leaves nothing on
    // disk.
    if (input_.subtitles && words.empty() && voiceRenderHasLetterOrDigit(text))
        voiceRenderFail(PellamVoiceCheckpoint::Stage::subtitleAlignment,
                        "The audio for line " + std::to_string(line) +
                            " is complete, but its subtitle words could not be aligned. Recover the existing audio; "
                            "do not generate it again.");

    std::error_code error;
    fs::create_directories(input_.folder, error);
    if (error)
        voiceRenderFail(PellamVoiceCheckpoint::Stage::fileWrite,
                        std::make_exception_ptr(platform::FileError(
                            "The voice-over folder \u201c" + platform::text::middleElided(input_.folder.string(), 80) +
                            "\u201d could not be created: " + error.message() + ".")));

    const fs::path file = voiceRenderClaimFile(input_.folder, text, stop_);
    AISpeechSynthesis::Output written;
    {
        // The inner scope gives the name back once the write has ended, before the checkpoint is
        // saved, and also when the write throws.
        VoiceRenderClaim claim(file);
        try {
            written = writeVoiceLine(samples->second, rate->second, words, file);
        } catch (...) {
            voiceRenderFail(PellamVoiceCheckpoint::Stage::fileWrite, std::current_exception());
        }
    }

    // Recorded after the file is written, so the checkpoint does not name a line whose write
    // failed. The buffers are dropped last, once the save has succeeded; from then on process
    // skips the line's slices.
    recovery_.value.outputs[static_cast<std::int64_t>(line)] =
        PellamVoiceCheckpoint::Output{FileURL::fromPath(written.url), written.duration, written.words};
    recovery_.save();
    samples_.erase(samples);
    rates_.erase(rate);
    words_.erase(line);
}

}  // namespace tavlen
