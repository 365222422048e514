// generate_subtitles and translate_subtitles: checked at the call, then run as AI jobs that wait
#include "Tavlen/ai/router/AIPlainHelpers.h"
#include "Tavlen/ai/router/AIToolUtilities.h"
// in their lane of the work queue and are followed through the shared engines' own state.
#include "Tavlen/ai/subtitles/AISubtitleTools.h"

#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/bridge/AIWorkQueue.h"
#include "Tavlen/ai/export/AITextLanguage.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/media/subtitles/SubtitleFrameGeometry.h"
#include "Tavlen/subtitles/transcription/SpeechTranscriptionService.h"
#include "Tavlen/subtitles/transcription/SubtitleAudibleClipsTimeline.h"
#include "Tavlen/subtitles/transcription/TranscriptionTask.h"
#include "Tavlen/subtitles/translation/SubtitleTranslationService.h"
#include "Tavlen/subtitles/translation/TranslationJobCoordinator.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "core/tracks/SubtitleLanguageDetection.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Locales.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

namespace tavlen {

using mcpkit::JSONValue;
using mcpkit::MCPToolName;
using Stage = TranscriptionStage;

namespace {

// An id without a minimal tag is kept as written, so it can still be compared and listed.
std::string minimal(const std::string& id) { return platform::text::minimalLanguageTag(id).value_or(id); }

// The same language, and the same script when the request names one.
bool sameLanguage(const std::string& candidate, const std::string& requested) {
    // Maximizing fills in the likely script, so tags that leave it out can still be compared by
    // script below.
    const auto a = platform::text::maximizedLocale(candidate);
    const auto b = platform::text::maximizedLocale(requested);
    const std::string codeA = a ? a->language : std::string();
    const std::string codeB = b ? b->language : std::string();
    if (codeA != codeB) return false;
    // Only a script written in the request counts (a subtag of four letters), not a guessed one.
    bool namesScript = false;
    std::size_t from = 0;
    // Walks the subtags of the request. For "zh-Hans" it reads "zh" at 0 and "Hans" at 3, then
    // from becomes 8, past the size of 7, and the loop ends.
    while (from <= requested.size()) {
        const std::size_t end = std::min(requested.find_first_of("-_", from), requested.size());
        const std::string part = requested.substr(from, end - from);
        // The language itself, at position 0, never counts as a script. Neither does a
        // four-character subtag with digits, such as "1996" in "de-1996".
        if (from > 0 && part.size() == 4 &&
            std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isalpha(c) != 0; }))
            namesScript = true;
        from = end + 1;
    }
    // A request for "zh-Hant" accepts "zh-TW", whose likely script is Hant, and rejects "zh-CN". A
    // plain "zh" accepts both.
    return !namesScript || (a && b && a->script == b->script);
}

}  // namespace

std::string unknownLanguageMessage(std::exception_ptr failure, const std::string& otherwise, const std::string& tool) {
    // Rethrowing is how the type behind an exception_ptr is read, and a null one must not be
    // rethrown. Other exceptions are swallowed here and lead to the caller's own text.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const LanguageUndetectedError&) {
            return "Couldn't tell which language is spoken: the clips may hold only music or ambient sound, or too few "
                   "words. If someone speaks, call " +
                   tool + " again with language (for example en or zh-Hans); if nobody speaks, there is nothing to "
                   "transcribe.";
        } catch (...) {
        }
    }
    return otherwise;
}

// The fallback for projects without a subtitle style of their own; startTranscription measures the
// line capacity with it.
const BurnInStyle& AISubtitleTools::pageStyle() { return EncodeQueue::burnIn().burnInStyle(); }

std::optional<int> AISubtitleTools::maxLines(const AIToolArguments& arguments) {
    // A missing argument stays empty instead of turning into 1, so the caller can leave the
    // project's setting as it is.
    const auto value = arguments.integer("max_lines");
    if (!value) return std::nullopt;
    if (*value == 1 || *value == 2) return static_cast<int>(*value);
    throw AIToolError("max_lines is how many lines one subtitle may take: 1 (default) or 2.");
}

// A queue place means the job still waits; without one it is reported as running and
// queue_position is left out.
JSONValue AISubtitleTools::jobAnswer(const std::string& jobID, std::optional<int> queuePlace) {
    JSONValue::Object answer{{"job_id", jobID},
                             {"status", queuePlace ? "queued" : "running"},
                             {"next_step", "Call get_job with this job_id and wait_seconds 30 until the status is done."}};
    if (queuePlace) answer["queue_position"] = *queuePlace;
    return JSONValue(std::move(answer));
}

