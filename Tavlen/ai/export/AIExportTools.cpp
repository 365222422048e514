/*
 * Runs a video export as a job that the caller starts with one tool call and follows by its id.
 * exportVideo checks project, engine, arguments and write access; queueExport freezes timeline and
 * settings in an ExportRequest, reserves the output path, registers the job and submits it to the
 * work queue. The queue calls startExport, which starts the exporter and watches for its end, and
 * finishExportJob turns the outcome into the job's result. cancelExport can step in before or
 * after the start. Reserved paths keep a waiting or running export's name from being picked again.
 */
#include "Tavlen/ai/export/AIExportTools.h"

#include "Tavlen/ai/router/AIPlainHelpers.h"
#include "Tavlen/ai/router/AIToolUtilities.h"
#include "Tavlen/ai/router/AIVideoEngine.h"
#include "Tavlen/ai/bridge/AIWorkQueue.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/export/AIExportNumbers.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/export/plan/ExportPlan.h"
#include "Tavlen/export/plan/ExportTimings.h"
#include "Tavlen/export/VideoEditExporter.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "Tavlen/media/subtitles/SubtitleFontFile.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "core/media/ExportFileName.h"
#include "core/media/FileURL.h"
#include "mcp-kit/MCPBridge.h"
#include "platform/text/ControlCharacters.h"


#include <nlohmann/json.hpp>

#include <cmath>
#include <system_error>

namespace fs = std::filesystem;

