/*
 * Decides which open project an AI session's call works on, and whether that session may change
 * it. A call goes through resolve, which answers owned, unowned or refused without changing
 * anything; claim then records the session as owner together with the project's current token, and
 * release undoes that. A claim holds only while its token equals the project's, since the main
 * window keeps its short id when the user opens something else there. The ownership tables are
 * shared by reference, and the last-call times in them decide when a silent session's claim may be
 * passed over. The remaining methods guard the limit on open projects and save projects that have
 * no file yet.
 */
#include "Tavlen/ai/bridge/AIProjectSessions.h"
#include "Tavlen/ai/router/AIPlainHelpers.h"

#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/cloud/tasks/AppRunID.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "core/media/ExportFileName.h"
#include "core/media/FileURL.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace tavlen {

using mcpkit::JSONValue;
namespace MCPBridge = mcpkit::MCPBridge;

namespace {

// The pointer points into the given vector and is good only while that vector is neither changed
// nor destroyed; null when the id is not open.
const AIOpenProject* findOpen(const std::vector<AIOpenProject>& open, const std::string& id) {
    auto it = std::find_if(open.begin(), open.end(), [&](const AIOpenProject& p) { return p.id == id; });
    return it == open.end() ? nullptr : &*it;
}

// A session with no recorded call counts as quiet, and so does one whose last call is exactly
// quietBeforeTakeover ago, because the comparison is strict.
bool heardWithin(const AIProjectOwnership& ownership, const std::string& session, AIProjectOwnership::Clock::time_point now) {
    auto it = ownership.lastCall.find(session);
    return it != ownership.lastCall.end() && now - it->second < AIProjectSessions::quietBeforeTakeover;
}

std::string otherSessionText(const AIOpenProject& project, const AIProjectOwnership::Owner& owner, const std::string& list) {
    return "Not done: " + AIProjectSessions::describe(project.stamp) + " is being edited by another AI session (" +
           owner.client + "), and only that session may change it. Nothing was changed. " + list +
           " Ask the user which project to work on; open_project or new_project gives you a project of your own.";
}

std::string replacedText(const AIOpenProject& project) {
    return "Not done: the user opened another project in Orvik's main window, so the project you were editing there is "
           "not open any more. Open now: " +
           AIProjectSessions::describe(project.stamp) +
           ". Nothing was changed. Ask the user before you go on; to edit yours again, call open_project with its path.";
}

// Step 3 of the resolution, for a project named by the call or remembered for the session.
AIProjectResolution byID(const AIProjectSessions::ResolveInput& in, const std::string& id, const std::string& list) {
    // The checks run from the widest to the narrowest: is the id open, does anyone own it, is it
    // this session, is it still the same document. A quiet owner is not passed over here, unlike
    // for the main window in resolve: naming another session's project is refused however long
    // that session has been silent.
    const AIOpenProject* project = findOpen(in.open, id);
    if (!project)
        return AIProjectResolution::refused("Not done: no project " + id +
                                            " is open in Orvik (it was closed, or the id is wrong). Nothing was changed. " +
                                            list + " Use open_project to open one again.");
    auto owner = in.ownership->owners.find(id);
    if (owner == in.ownership->owners.end()) return AIProjectResolution::unowned(id);
    if (owner->second.session != in.session) return AIProjectResolution::refused(otherSessionText(*project, owner->second, list));
    // The id and the session match but the document behind the id has changed since the claim.
    // Without this check the session's next edit would land in the project the user just opened.
    if (owner->second.token != project->stamp.token) return AIProjectResolution::refused(replacedText(*project));
    return AIProjectResolution::owned(id);
}

}  // namespace

AIProjectSessions::AIProjectSessions(OpenProjects& registry, AIProjectOwnership& ownership, AIJobs& jobs,
                                     AIWorkspace& workspace)
    : registry_(registry), ownership_(ownership), jobs_(jobs), workspace_(workspace) {}

const std::string& AIProjectSessions::runID() { return appRunID(); }

