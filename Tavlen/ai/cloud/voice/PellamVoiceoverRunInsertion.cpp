// The end of a run on the timeline: the finished lines inserted once across retries and
// restarts (the clip identities are saved before any clip is placed), and the voice-over spoken
// by a local voice when the cloud cannot start.
#include "Tavlen/ai/bridge/AIRound.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceRunErrors.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceoverRun.h"
#include "Tavlen/ai/voiceover/AIVoiceoverTools.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "core/media/FileURL.h"
#include "model/rules/TimelinePasteLanding.h"
#include "model/timeline/TimelineState.h"

#include <variant>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

using VoiceInsertMade = std::variant<AIVoiceoverTool::Plan, AIToolError>;

}  // namespace

void PellamVoiceoverRun::insertFromRecovery(const std::vector<AISpeechSynthesis::Output>& outputs, std::stop_token stop) {
    bool open = false;
    onMain([&] { open = project_ && projectStillOpen(); }, stop);
    if (!open || !recovery_) throw AIToolError(goneBeforeResumeInsertText);

    // Which of the saved identities the timeline holds now.
    const std::vector<platform::Uuid> landing = recovery_->value.landingIDs;
    std::size_t found = 0;
    onMain(
        [&] {
            if (!project_) throw AIToolError(goneBeforeResumeInsertText);
            const TimelineState& state = project_->state();
            for (const platform::Uuid& id : landing)
                if (state.clip(id)) ++found;
        },
        stop);
    if (found > 0) {
        if (found < landing.size()) throw AIToolError(someAlreadyPresentText);
        recovery_->value.applied = JSONValue::object({{"already_inserted", true}});
        recovery_->save();
        finish(AIJobs::Status::done, savedInsertionFoundText);
        return;
    }

    // The lines read back as clips, from the playhead the run began at.
    const double base = recovery_->value.input.playhead;
    auto made = std::make_shared<std::optional<VoiceInsertMade>>();
    awaitOnMain(
        [&](std::function<void()> resume) {
            if (!project_) throw AIToolError(goneBeforeResumeInsertText);
            AICallContext context = context_.value_or(AICallContext{});
            context.projectID = projectID_;
            environment_.tools->importSpokenLines(input_, *project_, outputs, base, context,
                                                  [made, resume](VoiceInsertMade result) {
                                                      *made = std::move(result);
                                                      resume();
                                                  });
        },
        stop);
    if (const auto* refused = std::get_if<AIToolError>(&made->value())) throw *refused;
    AIVoiceoverTool::Plan plan = std::get<AIVoiceoverTool::Plan>(std::move(made->value()));

    // An earlier attempt saved the identities and stopped before its undo step: the new clips
    // take them, so that the next attempt recognises them.
    if (!landing.empty()) {
        if (landing.size() != plan.spoken.size()) throw AIToolError(landingMismatchText);
        for (std::size_t i = 0; i < plan.spoken.size(); ++i) {
            std::optional<EditClip> restored = TimelinePasteLanding::reidentified(plan.spoken[i].clip, landing[i]);
            if (!restored) throw AIToolError(identityNotRestoredText);
            plan.spoken[i].clip = std::move(*restored);
        }
    }
    checkStop(stop);
    insert(std::move(plan), stop);
}

void PellamVoiceoverRun::localFallback(const std::string& failure, std::stop_token stop) {
    checkStop(stop);
    AILocalVoices voices;
    onMain([&] { voices = environment_.tools->localVoices(); }, stop);
    // The reason the cloud gave up joins the new voice's note; a cloned voice has no local
    // stand-in, so there the reason itself is the error.
    input_ = input_.withLocalVoice(failure, voices);

    bool open = false;
    onMain([&] { open = projectStillOpen(); }, stop);
    if (!open) throw AIToolError(closedBeforeFallbackText);

    setStage(PellamVoiceCheckpoint::Stage::fileWrite);
    auto made = std::make_shared<std::optional<VoiceInsertMade>>();
    awaitOnMain(
        [&](std::function<void()> resume) {
            if (!project_) throw AIToolError(closedBeforeFallbackText);
            AICallContext context = context_.value_or(AICallContext{});
            context.projectID = projectID_;
            environment_.tools->importSpokenLines(input_, *project_, std::nullopt, std::nullopt, context,
                                                  [made, resume](VoiceInsertMade result) {
                                                      *made = std::move(result);
                                                      resume();
                                                  });
        },
        stop);
    if (const auto* refused = std::get_if<AIToolError>(&made->value())) throw *refused;
    AIVoiceoverTool::Plan plan = std::get<AIVoiceoverTool::Plan>(std::move(made->value()));

    // Written with the landing ids by the insertion's first save.
    if (recovery_)
        for (std::size_t i = 0; i < plan.spoken.size(); ++i) {
            const AISpeechSynthesis::Output& output = plan.spoken[i].output;
            recovery_->value.outputs[static_cast<std::int64_t>(i)] =
                PellamVoiceCheckpoint::Output{FileURL::fromPath(output.url), output.duration, output.words};
        }
    checkStop(stop);
    setStage(PellamVoiceCheckpoint::Stage::insertion);
    insert(std::move(plan), stop);
}

void PellamVoiceoverRun::insert(AIVoiceoverTool::Plan plan, std::stop_token stop) {
    // The identities are on disk before any clip is placed.
    if (recovery_) {
        if (recovery_->value.landingIDs.empty())
            for (const AIVoiceoverTool::Spoken& spoken : plan.spoken) recovery_->value.landingIDs.push_back(spoken.clip.id);
        recovery_->save();
    }
    checkStop(stop);

    // The test and the undo step in one main-thread turn: nothing can close the project between.
    // apply is one project mutation, so one undo step also inside an open group or gesture.
    AIToolResult result;
    std::optional<std::string> projectPath;
    onMain(
        [&] {
            if (!projectStillOpen()) throw AIToolError(changedBeforeInsertText);
            VideoEditProject& project = *project_;
            AICallContext context = context_.value_or(AICallContext{});
            context.projectID = projectID_;
            result = environment_.tools->apply(plan, project, context);
            if (environment_.rounds) environment_.rounds->round(projectID_).countChange();
            if (environment_.saveIfNeverSaved) result = environment_.saveIfNeverSaved(context, std::move(result));
            if (project_ && project_->documentURL()) projectPath = project_->documentURL()->lexically_normal().string();
        },
        stop);

    const JSONValue::Object* answer = result.payload.objectValue();
    JSONValue::Object extra = answer ? *answer : JSONValue::Object{};
    extra["project"] = projectID_;
    replaceExtra(std::move(extra));

    if (recovery_) {
        recovery_->value.applied = result.payload;
        recovery_->value.projectPath = projectPath;
        // A failed save fails the run although the clips are placed: their identities are on
        // disk already, so a resume finds them all and records the insertion then.
        recovery_->save();
    }

    // Which voice spoke, and why, is in the detail's "voice" object.
    finish(AIJobs::Status::done, insertedText);
}

}  // namespace tavlen