namespace tavlen {

using mcpkit::JSONValue;
using mcpkit::MCPToolName;

// Everything one export needs, shared by the job's callbacks and the queue. The timeline is a
// constant snapshot, so edits made while the job waits do not reach it. The job is held weakly
// because its own callbacks hold this request; a strong pointer would make a cycle that never
// frees.
struct AIExportTools::ExportRequest {
    VideoEditExporter::Owner owner;
    std::shared_ptr<const TimelineState> timeline;
    AIExportOptions::Choice choice;
    BurnInStyle style;
    std::optional<fs::path> fontURL;
    fs::path output;
    std::string outputPath;
    std::shared_ptr<ExportTimings> timings;
    bool started = false;
    std::weak_ptr<AIJobs::Job> job;
    JSONValue videoSize;
    JSONValue resolutionReport;
    JSONValue settingsJSON;
};

namespace {

std::string standardizedPath(const fs::path& path) { return mcpkit::MCPBridge::standardizedPath(path.string()); }

JSONValue::Object liveDetail(const ExportTimings& timings, const JSONValue& settingsJSON) {
    JSONValue::Object out;
    const JSONValue report = JSONValue::decode(timings.report().dump());
    if (const auto* members = report.objectValue()) out = *members;
    out.emplace("export_settings", settingsJSON);
    return out;
}

// Keys already present keep their values.
void addMissing(JSONValue::Object& into, const JSONValue::Object& from) {
    for (const auto& [key, value] : from) into.emplace(key, value);
}

double shortSide(const JSONValue& size) {
    if (!size.isObject()) return 0;
    const double w = size["width"] ? size["width"]->doubleValue().value_or(0) : 0;
    const double h = size["height"] ? size["height"]->doubleValue().value_or(0) : 0;
    return std::min(w, h);
}

// The file's name may hold a control character; a name made of it never does.
std::string stemOfURL(const std::string& url) {
    const auto path = FileURL::toPath(url);
    return platform::text::withoutControlCharacters((path ? *path : fs::path(url)).stem().string());
}

}  // namespace

AIExportTools::AIExportTools(OpenProjects& registry, AIJobs& jobs, AIWorkQueue& queue, AIWorkspace& workspace)
    : registry_(registry), jobs_(jobs), queue_(queue), workspace_(workspace) {}

AIExportTools::~AIExportTools() {
    // The watchers capture this but use the exporter as their context object, so Qt would keep
    // calling them after this object is gone if the exporter lives longer.
    for (auto& [id, connection] : completionWatchers_) QObject::disconnect(connection);
}

VideoEditExporter& AIExportTools::exporter() const { return exporter_ ? *exporter_ : VideoEditExporter::shared(); }

void AIExportTools::install(AIToolRouter& router) {
    router.setBody(MCPToolName::exportVideo, [this](const AIToolRouter::Call& call, const AICallContext& context,
                                                    AIToolRouter::Done done) { exportVideo(call, context, std::move(done)); });
}

// Tries the project's document name, then the first main clip, where a still image wins over the
// video source; an empty timeline gives "Timeline".
std::string AIExportTools::defaultStem(const VideoEditProject& project) {
    if (project.documentURL()) return project.documentURL()->stem().string();
    const TimelineState& state = project.state();
    if (state.mainClips.empty()) return "Timeline";
    const EditClip& first = state.mainClips.front();
    return first.stillImageURL ? stemOfURL(*first.stillImageURL) : stemOfURL(first.sourceURL.get());
}

bool AIExportTools::isOccupied(const fs::path& file) const {
    // A waiting export may have no file on disk yet, so its reserved path counts as taken too.
    // Both sides use standardizedPath, or two spellings of one path would not match.
    return tavlen::exists(file) || reserved_.contains(standardizedPath(file));
}

JSONValue AIExportTools::resolutionReport(const TimelineState& timeline, const JSONValue& output) {
    const PixelSize canvas = timeline.canvasSize();
    JSONValue::Array sources;
    double sourceShort = 0;
    for (const EditClip& clip : timeline.mainClips) {
        // Still images, audio-only clips and clips without media info have no video size to
        // compare, so they do not count as sources.
        if (clip.stillImageURL || clip.isAudioOnly || !clip.info) continue;
        const MediaSize size = clip.info->displaySize;
        sources.push_back(JSONValue::object({{"width", size.width}, {"height", size.height}}));
        sourceShort = std::max(sourceShort, std::min(size.width, size.height));
    }
    const double delivered = shortSide(output);
    return JSONValue::object(
        {{"canvas", JSONValue::object({{"width", canvas.width}, {"height", canvas.height}})},
         {"output", output},
         {"video_source_sizes", JSONValue(std::move(sources))},
         {"downscaled_from_video_source", delivered > 0 && delivered + 0.5 < sourceShort},
         {"notification",
          "Report source, canvas and delivered sizes separately in the conversation language. Explain any downscale; "
          "never describe a lower-resolution export as 2K because its source was 2K. Original media remains available; "
          "do not regenerate merely to change export settings."}});
}

// Gives a free file name without reserving it, so a second call can answer differently once
// another job has taken the name.
fs::path AIExportTools::outputFor(const AIToolArguments& arguments, const VideoEditProject& project,
                                  const AICallContext& context, const std::string& extension) {
    fs::path url;
    if (auto path = arguments.string("path")) {
        url = workspace_.writeURL("path", *path, context, "Not exported");
        // An extension that does not fit the kind of export is replaced: "cut.mov" becomes
        // "cut.mp4". Case is ignored, so "cut.MP4" is left alone here; the final name is built
        // from the stem and extension below.
        if (lower(url.extension().string()) != "." + extension) url.replace_extension(extension);
    } else {
        const std::string fallback = defaultStem(project);
        const std::string stem = ExportFileName::stem(arguments.string("name").value_or(fallback), extension, fallback);
        const std::string named = projectName(stem, cleanVersionLabel(arguments.string("version")));
        url = workspace_.outputFolder(AIWorkspace::OutputKind::exports, &project, context) / (named + "." + extension);
        AIWorkspace::refuseUnwritable(url, "Not exported");
    }
    const fs::path file = ExportFileName::unoccupied(url.parent_path(), url.stem().string(), extension,
                                                     [this](const fs::path& candidate) { return isOccupied(candidate); });
    // The file's own name, with its number and extension, is checked before any work is queued:
    // a name the file system cannot take would fail only at the final move.
    AIWorkspace::refuseUnwritable(file, "Not exported");
    return file;
}

void AIExportTools::exportVideo(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
    VideoEditProject* project = context.projectID ? registry_.project(*context.projectID) : nullptr;
    if (!project) throw AIToolError("Pass project: the id (p1, p2\u2026) open_project or new_project gave you.");
    if (project->state().mainClips.empty()) throw AIToolError("V1 is empty. Add clips before exporting.");
    // An export is not waited for: without a found engine the caller is told at once to come back.
    if (!AIVideoEngine::toolchain().runtime())
        throw AIToolError("Orvik's video engine is not ready yet. Try again in a moment.");
    const AIToolArguments& arguments = call.arguments;
    // The value is not used here. Reading it early lets an argument error stop the call before an
    // output is chosen; queueExport reads it again.
    [[maybe_unused]] const AIExportOptions::Choice choice = AIExportOptions::choice(arguments, exporter().settings());
    const std::string extension = VideoEditExportGraph::isAudioOnly(project->state()) ? "m4a" : "mp4";
    const fs::path output = outputFor(arguments, *project, context, extension);
    // Read after the place: a caller with a wrong path and a wrong flag hears of the path first.
    [[maybe_unused]] const std::optional<bool> burn = arguments.boolean("burn_subtitles");
    // The AI writes only where the user lets it: its folders, the project's, or a folder the
    // user agreed to.
    if (auto question = workspace_.requireWriteAccess(output, arguments, project, context)) return done(*question);
    queueExport(call, context, *project, output.parent_path(), done);
}

void AIExportTools::queueExport(const AIToolRouter::Call& call, const AICallContext& context, VideoEditProject& project,
                                const fs::path& agreedFolder, const AIToolRouter::Done& done) {
    if (project.state().mainClips.empty()) throw AIToolError("V1 is empty. Add clips before exporting.");
    auto timings = std::make_shared<ExportTimings>();
    const AIToolArguments& arguments = call.arguments;
    AIExportOptions::Choice choice = AIExportOptions::choice(arguments, exporter().settings());

    // A copy, so the subtitle changes below touch the export and not the open project.
    TimelineState timeline = project.state();
    const bool audioOnly = VideoEditExportGraph::isAudioOnly(timeline);
    const std::string extension = audioOnly ? "m4a" : "mp4";
    // Chosen again: while the engine started, another export may have taken the name.
    const fs::path output = outputFor(arguments, project, context, extension);
    // A different folder was not covered by the check in exportVideo and needs its own.
    if (output.parent_path() != agreedFolder)
        if (auto question = workspace_.requireWriteAccess(output, arguments, &project, context)) return done(*question);
    // The system's own error, which the router words; nothing is reserved.
    fs::create_directories(output.parent_path());

    // An absent argument compares unequal to false, so subtitles are hidden only on an explicit
    // false.
    if (arguments.boolean("burn_subtitles") == false) {
        timeline.subtitleHidden = true;
        timeline.translationHidden = true;
    }
    if (audioOnly) {
        timeline.subtitle.reset();
        timeline.subtitleCompanion.reset();
    }
    auto request = std::make_shared<ExportRequest>();
    request->style = timeline.projectSubtitleStyle ? *timeline.projectSubtitleStyle : EncodeQueue::burnIn().burnInStyle();
    // The face the preview draws the style with, as the export sheet picks it.
    if (auto face = SubtitleFontFile::styleFace(request->style.fontName, request->style.bold, request->style.italic))
        request->fontURL = face->file;
    request->settingsJSON = AIExportOptions::exportSettingsJSON(choice, timeline.frameRate);
    const PixelSize canvas = timeline.canvasSize();
    // Null for audio-only output; shortSide reads it as 0 and the report then shows no downscale.
    request->videoSize = audioOnly ? JSONValue(nullptr)
                                   : outputSizeJSON(choice.settings.resolution, timeline.frameRate.fps(), canvas.width,
                                                    canvas.height);
    request->resolutionReport = resolutionReport(timeline, request->videoSize);
    request->owner = {static_cast<long long>(project.documentGeneration()), project.displayName()};
    // The timeline and the choice are moved away here, so whatever reads them has to come before.
    request->timeline = std::make_shared<const TimelineState>(std::move(timeline));
    request->choice = std::move(choice);
    request->output = output;
    request->outputPath = standardizedPath(output);
    request->timings = timings;
    // Reserved before submission, since the job may wait in line with no file on disk.
    // startExport, finishExportJob or cancelExport gives the path back.
    reserved_.insert(request->outputPath);
    timings->mark("queue");

    auto job = jobs_.registerJob(AIJobs::Kind::exportVideo, context, [this, request] { cancelExport(request); });
    // Set before submit, because startExport needs the job to attach its watcher or report a
    // failure.
    request->job = job;
    job->progress = [this, request]() -> std::optional<double> {
        // Until this job starts, the exporter's progress would belong to another export.
        if (!request->started) return std::nullopt;
        return exporter().progress();
    };
    job->liveDetail = [request] { return liveDetail(*request->timings, request->settingsJSON); };

    const std::optional<int> place = queue_.submit(job->id, AIWorkQueue::Lane::exportVideo, [this, request] {
        startExport(request);
    });
    // The start may already have been tried inside submit, so a failure becomes an error of this
    // call and not a job id that leads nowhere.
    if (job->status == AIJobs::Status::failed)
        throw AIToolError(job->message.value_or("The export could not start."));

    JSONValue::Object answer;
    answer["job_id"] = job->id;
    answer["resolution_report"] = request->resolutionReport;
    answer["export_settings"] = request->settingsJSON;
    answer["status"] = place ? "queued" : "running";
    answer["path"] = output.string();
    answer["next_step"] = place ? "Another export is running; this one starts after it (queue_position). Wait with get_job."
                                : "Call get_job with this job_id and wait_seconds 30 until the status is done.";
    if (place) answer["queue_position"] = *place;
    answer["video"] = request->videoSize;
    done(AIToolResult::ok(JSONValue(std::move(answer))));
}

void AIExportTools::startExport(const std::shared_ptr<ExportRequest>& request) {
    // Marked first, because progress and cancelExport use the flag to decide whether the exporter
    // is working for this job.
    request->started = true;
    request->timings->mark("preparation");
    VideoEditExporter& engine = exporter();
    ExportRequest& r = *request;
    VideoEditExporter::Request work;
    work.state = r.timeline;
    work.encode = AIExportOptions::encodeOptions(r.choice);
    work.style = r.style;
    work.fontFile = r.fontURL;
    work.output = r.output;
    // Without a runtime the exporter says why in its message and starts nothing.
    engine.start(r.owner, MediaToolchain::shared().runtime(), std::move(work), r.timings);
    // The outcome of the start is read from the exporter's state: busy means the export is under
    // way, otherwise the code after this block reports the failure.
    if (engine.isExporting()) {
        auto job = r.job.lock();
        if (!job) return;
        const std::string id = job->id;
        completionWatchers_[id] = QObject::connect(&engine, &VideoEditExporter::isExportingChanged, &engine,
                                                   [this, request, id](bool exporting) {
                                                       if (exporting) return;
                                                       // The entry is removed before finishing, so a
                                                       // repeated signal finds nothing and the job is
                                                       // finished once.
                                                       auto it = completionWatchers_.find(id);
                                                       if (it == completionWatchers_.end()) return;
                                                       QObject::disconnect(it->second);
                                                       completionWatchers_.erase(it);
                                                       finishExportJob(request);
                                                   });
        return;
    }
    // Nothing will be written, so the name is free again. A job that has already ended keeps the
    // status it has.
    reserved_.erase(r.outputPath);
    r.timings->finish();
    if (auto job = r.job.lock(); job && job->status == AIJobs::Status::running) {
        job->end(AIJobs::Status::failed, engine.errorMessage().value_or("The export could not start."),
                 JSONValue(liveDetail(*r.timings, r.settingsJSON)));
    }
}

void AIExportTools::finishExportJob(const std::shared_ptr<ExportRequest>& request) {
    ExportRequest& r = *request;
    // Released before the early return, whatever the outcome; after a success the file on disk
    // keeps the name taken.
    reserved_.erase(r.outputPath);
    VideoEditExporter& engine = exporter();
    auto job = r.job.lock();
    if (!job || job->status != AIJobs::Status::running) return;
    const JSONValue::Object live = liveDetail(*r.timings, r.settingsJSON);
    // The finished path must be this request's own, since the exporter is shared between jobs and
    // may name a different file. With no matching file and no error message the job counts as
    // cancelled.
    if (engine.finishedURL() && standardizedPath(*engine.finishedURL()) == r.outputPath) {
        // exportResultJSON returns an object on both of its paths, which this dereference relies
        // on. Its keys win over live ones of the same name.
        JSONValue::Object detail = *exportResultJSON(r.output, r.videoSize, engine.finishedAudioLevels()).objectValue();
        detail.emplace("resolution_report", r.resolutionReport);
        addMissing(detail, live);
        job->end(AIJobs::Status::done, std::nullopt, JSONValue(std::move(detail)));
    } else if (engine.errorMessage()) {
        job->end(AIJobs::Status::failed, *engine.errorMessage(), JSONValue(live));
    } else {
        job->end(AIJobs::Status::cancelled, std::nullopt, JSONValue(live));
    }
}

void AIExportTools::cancelExport(const std::shared_ptr<ExportRequest>& request) {
    ExportRequest& r = *request;
    // A job that never started gets no other end for its timings.
    if (!r.started) r.timings->finish();
    auto job = r.job.lock();
    if (!job) return;
    // True means the job was still in line, so the exporter is not involved and the job ends here.
    // A started job is not ended here: once the exporter stops, the watcher calls finishExportJob,
    // which frees the name and sets the status.
    if (queue_.cancelWaiting(job->id)) {
        reserved_.erase(r.outputPath);
        job->end(AIJobs::Status::cancelled, "Cancelled while waiting in line; nothing was started.");
    } else if (r.started) {
        exporter().cancel();
    }
    if (!r.started) {
        JSONValue::Object detail;
        if (job->detail && job->detail->objectValue()) detail = *job->detail->objectValue();
        addMissing(detail, liveDetail(*r.timings, r.settingsJSON));
        job->detail = JSONValue(std::move(detail));
    }
}

JSONValue AIExportTools::exportResultJSON(const fs::path& output, const JSONValue& video,
                                          const std::optional<ExportAudioMixdown::Levels>& levels) {
    JSONValue::Object out;
    out["path"] = output.string();
    out["video"] = video;
    if (!levels) return JSONValue(std::move(out));
    auto tenth = [](double x) { return std::round(x * 10) / 10; };
    if (levels->loudnessLUFS) out["audio_loudness_lufs"] = tenth(*levels->loudnessLUFS);
    // The floor avoids log10(0), which is minus infinity: silence reads -180. A peak of 0.5 gives
    // about -6.02 and is written as -6.
    out["audio_peak_dbfs"] = tenth(20 * std::log10(std::max(static_cast<double>(levels->peak), 0.000000001)));
    const double limitedSeconds = static_cast<double>(levels->limitedFrames) / 48000;
    if (levels->limitedFrames >= 1) {
        out["audio_limited_seconds"] = std::round(limitedSeconds * 100) / 100;
        out["audio_max_reduction_db"] = tenth(levels->maxReductionDB);
    }
    // Up to 3 dB of limiting is reported as numbers only; the advice to lower the mix appears
    // above that.
    if (levels->maxReductionDB > 3) {
        const std::string reduction = AIExportNumbers::fixed(levels->maxReductionDB, 1);
        out["note"] = "The mix went over -1 dBFS for " + AIExportNumbers::fixed(limitedSeconds, 2) +
                      " s and the limiter pushed it down by up to " + reduction +
                      " dB. Lower the master fader (set_track master volume_db) by about " + reduction +
                      " dB, or the loud clips, and export again for a cleaner mix.";
    }
    return JSONValue(std::move(out));
}

}  // namespace tavlen