// The token comes from the document generation, which is how a claim notices that the same window
// now holds another document. The path stays empty until the project has a file.
MCPBridge::ProjectStamp AIProjectSessions::stamp(const VideoEditProject& project) const {
    std::optional<std::string> path;
    if (project.documentURL()) path = project.documentURL()->string();
    return {appProjectToken(project.documentGeneration()), path, project.displayName(),
            registry_.shortID(project)};
}

std::vector<AIOpenProject> AIProjectSessions::openProjects() const {
    std::vector<AIOpenProject> out;
    // The main window's project is recognised by address, so the reference and the list must come
    // from the same registry.
    VideoEditProject* primary = &registry_.primary();
    for (VideoEditProject* project : registry_.allProjects())
        out.push_back({registry_.shortID(*project), stamp(*project), project == primary});
    return out;
}

// Gives for example "p2 Trip (/v/Trip.orvik)", or "p2 Trip (never saved)" when the stamp has no
// path. The id is left out when the stamp has none.
std::string AIProjectSessions::describe(const MCPBridge::ProjectStamp& stamp) {
    std::string out = stamp.id ? *stamp.id + " " : std::string();
    out += stamp.name;
    out += stamp.path ? " (" + *stamp.path + ")" : std::string(" (never saved)");
    return out;
}

// Names only the asking session's own projects; those of other sessions and unowned ones are left
// out, so the list can go into any refusal.
std::string AIProjectSessions::openProjectsList(const std::vector<AIOpenProject>& open, const AIProjectOwnership& ownership,
                                                const std::string& session) {
    std::string labels;
    for (const AIOpenProject& project : open) {
        auto owner = ownership.owners.find(project.id);
        if (owner == ownership.owners.end() || owner->second.session != session) continue;
        labels += (labels.empty() ? "" : "; ") + describe(project.stamp);
    }
    if (labels.empty()) return "You have no project open in Orvik now.";
    return "Your open projects: " + labels + ".";
}

// Works on its input alone and claims nothing: an unowned answer means the caller may go on to
// claim the project. The project is chosen in a fixed order: the one the call names, else the one
// the session opened last, else the main window's. in.ownership must not be null.
AIProjectResolution AIProjectSessions::resolve(const ResolveInput& in) {
    // This has to come before any id is looked up. Ids start again at p1 after a restart, so an
    // old p1 could otherwise match a different project that is open now.
    if (in.stamp && in.stamp->run() != in.runID) {
        std::string text = "Not done: Orvik was restarted after your last call, so " + describe(*in.stamp) +
                           " is no longer open and project ids start again at p1. Nothing was changed.";
        if (in.stamp->path)
            text += " To go on, call open_project with path \"" + *in.stamp->path + "\" and use the id it returns.";
        return AIProjectResolution::refused(text);
    }
    const std::string list = openProjectsList(in.open, *in.ownership, in.session);
    if (in.project) return byID(in, *in.project, list);
    const std::optional<std::string> last = in.ownership->lastOpened(in.session);
    // A remembered project that is no longer open is refused rather than replaced by the main
    // window's, so a session's edits do not silently move to another project.
    if (last) return byID(in, *last, list);

    auto primary = std::find_if(in.open.begin(), in.open.end(), [](const AIOpenProject& p) { return p.isPrimary; });
    if (primary == in.open.end()) return AIProjectResolution::refused("Not done: no project is open in Orvik.");
    auto owner = in.ownership->owners.find(primary->id);
    if (owner == in.ownership->owners.end()) return AIProjectResolution::unowned(primary->id);
    // Reached only by a session that names no project and remembers none. A stale claim belongs to
    // a document that has left the main window: its own session is told so, while any other
    // session may claim what stands there now.
    const bool stale = owner->second.token != primary->stamp.token;
    if (owner->second.session == in.session)
        return stale ? AIProjectResolution::refused(replacedText(*primary)) : AIProjectResolution::owned(primary->id);
    // Another session's claim blocks only while it is both current and recently heard from. If
    // either fails, the project is offered as unowned, and a later claim replaces the old owner.
    if (stale || !heardWithin(*in.ownership, owner->second.session, in.now)) return AIProjectResolution::unowned(primary->id);
    return AIProjectResolution::refused(otherSessionText(*primary, owner->second, list));
}