std::string AISubtitleTools::translationTarget(const std::string& requested, const std::optional<std::string>& source) {
    // Two passes, the close match before the loose one. With "pt-BR" listed ahead of "pt-PT", a
    // single loose pass would answer a request for "pt-PT" with "pt-BR". The list's own id is
    // returned, not the spelling of the request.
    const auto languages = SubtitleTranslationService::shared().targetLanguages(source);
    const std::string requestedMinimal = minimal(requested);
    for (const auto& language : languages)
        if (lower(language.id()) == lower(requested) || minimal(language.language) == requestedMinimal)
            return language.id();
    for (const auto& language : languages)
        if (sameLanguage(language.language, requested)) return language.id();
    // At most 40 languages are named, which keeps the message short.
    std::string list;
    for (std::size_t i = 0; i < languages.size() && i < 40; ++i)
        list += (i ? ", " : "") + minimal(languages[i].language);
    // Apertium translates only the pairs whose packages are installed; nothing is downloaded.
    throw AIToolError("This computer cannot translate into " + requested + ". Languages it can use: " + list + ".");
}

VideoEditProject& AISubtitleTools::projectOf(const AICallContext& context) {
    VideoEditProject* project = &callProject(registry_, context);
    return *project;
}

// --- generate_subtitles ----------------------------------------------------------------------

struct AISubtitleTools::Generation {
    // An id rather than a pointer, because the project may be closed while the job waits;
    // startTranscription looks it up again.
    std::string projectID;
    std::string language;
    std::optional<std::string> translateTo;
    TranscriptionTask::ClipFilter clips;
    // Weak, so the queued closure and the stage handler, which share this run, do not keep the job
    // alive.
    std::weak_ptr<AIJobs::Job> job;
    // False while the job waits and true from startTranscription on. It is shared with the job's
    // cancel action and progress closure.
    std::shared_ptr<bool> started = std::make_shared<bool>(false);
};

void AISubtitleTools::generateSubtitles(const Call& call, const AICallContext& context, Done done) {
    TranscriptionTask& task = TranscriptionTask::shared();
    // The refusals in this method come before the line setting is changed and before a job is
    // registered, so a call refused by them leaves neither behind.
    if (!task.isSpeechAvailable()) throw AIToolError("Speech transcription is not available on this computer.");
    const AIToolArguments& arguments = call.arguments;
    VideoEditProject& project = projectOf(context);
    auto run = std::make_shared<Generation>();
    run->projectID = *context.projectID;
    run->language = arguments.string("language").value_or("auto");
    if (lower(run->language) == "auto") run->language = "auto";
    // No source is given, because with "auto" the spoken language is not known until the
    // transcription has run.
    if (auto target = arguments.string("translate_to")) run->translateTo = translationTarget(*target, std::nullopt);
    const TimelineState state = project.state();
    if (auto ids = arguments.strings("clip_ids")) {
        const AIShortIDs table(state);
        std::unordered_set<platform::Uuid> filter;
        for (const std::string& id : *ids) filter.insert(table.resolve(id));
        run->clips = std::move(filter);
    }
    // Uses the filter the task gets later, so a call with nothing to transcribe is refused now and
    // not after its wait in the queue.
    if (SubtitleAudibleClips::collect(project.state(), run->clips).empty())
        throw AIToolError("There is no audible clip to transcribe (hidden and muted clips are skipped).");
    if (auto lines = maxLines(arguments)) {
        // maxLines lets through only 1 and 2. A project already at the wanted value is not
        // touched, so it gets no needless undo step.
        const int wanted = *lines < 2 ? 1 : 2;
        // Its own undo step, before the job: the generation that follows reads it.
        if (project.state().subtitleMaxLines != wanted) project.setSubtitleMaxLines(wanted);
    }

    std::weak_ptr<bool> started = run->started;
    auto job = jobs_.registerJob(AIJobs::Kind::subtitles, context, {});
    run->job = job;
    job->cancelAction = AIWorkQueue::cancelAction(queue_, job, run->started, [] { TranscriptionTask::shared().cancel(); });
    // The progress belongs to the shared task, which may be busy with another run while this job
    // waits. Until the flag is set, or once the run is gone, nothing is reported.
    job->progress = [started]() -> std::optional<double> {
        auto on = started.lock();
        if (!on || !*on) return std::nullopt;
        return TranscriptionTask::shared().progress();
    };
    // Submitted after the cancel action and progress are in place, so the job is complete whenever
    // the queue starts it.
    const std::optional<int> place =
        queue_.submit(job->id, AIWorkQueue::Lane::transcription, [this, run] { startTranscription(run); });
    done(AIToolResult::ok(jobAnswer(job->id, place), true));
}

