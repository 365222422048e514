/*
 * Answers the inspect_video tool call: it checks the arguments, copies the timeline, starts an
 * inspection job and replies at once with the job's id. When a file is named, read access is
 * settled first and the file's length is read asynchronously, and the job starts only if that
 * length matches the timeline. runJob then creates the folder for the run, starts it and writes
 * the outcome into the job. The folder is owned jointly by the job record and the completion
 * callback, and it survives only if the run succeeds without being cancelled.
 */
#include "Tavlen/ai/inspect/AIInspectTool.h"
#include "Tavlen/ai/router/AIToolUtilities.h"

#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/media/read/MediaAssetCache.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "mcp-kit/MCPToolName.h"
#include "platform/system/Uuid.h"

#include <cmath>

namespace tavlen {

namespace fs = std::filesystem;
using mcpkit::JSONValue;
using mcpkit::MCPToolName;

namespace AIInspection {

namespace {
// Used both to name a new folder and to recognise it before deletion, so remove() does nothing to
// a path whose last part lacks it.
constexpr std::string_view kPrefix = "tavlen-inspection-";
}

std::shared_ptr<Folder> Folder::make() {
    auto folder = std::make_shared<Folder>(fs::temp_directory_path() /
                                           (std::string(kPrefix) + platform::Uuid::random().toString()));
    fs::create_directories(folder->path());
    return folder;
}

Folder::~Folder() { remove(); }

void Folder::remove() {
    // Only ever a folder of our own making: named by the prefix, directly in the temporary folder.
    if (path_.empty() || !path_.filename().string().starts_with(kPrefix)) return;
    // The error goes into a code instead of being thrown, because remove() also runs from the
    // destructor, where an escaping exception would end the program.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// A folder that cannot be created ends the job as failed before the run starts. Otherwise the
// callback given to run settles the job, and finished, if set, is called after the job has ended.
void runJob(RunInputs inputs, std::shared_ptr<AIJobs::Job> job, std::function<void()> finished) {
    auto end = [job, finished](AIJobs::Status status, std::string message) {
        job->end(status, std::move(message));
        if (finished) finished();
    };
    std::shared_ptr<Folder> folder;
    try {
        folder = Folder::make();
    } catch (const std::exception& e) {
        return end(AIJobs::Status::failed, e.what());
    }
    job->keeps = folder;
    inputs.folder = folder->path();
    // Copied out before inputs is moved into run. Reading it from inputs in the same call could
    // find it already moved away.
    const ExportCancellation cancel = inputs.cancel;
    run(std::move(inputs), [job, folder, cancel, end, finished](RunOutcome outcome) {
        // Cancellation wins over a result that arrives late: the result is dropped, the folder is
        // deleted and the job ends as cancelled.
        const bool stopped = cancel && cancel->isCancelled();
        if (auto* result = std::get_if<AIToolResult>(&outcome); result && !stopped) {
            // The auditions outlive the job's record: nothing of the inspection deletes them later.
            job->keeps.reset();
            folder->keep();
            job->images = result->images;
            job->end(AIJobs::Status::done, std::nullopt, result->payload);
            if (finished) finished();
            return;
        }
        // This text stays when a finished result is dropped because of cancellation. An error
        // replaces it with its own message, even in a cancelled run.
        std::string message = "The inspection was cancelled.";
        if (auto* error = std::get_if<std::exception_ptr>(&outcome)) {
            try {
                std::rethrow_exception(*error);
            } catch (const AIToolError& e) {
                message = e.message();
            } catch (const std::exception& e) {
                message = e.what();
            }
        }
        // The folder is deleted before the job is marked as ended, so whoever sees the final
        // status no longer finds it on disk.
        job->keeps.reset();
        folder->remove();
        end(stopped ? AIJobs::Status::cancelled : AIJobs::Status::failed, message);
    });
}

}  // namespace AIInspection

void AIInspectTool::install(AIToolRouter& router) {
    router.setBody(MCPToolName::inspectVideo,
                   [this](const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
                       inspectVideo(call, context, std::move(done));
                   });
}

// Bad arguments throw straight from here, while anything found wrong after the file has been read
// is answered through done.
void AIInspectTool::inspectVideo(const AIToolRouter::Call& call, const AICallContext& context,
                                 AIToolRouter::Done done) {
    VideoEditProject* project = &callProject(registry_, context);
    const AIToolArguments& args = call.arguments;

    AIInspection::RunInputs in;
    // Works on the state as it is at this moment, so the ranges, the length check and the run
    // agree with one another.
    in.timeline = project->state();
    const auto from = args.number("from");
    const auto to = args.number("to");
    auto ranges = AIInspection::ranges(in.timeline, from, to);
    in.ranges = std::move(ranges.ranges);
    in.duration = ranges.duration;
    in.silenceDB = args.number("silence_db").value_or(-45);
    in.minimumSilence = args.number("min_silence").value_or(0.5);
    // Written as a negated conjunction so that NaN, which fails every comparison, is refused as
    // well.
    if (!(in.silenceDB >= -80 && in.silenceDB <= -10 && in.minimumSilence >= 0.1 && in.minimumSilence <= 10))
        throw AIToolError("silence_db must be -80...-10; min_silence must be 0.1...10.");
    in.image = args.boolean("image").value_or(true);
    const auto file = args.string("file");
    if (!file) return done(startJob(std::move(in), context));

    const fs::path url = workspace_.fileURL(*file, context);
    // An access question is itself the answer to this call; the file is not opened until access
    // has been settled.
    if (auto question = workspace_.requireReadAccess({url}, "inspect", args, project, context)) return done(std::move(*question));
    in.file = url;
    using Loaded = std::variant<double, std::exception_ptr>;
    runThen(
        MediaRead::detail(),
        [url]() -> Loaded {
            try {
                return MediaAssetCache::asset(url).first->facts().duration;
            } catch (...) {
                // The failure travels back as a value and is rethrown in the callback, which turns
                // it into an answer.
                return std::current_exception();
            }
        },
        [this, alive = std::weak_ptr<bool>(alive_), in = std::move(in), context, done = std::move(done)](
            Loaded loaded) mutable {
            if (alive.expired()) return;  // the bridge and its router are gone: nobody to answer
            try {
                if (auto* error = std::get_if<std::exception_ptr>(&loaded)) std::rethrow_exception(*error);
                const double length = std::get<double>(loaded);
                // Two frames, but at least 0.1 s: at 25 fps two frames are 0.08 s, so 0.1 applies,
                // while at 10 fps the limit is 0.2 s.
                const double tolerance = std::max(2 * in.timeline.frameRate.secondsPerFrame(), 0.1);
                if (!(std::abs(length - in.duration) <= tolerance))
                    throw AIToolError(
                        "file must be an export of this timeline with matching timestamps/length; open the matching "
                        "project first.");
                done(startJob(std::move(in), context));
            } catch (const AIToolError& e) {
                done(e);
            } catch (const std::exception& e) {
                done(AIToolError(e.what()));
            }
        });
}

AIToolResult AIInspectTool::startJob(AIInspection::RunInputs in, const AICallContext& context) {
    in.style = in.timeline.projectSubtitleStyle ? *in.timeline.projectSubtitleStyle : EncodeQueue::burnIn().burnInStyle();
    in.cancel = std::make_shared<ExportCancellationToken>();
    // The job's cancel action and the run share one token, which is how cancelling the job reaches
    // the work in progress.
    auto job = jobs_.registerJob(AIJobs::Kind::inspection, context, [cancel = in.cancel] { cancel->cancel(); });
    // Must be built before in is moved into runJob, since the reply still needs the ranges.
    const JSONValue checked = AIInspection::rangesJSON(in.ranges);
    AIInspection::runJob(std::move(in), job);
    return AIToolResult::ok(JSONValue(JSONValue::Object{
        {"job_id", job->id},
        {"status", "running"},
        {"checked_ranges", checked},
        {"next_step", "Wait with get_job; findings are suspects only. The project will not be changed."}}));
}

}  // namespace tavlen