AIProjectResolution AIProjectSessions::resolveProject(const std::optional<std::string>& project,
                                                      const std::optional<MCPBridge::ProjectStamp>& stamp,
                                                      const std::string& session) const {
    return resolve({project, stamp, session, openProjects(), &ownership_, now_(), runID()});
}

void AIProjectSessions::claim(const VideoEditProject& project, const std::string& session, const std::string& client) {
    const std::string id = registry_.shortID(project);
    // Replaces any earlier owner without asking, so the right to the project must be settled
    // first, by resolveProject or ownershipForOpening.
    ownership_.owners[id] = {session, client, stamp(project).token};
    ownership_.markOpened(session, id);
    // Called after both tables are updated, so the listener already sees the new owner.
    if (claimed_) claimed_(id, session);
}

void AIProjectSessions::release(const VideoEditProject& project) {
    const std::string id = registry_.shortID(project);
    auto owner = ownership_.owners.find(id);
    if (owner == ownership_.owners.end()) return;
    // The id leaves the session's opened list too; otherwise the session's next call without a
    // project would still resolve to it. The owner entry is erased last because its session name
    // is needed for this lookup.
    if (auto list = ownership_.opened.find(owner->second.session); list != ownership_.opened.end())
        std::erase(list->second, id);
    ownership_.owners.erase(owner);
}

std::vector<VideoEditProject*> AIProjectSessions::projects(const std::string& session) const {
    std::vector<VideoEditProject*> out;
    auto list = ownership_.opened.find(session);
    if (list == ownership_.opened.end()) return out;
    // Oldest opened first. Ids the registry no longer knows are skipped, so the result can be
    // shorter than the list and holds no null pointers.
    for (const std::string& id : list->second)
        if (VideoEditProject* project = registry_.project(id)) out.push_back(project);
    return out;
}

bool AIProjectSessions::quiet(const std::string& session) const { return !heardWithin(ownership_, session, now_()); }

bool AIProjectSessions::canReuseMainWindow(const std::string& session) const {
    VideoEditProject& primary = registry_.primary();
    // All three must hold: no file, nothing in the edit and no unsaved changes. Otherwise reusing
    // the window would replace something the user has there.
    if (!primary.isUntitled() || !primary.state().isEmpty() || primary.hasUnsavedChanges()) return false;
    auto owner = ownership_.owners.find(registry_.shortID(primary));
    if (owner == ownership_.owners.end()) return true;
    // An empty window that someone claimed can still be reused when the claim is for an earlier
    // document, is the session's own, or belongs to a session that has gone quiet.
    return owner->second.token != stamp(primary).token || owner->second.session == session || quiet(owner->second.session);
}

AIProjectResolution AIProjectSessions::ownershipForOpening(const AIOpenProject& project, const std::string& session) const {
    auto owner = ownership_.owners.find(project.id);
    // A claim with another token is treated as no claim at all, since it was made for a document
    // that is not there any more.
    if (owner == ownership_.owners.end() || owner->second.token != project.stamp.token)
        return AIProjectResolution::unowned(project.id);
    if (owner->second.session == session) return AIProjectResolution::owned(project.id);
    if (quiet(owner->second.session)) return AIProjectResolution::unowned(project.id);
    // The 5 minutes are written out in this text, so a change of quietBeforeTakeover needs a
    // change here as well.
    return AIProjectResolution::refused("Not done: " + describe(project.stamp) + " is open and another AI session (" +
                                        owner->second.client +
                                        ") is editing it right now. Nothing was changed. Ask the user: if that session "
                                        "is finished, try again after it has been quiet for 5 minutes, or the user can "
                                        "close the project in Orvik.");
}