void AISubtitleTools::startTranscription(const std::shared_ptr<Generation>& run) {
    *run->started = true;
    // A job that was cancelled or dropped while it waited stops here and leaves the shared task
    // alone.
    auto job = run->job.lock();
    if (!job || job->status != AIJobs::Status::running) return;
    VideoEditProject* project = registry_.project(run->projectID);
    if (!project) {
        job->end(AIJobs::Status::failed, "The project was closed before the transcription could start.");
        return;
    }
    TranscriptionTask& task = TranscriptionTask::shared();
    // Must come before the subscription: the stages of someone else's run would otherwise end this
    // job with that run's result.
    if (task.isBusy()) {
        job->end(AIJobs::Status::failed, TranscriptionTask::busyMessage);
        return;
    }
    const TimelineState& state = project->state();
    // Style, layout and canvas are read now and not at the call, so edits made while the job
    // waited count in the capacity.
    const BurnInStyle style = state.projectSubtitleStyle ? *state.projectSubtitleStyle : pageStyle();
    const PixelSize frame = state.canvasSize();
    const double capacity = SubtitleFrameGeometry::lineCapacity(style, state.subtitleLayout, frame.width, frame.height,
                                                                state.subtitleHighlight);
    // Subscribed before the start, so no stage of this run is missed; the stage left over from
    // an earlier run never reaches the handler, which only sees changes.
    stageSubscriptions_[job->id] =
        QObject::connect(&task, &TranscriptionTask::stageChanged, &anchor_, [this, run] { followTranscription(run); });
    task.start(*project, run->clips, run->language, capacity, run->translateTo);
    // A task that is not busy right after start counts as not started. The subscription goes as
    // well, or the stages of a later run would reach this job.
    if (!task.isBusy()) {
        endSubscription(job->id);
        job->end(AIJobs::Status::failed, "The transcription could not start.");
    }
}

void AISubtitleTools::endSubscription(const std::string& jobID) {
    // A job without an entry is ignored, so ending a subscription twice does no harm.
    auto it = stageSubscriptions_.find(jobID);
    if (it == stageSubscriptions_.end()) return;
    QObject::disconnect(it->second);
    stageSubscriptions_.erase(it);
}

void AISubtitleTools::followTranscription(const std::shared_ptr<Generation>& run) {
    auto job = run->job.lock();
    if (!job) return;
    const TranscriptionTask& task = TranscriptionTask::shared();
    const Stage& stage = task.stage();
    // A job that has already ended, for example by cancelling, keeps its status, but a final stage
    // still removes its subscription. Stages that are not final return from the switch and leave
    // the subscription in place.
    const bool running = job->status == AIJobs::Status::running;
    switch (stage.kind) {
    case Stage::Kind::done:
        if (running) job->end(AIJobs::Status::done, std::nullopt, JSONValue::object({{"lines", stage.cueCount}}));
        break;
    case Stage::Kind::failed:
        if (running)
            job->end(AIJobs::Status::failed, unknownLanguageMessage(task.failure(), stage.text, "generate_subtitles"));
        break;
    case Stage::Kind::cancelled:
        if (running) job->end(AIJobs::Status::cancelled);
        break;
    default: return;
    }
    endSubscription(job->id);
}

// --- translate_subtitles ---------------------------------------------------------------------

