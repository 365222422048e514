#include "Tavlen/ai/project/AIProjectTools.h"
#include "Tavlen/ai/audio/AITranscribeTool.h"
#include "Tavlen/subtitles/transcription/SpeechEngine.h"
#include "Tavlen/ai/router/AIPlainHelpers.h"

#include "Tavlen/ai/film/AIFilmProductionCalls.h"
#include "Tavlen/ai/recording/AIScreenRecordingTool.h"
#include "Tavlen/ai/recording/AIScreenSystem.h"
#include "Tavlen/ai/bridge/AISession.h"
#include "Tavlen/ai/router/AIToolUtilities.h"
#include "Tavlen/editor/controller/DocumentSession.h"
#include "Tavlen/ai/project/AIViewTools.h"
#include "Tavlen/cloud/catalog/PellamModelsJSON.h"
#include "Tavlen/cloud/tasks/CloudTaskReport.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/workspace/ScreenRecordingCoordinator.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "Tavlen/export/plan/ExportPlan.h"
#include "Tavlen/voice/pack/KokoroVoiceStatus.h"
#include "core/media/ExportFileName.h"
#include "mcp-kit/MCPCatalogSync.h"
#include "mcp-kit/tools/MCPFilmSchema.h"
#include "platform/system/Bundle.h"
#include "platform/system/Places.h"

#include <QPointer>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <system_error>

namespace fs = std::filesystem;

