/*
 * Answers the download request of add_voiceover and ties an AI job to the installation of the
 * voice pack. The job is registered first, with callbacks that cancel the pack and read its
 * progress, and only then is the install started. The tool call answers at once with the job's id;
 * the outcome arrives later through a callback that ends the job as done, cancelled or failed.
 */
#include "Tavlen/ai/voiceover/AIVoiceDownload.h"

#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/voice/pack/KokoroVoicePack.h"
#include "Tavlen/voice/pack/KokoroVoicePackSource.h"
#include "Tavlen/voice/pack/KokoroVoiceStatus.h"

#include <exception>

namespace tavlen {

namespace {

using mcpkit::JSONValue;
using State = KokoroVoicePack::State;

// Stated when the pack's own size is unknown.
constexpr const char* kUsualSize = "333 MB";

// Ends the job as the install ended, unless it has ended already (a cancel from get_job).
void finish(const std::weak_ptr<AIJobs::Job>& weak, std::exception_ptr error) {
    // The callback does not own the job, so the job may be gone by the time the install ends.
    const auto job = weak.lock();
    if (!job || job->status != AIJobs::Status::running) return;
    if (!error) job->end(AIJobs::Status::done, "Orvik's voices are downloaded. Call add_voiceover with your lines.");
    else if (KokoroVoicePack::isCancellation(error)) job->end(AIJobs::Status::cancelled, "The download was stopped.");
    else job->end(AIJobs::Status::failed, KokoroVoicePack::describe(error));
}

}  // namespace

std::string AIVoiceoverTool::voicePackSizeText(const KokoroVoicePack& pack) {
    return KokoroVoiceStatus::packSize(pack).value_or(kUsualSize);
}

std::optional<AIToolResult> AIVoiceoverTool::downloadVoices(const AIToolArguments& arguments, AIJobs& jobs,
                                                            KokoroVoicePack& pack,
                                                            const std::optional<AICallContext>& context) {
    // False and absent both mean that the call carries on as an ordinary voice-over.
    if (arguments.boolean("download_voices") != true) return std::nullopt;
    if (pack.state().kind == State::Kind::installed)
        return AIToolResult::ok(JSONValue(JSONValue::Object{
            {"status", "installed"},
            {"next_step", "Orvik's voices are ready: call add_voiceover with your lines."}}));

    // The job's callbacks keep this bare pointer, so the pack must outlive every use of them.
    KokoroVoicePack* packPointer = &pack;
    auto job = jobs.registerJob(AIJobs::Kind::voices, context, [packPointer] { packPointer->cancel(); });
    // Outside the downloading state there is no fraction to show, so the job reports no progress
    // rather than 0.
    job->progress = [packPointer]() -> std::optional<double> {
        const State& state = packPointer->state();
        if (state.kind != State::Kind::downloading) return std::nullopt;
        return state.fraction;
    };
    // The pack joins a running install, so every job of one download ends with it; its answer
    // comes later on this thread, after this call has answered.
    std::weak_ptr<AIJobs::Job> weak = job;
    pack.install([weak](std::exception_ptr error) { finish(weak, error); });

    const std::string size = voicePackSizeText(pack);
    return AIToolResult::ok(JSONValue(JSONValue::Object{
        {"status", "downloading"},
        {"job_id", job->id},
        {"size", size},
        {"next_step", "Tell the user Orvik is downloading its own voices (about " + size +
                          "; progress also shows in Settings → Editing & Voices). Wait with get_job, then call add_voiceover "
                          "again without download_voices."}}));
}

}  // namespace tavlen