void AISubtitleTools::translateSubtitles(const Call& call, const AICallContext& context, Done done) {
    VideoEditProject& project = projectOf(context);
    const AIToolArguments& arguments = call.arguments;
    const TimelineState& state = project.state();
    if (!state.subtitle)
        throw AIToolError("The project has no subtitles yet. Generate them (generate_subtitles) or add lines first.");
    std::optional<std::string> source = arguments.string("source_language");
    // The source language is taken from the argument, then guessed from the original lines, then
    // read from the existing translation's record. The current text comes before the record, which
    // may describe older lines.
    if (!source) {
        std::vector<std::string> texts;
        for (const SubtitleCue& cue : state.subtitle->cues) texts.push_back(cue.text);
        source = guessTextLanguage(texts);
    }
    if (!source && state.subtitleCompanion) source = state.subtitleCompanion->sourceLanguage;
    if (!source) throw AIToolError("Orvik cannot tell which language the subtitles are in. Pass source_language.");
    const std::string requested = arguments.requiredString("target_language");
    // The source is passed along because the languages on offer depend on it.
    const std::string target = translationTarget(requested, source);
    // Compared by key, so one language written in two ways is still caught. When either side has
    // no key, the check is skipped.
    const auto sourceKey = SubtitleLanguageDetection::languageKey(*source);
    const auto targetKey = SubtitleLanguageDetection::languageKey(target);
    if (sourceKey && targetKey && *sourceKey == *targetKey)
        throw AIToolError("The subtitles are already in that language (" + *source + ").");
    const auto scopeWord = arguments.choice("scope", {"all", "missing"});
    // "missing" also covers translations that are out of date; leaving scope out means all lines.
    const auto scope = scopeWord == std::optional<std::string>("missing") ? SubtitleRetranslation::Scope::missingAndStale
                                                                          : SubtitleRetranslation::Scope::all;

    auto started = std::make_shared<bool>(false);
    auto job = jobs_.registerJob(AIJobs::Kind::translation, context, {});
    job->cancelAction =
        AIWorkQueue::cancelAction(queue_, job, started, [] { TranslationJobCoordinator::shared().cancel(); });
    // The closure belongs to the job and holds the flag weakly; the start closure below owns it.
    job->progress = [weak = std::weak_ptr<bool>(started)]() -> std::optional<double> {
        auto on = weak.lock();
        if (!on || !*on) return std::nullopt;
        const auto& phase = TranslationJobCoordinator::shared().phase();
        if (phase.kind != TranslationJobCoordinator::Phase::Kind::running) return std::nullopt;
        // 3 of 12 lines gives 0.25. The lower bound of 1 keeps a total of 0 from dividing by zero.
        return static_cast<double>(phase.completed) / std::max(phase.total, 1);
    };
    std::weak_ptr<AIJobs::Job> weakJob = job;
    const std::string projectID = *context.projectID;
    // Captures copies, because it may run after this call has returned and its locals are gone.
    auto start = [this, started, weakJob, projectID, scope, source, target] {
        *started = true;
        VideoEditProject* project = registry_.project(projectID);
        auto job = weakJob.lock();
        if (!job || job->status != AIJobs::Status::running) return;
        if (!project) return job->end(AIJobs::Status::failed, "The project was closed before the translation started.");
        SubtitleTranslationService::shared().translate(
            *project, scope, source, target, [weakJob](SubtitleTranslationService::Outcome outcome) {
                // The outcome can arrive after the job was cancelled, so the status is checked
                // again and an ended job is not ended twice.
                auto job = weakJob.lock();
                if (!job || job->status != AIJobs::Status::running) return;
                using Kind = SubtitleTranslationService::Outcome::Kind;
                switch (outcome.kind) {
                case Kind::translated: {
                    JSONValue::Object result{{"lines", outcome.count}};
                    // The service's message is added to the result only when there is one.
                    if (!outcome.message.empty()) result["held"] = outcome.message;
                    job->end(AIJobs::Status::done, std::nullopt, JSONValue(std::move(result)));
                    break;
                }
                case Kind::failed: job->end(AIJobs::Status::failed, outcome.message); break;
                // Counts as done, not failed, and carries a message in place of a line count.
                case Kind::nothingToTranslate:
                    job->end(AIJobs::Status::done, "Every line already had an up-to-date translation.");
                    break;
                // A superseded translation is reported as cancelled, since it did not finish.
                case Kind::cancelled:
                case Kind::superseded: job->end(AIJobs::Status::cancelled); break;
                }
            });
    };
    const std::optional<int> place = queue_.submit(job->id, AIWorkQueue::Lane::translation, start);
    // Answers at once with the job id; the outcome is read later through get_job.
    done(AIToolResult::ok(jobAnswer(job->id, place), true));
}

}  // namespace tavlen