// Returns normally while there is room and throws AIToolError at the limit, so it has to run
// before anything is opened.
void AIProjectSessions::ensureRoomForAnotherProject(const std::string& session) {
    // Nothing is closed to make room: a quiet session's projects stay open until someone closes them.
    if (registry_.allProjects().size() < OpenProjects::kLimit) return;
    std::string closable;
    const auto running = jobs_.runningJobs();
    for (VideoEditProject* project : projects(session)) {
        // A project without a file is not suggested for closing, as there would be nothing to open
        // again.
        if (!project->documentURL()) continue;
        const std::string id = registry_.shortID(*project);
        // A project that a running job still works on is not suggested either. Jobs registered
        // without a project hold nothing back.
        if (std::any_of(running.begin(), running.end(), [&](const auto& job) { return job->project == id; })) continue;
        closable += (closable.empty() ? "" : "; ") + describe(stamp(*project));
    }
    std::string text = "Not done: Orvik already has " + std::to_string(OpenProjects::kLimit) +
                       " projects open, the most it keeps at once. Nothing was opened.";
    text += closable.empty() ? std::string(" Close a project you have finished with close_project first.")
                             : " Close finished ones first with close_project: " + closable + ".";
    throw AIToolError(text);
}

std::string AIProjectSessions::defaultFileStem(const VideoEditProject& project) {
    const std::string untitled = localized("Untitled");
    std::string name = untitled;
    const auto& clips = project.state().mainClips;
    if (!clips.empty()) {
        const EditClip& first = clips.front();
        // A still image's own file names the project in preference to the clip's source. A clip
        // from "beach.mp4" gives "beach"; only the last extension is dropped, so "a.b.mp4" gives
        // "a.b".
        const std::string url = first.stillImageURL.value_or(first.sourceURL);
        name = fs::path(FileURL::lastComponent(url)).stem().string();
    }
    return ExportFileName::stem(name, "", untitled);
}

std::optional<fs::path> AIProjectSessions::saveToDefaultPlace(VideoEditProject& project,
                                                              const std::optional<AICallContext>& context) const {
    const fs::path folder = workspace_.outputFolder(AIWorkspace::OutputKind::projects, &project, context);
    const fs::path file = ExportFileName::unoccupied(folder, defaultFileStem(project), "orvik", exists);
    std::error_code error;
    // An existing folder is no error here. With the error code passed in, a folder that cannot be
    // made leads to the empty result below instead of an exception.
    fs::create_directories(folder, error);
    if (error || !project.saveAs(file)) return std::nullopt;
    return file;
}

AIToolResult AIProjectSessions::saveIfNeverSaved(VideoEditProject& project, AIToolResult result,
                                                 const std::optional<AICallContext>& context) const {
    const JSONValue::Object* object = result.payload.objectValue();
    // Only a project with content and no file is saved, and only when the payload is an object,
    // since the outcome is reported as a member of it. Otherwise the result goes back untouched.
    if (!project.isUntitled() || project.state().isEmpty() || !object) return result;
    JSONValue::Object payload = *object;
    // A failed save does not turn the tool's result into a failure: the edit itself was made, so
    // the payload keeps its members and gains a warning with the project's notice.
    if (auto file = saveToDefaultPlace(project, context))
        payload["project_saved_to"] = file->string();
    else
        payload["warning"] = "Orvik could not save this never-saved project: " + project.notice().value_or("unknown error") +
                             ". Call save_project with a path the user agrees on, or the edits are lost if Orvik quits.";
    result.payload = JSONValue(std::move(payload));
    return result;
}

std::optional<double> AIProjectSessions::secondsSinceOwnerCalled(const VideoEditProject& project) const {
    auto owner = ownership_.owners.find(registry_.shortID(project));
    // Nothing is returned when the project has no owner, when the claim was for an earlier
    // document, or when the owner has no recorded call. Callers must not read an empty result as
    // zero seconds.
    if (owner == ownership_.owners.end() || owner->second.token != stamp(project).token) return std::nullopt;
    auto last = ownership_.lastCall.find(owner->second.session);
    if (last == ownership_.lastCall.end()) return std::nullopt;
    return std::chrono::duration<double>(now_() - last->second).count();
}

}  // namespace tavlen