namespace tavlen {

using mcpkit::JSONValue;
using mcpkit::MCPToolName;
namespace MCPBridge = mcpkit::MCPBridge;

namespace {

bool isProjectFile(const fs::path& file) {
    const std::string ext = lower(file.extension().string());
    return ext == ".orvik" || ext == ".tavlenproj";
}

// Far more than any file name holds; longer texts are refused before they are looked at.
constexpr std::size_t kMostTextBytes = 4096;
// Model ids are short words ("seedance-2-pro"); the film plan bounds them alike.
constexpr std::size_t kMostModelIDBytes = 160;

double rounded3(double seconds) { return std::round(seconds * 1000) / 1000; }

fs::path canonicalOrSame(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : canonical;
}

std::string sessionOf(const AICallContext& context) { return context.session.value_or("anonymous"); }

// What open_project tells about a project it loaded.
JSONValue::Members loadedFields(VideoEditProject& project, const fs::path& file) {
    JSONValue::Members fields{{"opened", file.string()},
                              {"duration", rounded3(project.state().duration())},
                              {"clips", static_cast<double>(project.state().allClips().size())}};
    if (!project.missingMedia().empty()) {
        JSONValue::Array missing;
        for (const std::string& path : project.missingMedia()) missing.emplace_back(path);
        fields.emplace_back("missing_media", JSONValue(std::move(missing)));
    }
    if (const std::vector<std::string>& repairs = project.document().loadRepairs(); !repairs.empty()) {
        JSONValue::Array repaired;
        for (const std::string& sentence : repairs) repaired.emplace_back(sentence);
        fields.emplace_back("repaired", JSONValue(std::move(repaired)));
    }
    return fields;
}

}  // namespace


AIProjectTools::AIProjectTools(OpenProjects& registry, AIJobs& jobs, AIProjectSessions& sessions)
    : registry_(registry), jobs_(jobs), sessions_(sessions) {}

void AIProjectTools::install(AIToolRouter& router) {
    rounds_ = &router.rounds();
    AIToolRouter::Projects projects;
    projects.mainProjectID = [this]() -> std::optional<std::string> { return registry_.shortID(registry_.primary()); };
    projects.isOpen = [this](const std::string& id) { return registry_.project(id) != nullptr; };
    projects.stamp = [this](const std::string& id) -> std::optional<MCPBridge::ProjectStamp> {
        VideoEditProject* project = registry_.project(id);
        if (!project) return std::nullopt;
        return sessions_.stamp(*project);
    };
    projects.project = [this](const std::string& id) { return registry_.project(id); };
    projects.resolve = [this](const std::optional<std::string>& project,
                              const std::optional<MCPBridge::ProjectStamp>& stamp,
                              const std::string& session) { return sessions_.resolveProject(project, stamp, session); };
    projects.settled = [this](MCPToolName tool, const JSONValue& arguments) -> std::optional<std::string> {
        if (tool != MCPToolName::recordScreen || !AIToolRouter::addsAnUnfinishedRecording(arguments) ||
            !recordingFromEarlierRunWaits())
            return std::nullopt;
        const std::string main = registry_.shortID(registry_.primary());
        // Another project named outright goes its own way: the tool tells where the recording lands.
        const std::string* named = arguments.stringMember("project");
        if (named && *named != main) return std::nullopt;
        return main;
    };
    projects.claim = [this](const std::string& id, const std::string& session, const std::string& client) {
        if (VideoEditProject* project = registry_.project(id)) sessions_.claim(*project, session, client);
    };
    projects.saveIfNeverSaved = [this](const AICallContext& context, AIToolResult result) {
        VideoEditProject* project = context.projectID ? registry_.project(*context.projectID) : nullptr;
        return project ? sessions_.saveIfNeverSaved(*project, std::move(result), context) : result;
    };
    projects.present = [this](const std::string& id, const std::string& session,
                              std::function<void(std::optional<AIToolError>)> then) {
        VideoEditProject* project = registry_.project(id);
        // The main window holds the primary project's editor; the others have windows of their own.
        if (!session_ || !project || project != &registry_.primary()) return then(std::nullopt);
        // Each session brings an editor forward once per loaded document, and never in the background.
        const bool front = session_->projectView(id) == AISession::ViewMode::visible &&
                           !session_->screenRecordingBusy() && session_->markShown(session, id, *project);
        session_->openMainWindow(*project, id, front, std::move(then));
    };
    router.setProjects(std::move(projects));
    auto bind = [this](auto member) {
        return [this, member](const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
            (this->*member)(call, context, std::move(done));
        };
    };
    router.setBody(MCPToolName::getStatus, bind(&AIProjectTools::getStatus));
    router.setBody(MCPToolName::openProject, bind(&AIProjectTools::openProject));
    router.setBody(MCPToolName::newProject, bind(&AIProjectTools::newProject));
    router.setBody(MCPToolName::closeProject, bind(&AIProjectTools::closeProject));
    router.setBody(MCPToolName::saveProject, bind(&AIProjectTools::saveProject));
}

bool AIProjectTools::visible(const AICallContext& context) const {
    return !views_ || !views_->isBackground(sessionOf(context));
}

std::string AIProjectTools::shownIn(VideoEditProject& project) {
    if (&project == &registry_.primary()) return "main window";
    return registry_.window(&project) ? "own window" : "background (no window)";
}

CloudTaskReport AIProjectTools::cloudTaskReport() {
    std::vector<CloudTaskReport::Project> open;
    for (VideoEditProject* project : registry_.allProjects())
        open.push_back({project->documentGeneration(), project->displayName(), shownIn(*project)});
    // The service's id of a generation comes from the AI job that follows it.
    auto serverJobID = [this](const std::string& id) -> std::optional<std::string> {
        const auto job = jobs_.job(id);
        if (!job) return std::nullopt;
        const JSONValue status = job->statusJSON();
        const std::string* pellamID = status.stringMember("pellam_job_id");
        return pellamID ? std::optional<std::string>(*pellamID) : std::nullopt;
    };
    return CloudTaskReport::make(cloudTasks_, std::move(open), serverJobID);
}

JSONValue AIProjectTools::summary(VideoEditProject& project) {
    const TimelineState& state = project.state();
    JSONValue::Members members{{"id", registry_.shortID(project)},
                               {"name", project.displayName()},
                               {"saved_to_disk", project.documentURL().has_value()},
                               {"unsaved_changes", project.hasUnsavedChanges()},
                               {"duration", rounded3(state.duration())},
                               {"clips", static_cast<double>(state.allClips().size())},
                               {"empty", state.isEmpty()}};
    if (project.documentURL()) members.emplace_back("path", project.documentURL()->string());
    if (!project.missingMedia().empty()) {
        JSONValue::Array missing;
        for (const std::string& path : project.missingMedia()) missing.emplace_back(path);
        members.emplace_back("missing_media", JSONValue(std::move(missing)));
    }
    return JSONValue::object(members);
}

void AIProjectTools::getStatus(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
    // Read in this order, and the one model only when models are asked for: a model id sent
    // without models=true is never read, so it cannot refuse the call.
    const bool listingModels = call.arguments.boolean("models").value_or(false);
    const std::optional<std::string> model =
        listingModels ? call.arguments.string("model", kMostModelIDBytes) : std::nullopt;
    const bool filmContract = call.arguments.boolean("film_contract").value_or(false);
    const bool listingScreens = call.arguments.boolean("screen").value_or(false);
    VideoEditProject* contextProject = call.contextProject ? registry_.project(*call.contextProject) : nullptr;
    if (!contextProject) contextProject = &registry_.primary();
    const std::string session = sessionOf(context);
    const AIProjectOwnership& ownership = sessions_.ownership();
    const auto runningJobs = jobs_.runningJobs();
    auto stopped = [this](const std::string& id) {
        AIRound* round = rounds_ ? rounds_->find(id) : nullptr;
        return round && round->phase() == AIRound::Phase::stopped;
    };
    const std::string contextID = registry_.shortID(*contextProject);
    const CloudTaskReport cloudTasks = cloudTaskReport();

    JSONValue::Array projects;
    for (VideoEditProject* project : registry_.allProjects()) {
        const std::string id = registry_.shortID(*project);
        JSONValue::Members entry{{"id", id},
                                 {"name", project->displayName()},
                                 {"shown_in", shownIn(*project)},
                                 {"unsaved_changes", project->hasUnsavedChanges()}};
        entry.emplace_back("cloud_task_summary", cloudTasks.summary(project->documentGeneration()).jsonValue());
        entry.emplace_back("cloud_task_ids", cloudTasks.taskIDs(project->documentGeneration()));
        if (project->documentURL()) entry.emplace_back("path", project->documentURL()->string());
        auto owner = ownership.owners.find(id);
        const bool current = owner != ownership.owners.end() && owner->second.token == sessions_.stamp(*project).token;
        entry.emplace_back("yours", current && owner->second.session == session);
        if (current && owner->second.session != session) entry.emplace_back("edited_by", owner->second.client);
        entry.emplace_back("view", views_ ? views_->projectView(id) : "visible");
        if (stopped(id)) entry.emplace_back("stopped_by_user", true);
        JSONValue::Array jobIDs;
        for (const auto& job : runningJobs)
            if (job->project == id) jobIDs.emplace_back(job->id);
        if (!jobIDs.empty()) entry.emplace_back("running_jobs", JSONValue(std::move(jobIDs)));
        projects.emplace_back(JSONValue::object(entry));
    }
    JSONValue::Array folders;
    for (const fs::path& folder : workspace().folders()) folders.emplace_back(folder.string());
    JSONValue::Array running;
    for (const auto& job : runningJobs) running.push_back(job->statusJSON(queuePosition_));
    const std::string version = platform::Bundle::shortVersion();
    JSONValue status = JSONValue::object({
        {"app_version", version.empty() ? "dev" : version},
        {"mcp_catalog", mcpkit::MCPCatalogSync::statusJSON()},
        {"project", summary(*contextProject)},
        {"projects", JSONValue(std::move(projects))},
        {"cloud_tasks", cloudTasks.jsonValue()},
        {"folders", JSONValue(std::move(folders))},
        {"output_folder", workspace().outputFolder(AIWorkspace::OutputKind::exports, contextProject, context).string()},
        {"jobs", JSONValue(std::move(running))},
        {"stopped_by_user", stopped(contextID)},
        {"view", views_ ? views_->projectView(contextID) : "visible"},
        {"orvik_voices", KokoroVoiceStatus::statusLine(KokoroVoicePack::shared().state(),
                                                       KokoroVoiceStatus::packSize(KokoroVoicePack::shared()))},
        // The on-device recogniser that generate_subtitles and transcribe use: ready once a
        // language's model is installed.
        {"subtitle_generation", !AITranscribeTool::speechEngine().installedLocales().empty()},
    });
    std::optional<JSONValue> generation = cloudStatus_ ? cloudStatus_() : std::nullopt;
    if (filmContract || recorder_ || generation) {
        JSONValue::Object members = *status.objectValue();
        if (generation) members.emplace("generation", std::move(*generation));
        if (filmContract) members.emplace("film_contract", mcpkit::MCPFilmSchema::contract());
        if (recorder_) {
            if (!screen_) screen_ = makeSystemAIScreenSystem();
            members.emplace("screen_recording",
                            AIScreenRecordingTool::statusJSON(listingScreens, recorder_->state(), *screen_,
                                                              screenJob_ ? screenJob_() : AIScreenRecordingTool::StatusJob{}));
        }
        status = JSONValue(std::move(members));
    }
    if (!listingModels) return done(AIToolResult::ok(std::move(status)));
    // The catalogue may have to be fetched: the answer waits for it, the main thread does not.
    auto answer = [status = std::move(status), done = std::move(done)](JSONValue models) {
        JSONValue::Object members = *status.objectValue();
        members.emplace("generation_models", std::move(models));
        done(AIToolResult::ok(JSONValue(std::move(members))));
    };
    if (generationModels_) return generationModels_(model, std::move(answer));
    pellamModelsJSON(model, std::move(answer));
}

AIToolResult AIProjectTools::adopt(VideoEditProject& project, const AICallContext& context, JSONValue::Members fields) {
    const std::string id = registry_.shortID(project);
    sessions_.claim(project, sessionOf(context), context.client);
    workspace().adoptSessionFolder(id, sessionOf(context));
    // Undoing the round later never goes back past the opening.
    if (rounds_) rounds_->round(id).takeSnapshot(project);
    fields.emplace_back("project", id);
    fields.emplace_back("shown_in", shownIn(project));
    fields.emplace_back("next_step", "Pass project=\"" + id +
                                         "\" on the calls for this project, especially when you edit several at once "
                                         "(calls without project go to the one you opened last).");
    AIToolResult result = AIToolResult::ok(JSONValue::object(fields));
    result.stamp = sessions_.stamp(project);
    return result;
}

void AIProjectTools::showInMainWindow(VideoEditProject& project, const std::string& session) {
    registry_.bringToFront(project);
    // Shown for this session and document: the router does not bring the editor forward again.
    if (session_) session_->markShown(session, registry_.shortID(project), project);
}

bool AIProjectTools::recordingFromEarlierRunWaits() const {
    if (!recorder_ || !recorder_->isBusy()) return false;
    const auto pending = recorder_->pendingDecision();
    return pending && pending->fromEarlierRun;
}

bool AIProjectTools::mainWindowFree(const std::string& session) const {
    // The main window's project stays while a recording waits: it cannot close then.
    return !openingInMainWindow_ && sessions_.canReuseMainWindow(session) && !recordingFromEarlierRunWaits();
}

void AIProjectTools::refuseWhileRecording(bool opening) const {
    if (!recorder_ || !recorder_->isBusy()) return;
    // After a relaunch the session's projects are closed and the recording found at launch
    // belongs to none of them: opening one is the way to a project to add it to.
    const bool earlierRun = recordingFromEarlierRunWaits();
    if (opening && earlierRun) return;
    throw AIToolError(AIScreenRecordingTool::busyMessage(
        *recorder_, earlierRun ? "projects cannot be closed now" : "projects cannot be opened, created or closed now"));
}

void AIProjectTools::openProject(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
    const fs::path file = workspace().fileURL(call.arguments.requiredString("path"), context);
    const AIToolError notAProject(file.string() +
                                  " is not an existing Orvik project (.orvik, or .tavlenproj from before the rename).");
    if (!isProjectFile(file)) throw notAProject;
    // A project outside what the AI may read opens only once the user agreed, as a read does: its
    // folder then becomes the project's own. Asked first, so the answer tells nothing about
    // what exists there.
    VideoEditProject* current = call.contextProject ? registry_.project(*call.contextProject) : nullptr;
    if (auto question = workspace().requireReadAccess({file}, "open", call.arguments, current, context))
        return done(std::move(*question));
    std::error_code error;
    if (!fs::is_regular_file(file, error)) throw notAProject;
    refuseWhileRecording(true);
    const std::string session = sessionOf(context);
    for (const AIOpenProject& open : sessions_.openProjects()) {
        VideoEditProject* project = registry_.project(open.id);
        if (!project || !project->documentURL() || !OpenProjects::sameFile(*project->documentURL(), file)) continue;
        const AIProjectResolution decision = sessions_.ownershipForOpening(open, session);
        if (decision.kind == AIProjectResolution::Kind::refused) throw AIToolError(decision.value);
        if (visible(context)) registry_.bringToFront(*project);
        return done(adopt(*project, context, {{"opened", file.string()}, {"already_open", true}}));
    }
    sessions_.ensureRoomForAnotherProject(session);
    auto failed = [file](const std::optional<std::string>& notice) {
        return AIToolError(notice.value_or("Orvik could not open " + file.filename().string() + "."));
    };
    const bool shown = visible(context);
    if (shown && mainWindowFree(session)) {
        VideoEditProject& primary = registry_.primary();
        openingInMainWindow_ = true;
        return primary.open(file, [this, context, session, file, failed, &primary, done = std::move(done)] {
            openingInMainWindow_ = false;
            if (!primary.documentURL() || !OpenProjects::sameFile(*primary.documentURL(), file))
                return done(failed(primary.notice()));
            showInMainWindow(primary, session);
            answerOpened(primary, context, file, done);
        });
    }
    registry_.openProject(file, shown ? OpenProjects::Show::front : OpenProjects::Show::none,
                          [this, context, file, failed, done = std::move(done)](VideoEditProject* project) {
                              if (!project) return done(failed(registry_.failure));
                              answerOpened(*project, context, file, done);
                          });
}

void AIProjectTools::answerOpened(VideoEditProject& project, const AICallContext& context, const fs::path& file,
                                  AIToolRouter::Done done) {
    done(adopt(project, context, loadedFields(project, file)));
}

void AIProjectTools::requireVersionLabel(const fs::path& folder, const std::optional<std::string>& label,
                                         const std::string& session) {
    if (label) return;
    for (VideoEditProject* project : sessions_.projects(session)) {
        if (!project->documentURL()) continue;
        if (canonicalOrSame(project->documentURL()->parent_path()) == canonicalOrSame(folder))
            throw AIToolError("Not created: you already have " + registry_.shortID(*project) + " " +
                              project->displayName() +
                              " open in this folder. Pass version (a short label such as \"30s\", \"vertical\" or "
                              "\"v2\") so the files are told apart: <name> - <version>.");
    }
}

void AIProjectTools::newProject(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
    const std::optional<fs::path> opened = workspace().openedFolder(context);
    const std::string defaultName = opened ? opened->filename().string() : localized("Untitled");
    // Names and folders are bounded before anything reads them: a name ends up in a file name
    // and in the window's labels.
    const std::optional<std::string> version = call.arguments.string("version", kMostTextBytes);
    const std::optional<std::string> name = call.arguments.string("name", kMostTextBytes);
    const std::optional<std::string> folderText = call.arguments.string("folder", kMostTextBytes);
    const std::optional<std::string> label = cleanVersionLabel(version);
    const std::string stem = projectName(ExportFileName::stem(name.value_or(defaultName), "orvik", defaultName), label);
    refuseWhileRecording(true);
    const std::string session = sessionOf(context);
    sessions_.ensureRoomForAnotherProject(session);
    const fs::path folder =
        folderText ? workspace().writeURL("folder", *folderText, context, "Not created")
                   : workspace().outputFolder(AIWorkspace::OutputKind::projects, &registry_.primary(), context);
    requireVersionLabel(folder, label, session);
    // The name is refused in this tool's words before a free one is looked for.
    AIWorkspace::refuseUnwritable(folder / (stem + ".orvik"), "Not created");
    const fs::path file = ExportFileName::unoccupied(folder, stem, "orvik", exists);
    AIWorkspace::refuseUnwritable(file, "Not created");
    if (auto question = workspace().requireWriteAccess(file, call.arguments, &registry_.primary(), context))
        return done(std::move(*question));
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw AIToolError(error.message());
    const bool shown = visible(context);
    if (shown && mainWindowFree(session)) {
        VideoEditProject& primary = registry_.primary();
        primary.newProject();
        if (!primary.isUntitled() || !primary.state().isEmpty() || !primary.saveAs(file))
            throw AIToolError(primary.notice().value_or("Orvik could not save the new project to " + file.string() + "."));
        showInMainWindow(primary, session);
        return done(adopt(primary, context, {{"created", file.string()}}));
    }
    VideoEditProject* project = registry_.createProject(file, shown ? OpenProjects::Show::front : OpenProjects::Show::none);
    if (!project)
        throw AIToolError(registry_.failure.value_or("Orvik could not save the new project to " + file.string() + "."));
    done(adopt(*project, context, {{"created", file.string()}}));
}

void AIProjectTools::closeProject(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
    const std::optional<std::string> id = call.arguments.string("project");
    if (!id) throw AIToolError("Pass project: the id (p1, p2\u2026) open_project or new_project gave you.");
    const std::string session = sessionOf(context);
    VideoEditProject* project = registry_.project(*id);
    const auto& owners = sessions_.ownership().owners;
    auto owner = owners.find(*id);
    if (!project || owner == owners.end() || owner->second.session != session)
        throw AIToolError("Not closed: " + *id + " is not one of your open projects. Only close projects you opened or created.");
    refuseWhileRecording(false);
    std::string busy;
    for (const auto& job : jobs_.runningJobs())
        if (job->project == *id) busy += (busy.empty() ? "" : ", ") + job->id;
    if (!busy.empty())
        throw AIToolError("Not closed: " + *id + " still has a job running (" + busy + "). " +
                          "Wait for it with get_job or stop it with cancel_job, then close the project.");
    const MCPBridge::ProjectStamp closedStamp = sessions_.stamp(*project);
    const std::optional<fs::path> path = project->documentURL();
    auto refused = [&] {
        return AIToolError("Not closed: Orvik could not save " + *id + " (" + project->notice().value_or("unknown error") + ").");
    };
    if (project == &registry_.primary()) {
        if (project->isUntitled() && !project->state().isEmpty() && !sessions_.saveToDefaultPlace(*project, context))
            throw refused();
        if (!project->saveIfNeeded() || !registry_.resetPrimary()) throw refused();
        sessions_.release(*project);
    } else {
        // The registry releases a project it drops; a refused close keeps everything as it was.
        if (!registry_.close(*project)) throw refused();
        if (registry_.project(*id)) sessions_.release(*project);
    }
    JSONValue::Members members{{"closed", *id}};
    if (path) members.emplace_back("saved_to", path->string());
    JSONValue::Array yours;
    for (VideoEditProject* mine : sessions_.projects(session)) yours.emplace_back(registry_.shortID(*mine));
    members.emplace_back("your_open_projects", JSONValue(std::move(yours)));
    AIToolResult result = AIToolResult::ok(JSONValue::object(members));
    result.stamp = closedStamp;
    done(result);
}

void AIProjectTools::saveProject(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
    VideoEditProject* project = &callProject(registry_, context);
    AIFilmProductionCalls::refuseRevisionWithoutProduction(call.arguments);
    if (!AIFilmProductionCalls::authorsProduction(call.arguments)) return done(ordinarySave(call.arguments, context, *project));
    AIRound* round = rounds_ && context.projectID ? &rounds_->round(*context.projectID) : nullptr;
    QPointer<VideoEditProject> guard(project);
    const AIFilmProductionCapture::ReadAccess access{workspace(), workspace().access(), context};
    AIFilmProductionCalls::saveWithProduction(
        call.arguments, *project, access, round,
        [this, arguments = call.arguments, context, guard] {
            if (!guard) throw AIToolError("Orvik could not save the project.");
            return ordinarySave(arguments, context, *guard);
        },
        std::move(done));
}

AIToolResult AIProjectTools::ordinarySave(const AIToolArguments& arguments, const AICallContext& context,
                                          VideoEditProject& saved) {
    VideoEditProject* project = &saved;
    std::optional<fs::path> target;
    if (auto path = arguments.string("path", kMostTextBytes)) {
        target = workspace().writeURL("path", *path, context, "Not saved");
        if (!isProjectFile(*target)) target = fs::path(target->string() + ".orvik");
    } else if (project->documentURL()) {
        if (!project->saveIfNeeded()) throw AIToolError(project->notice().value_or("Orvik could not save the project."));
        return AIToolResult::ok(JSONValue::object({{"saved", project->documentURL()->string()}}));
    } else {
        target = workspace().outputFolder(AIWorkspace::OutputKind::projects, project, context) /
                 (AIProjectSessions::defaultFileStem(*project) + ".orvik");
    }
    if (!(project->documentURL() && OpenProjects::sameFile(*project->documentURL(), *target))) {
        const std::string ext = target->extension().string();
        AIWorkspace::refuseUnwritable(*target, "Not saved");
        target = ExportFileName::unoccupied(target->parent_path(), target->stem().string(),
                                            ext.empty() ? "" : ext.substr(1), exists);
    }
    AIWorkspace::refuseUnwritable(*target, "Not saved");
    if (auto question = workspace().requireWriteAccess(*target, arguments, project, context))
        return std::move(*question);
    std::error_code error;
    fs::create_directories(target->parent_path(), error);
    if (error) throw AIToolError(error.message());
    if (!project->saveAs(*target))
        throw AIToolError(project->notice().value_or("Orvik could not save the project to " + target->string() + "."));
    return AIToolResult::ok(JSONValue::object({{"saved", target->string()}}));
}

}  // namespace tavlen
