// The transcription job of the transcribe tool: one at a time in the transcription lane, on the
// application's one transcription task, leaving its transcripts in the cache.
#include "Tavlen/ai/audio/AITranscribeTool.h"

#include "Tavlen/ai/router/AIPlainHelpers.h"
#include "Tavlen/ai/bridge/AIWorkQueue.h"
#include "Tavlen/ai/subtitles/AISubtitleTools.h"
#include "Tavlen/subtitles/transcription/TranscriptionErrors.h"
#include "Tavlen/subtitles/transcription/TranscriptionTask.h"

#include <QTimer>

#include <algorithm>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

// The stages in which the shared task's progress is passed on; in the others the job reports no
// figure.
bool transcriptStageWorks(const TranscriptionStage& stage) {
    using Kind = TranscriptionStage::Kind;
    switch (stage.kind) {
    case Kind::readingAudio:
    case Kind::transcribing:
    case Kind::detectingLanguage:
    case Kind::preparingModels:
    case Kind::segmenting:
    case Kind::translating: return true;
    default: return false;
    }
}

}  // namespace

// Answers at once with a job ID and never with the transcript. The caller reads that by calling
// transcribe again, which then looks in the store.
AIToolResult AITranscribeTool::startJob(const std::vector<SoundClip>& sounds, const std::string& given,
                                        const std::optional<AICallContext>& context) {
    const std::string language = lower(given) == "auto" ? "auto" : given;
    // Shared by the cancel action, the progress reader and the start. The transcription task is
    // one for the whole application, so until this is true its progress belongs to some other work
    // and must not be shown as this job's.
    auto started = std::make_shared<bool>(false);
    auto job = jobs_.registerJob(AIJobs::Kind::transcript, context, {});
    job->cancelAction = AIWorkQueue::cancelAction(queue_, job, started, [] { TranscriptionTask::shared().cancel(); });
    job->progress = [started]() -> std::optional<double> {
        if (!*started) return std::nullopt;
        TranscriptionTask& task = TranscriptionTask::shared();
        if (!transcriptStageWorks(task.stage())) return std::nullopt;
        // The task's first 0.85 is stretched over the whole job: 0.425 reads as 0.5, and anything
        // from 0.85 up reads as 1.
        return std::min(task.progress() / 0.85, 1.0);
    };
    // Weak, so that a waiting or running transcription does not keep the job alive.
    std::weak_ptr<AIJobs::Job> weak = job;
    auto begin = [started, sounds, language, weak] {
        *started = true;
        // A new task on the main thread, after this call has answered.
        QTimer::singleShot(0, [sounds, language, weak] { runJob(TranscriptionTask::shared(), sounds, language, weak); });
    };
    // A place in the queue means the job has to wait; no place means it starts now.
    const auto place = queue_.submit(job->id, AIWorkQueue::Lane::transcription, begin);
    JSONValue::Object answer{{"job_id", job->id}, {"status", place ? "queued" : "running"}};
    answer["next_step"] = std::string(place ? "Orvik is transcribing something else; this one starts after it (queue_position). "
                                            : "Transcribing on this computer. ") +
                          "Call get_job with this job_id and wait_seconds 30 until the status is done, " +
                          "then call transcribe again with the same arguments to read it.";
    if (place) answer["queue_position"] = *place;
    return AIToolResult::ok(JSONValue(std::move(answer)));
}

void AITranscribeTool::runJob(TranscriptionTask& task, std::vector<SoundClip> clips, std::string language,
                              std::weak_ptr<AIJobs::Job> weak) {
    task.transcribe(clips, std::move(language), [clips, weak](std::optional<TranscriptHarvester::Harvest> harvest,
                                                              std::exception_ptr error) {
        auto job = weak.lock();
        // The job may have ended or gone by the time the task reports, and a status already set
        // must not be overwritten.
        const bool running = job && job->status == AIJobs::Status::running;
        if (harvest) {
            JSONValue::Array unread;
            for (const SoundClip& c : clips) {
                // Remembered even when the job is no longer running, so that a later "auto"
                // request tries this language first. Skipped clips are recorded too.
                languageByFingerprint()[c.fingerprint] = harvest->locale;
                // Sounds that were skipped do not fail the job: it ends as done and names them in
                // could_not_read.
                if (harvest->skippedFingerprints.contains(c.fingerprint)) unread.push_back(c.name);
            }
            JSONValue::Object detail{{"language", harvest->locale},
                                     {"next_step", "Call transcribe again with the same clips (or file) to read the transcript."}};
            if (!unread.empty()) detail["could_not_read"] = std::move(unread);
            if (running) job->end(AIJobs::Status::done, std::nullopt, JSONValue(std::move(detail)));
            return;
        }
        if (!running) return;
        // A cancelled task also arrives as an error, and is told apart here so that it does not
        // show as a failure.
        if (TranscriptionErrors::isCancellation(error)) return job->end(AIJobs::Status::cancelled);
        job->end(AIJobs::Status::failed, unknownLanguageMessage(error, TranscriptionErrors::message(error, "The transcription failed."), "transcribe"));
    });
}

}  // namespace tavlen
