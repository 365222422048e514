/*
 * Freezes a project's timeline into value copies, tells later whether the live project still
 * matches them, and ties a paid film request to the stored plan. checkProductionSources drives
 * this: on the main thread it takes the capture and settles which source files are readable,
 * because both need the live project. checkOfficialRequest then works from those copies alone on
 * the analysis queue and condenses what it judged into one fingerprint. Back on the main thread
 * the capture is compared with the project again, and only then does the result go out.
 */
#include "Tavlen/ai/film/AIFilmProductionCapture.h"

#include "Tavlen/ai/access/AIAccessStore.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/film/AIFilmAlignmentSnapshot.h"
#include "Tavlen/ai/film/AIFilmEvidenceFiles.h"
#include "Tavlen/ai/film/AIFilmFingerprint.h"
#include "Tavlen/ai/film/AIFilmOutputSnapshot.h"
#include "Tavlen/ai/film/AIFilmPreparedAnchors.h"
#include "Tavlen/ai/film/AIFilmProductionGraph.h"
#include "Tavlen/ai/film/AIFilmReadiness.h"
#include "Tavlen/ai/film/AIFilmSeamSnapshot.h"
#include "Tavlen/ai/film/AIFilmStoredPlan.h"
#include "Tavlen/cloud/catalog/PellamCatalog.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/frames/PellamFilmError.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/tools/EncodeQueue.h"

#include <QPointer>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tavlen::AIFilmProductionCapture {

namespace fs = std::filesystem;
using mcpkit::JSONValue;

namespace {

// Cancellation and a closed project are answered with this text too, not just an edit made
// meanwhile.
constexpr const char* kCaptureChanged =
    "The project changed while checking its production sources; read the current plan and quote again.";

using Role = FilmProductionState::Role;
using AIFilmProductionGraph::Shot;

constexpr const char* kCheckField = "production";

// Read from the tool at each call, so a style changed there between capture and isCurrent is
// noticed for a project that has none of its own.
const BurnInStyle& captureStandInStyle() { return EncodeQueue::burnIn().burnInStyle(); }

}  // namespace

Capture capture(const VideoEditProject& project) { return capture(project, captureStandInStyle()); }

Capture capture(const VideoEditProject& project, const BurnInStyle& standIn) {
    Capture c{project.state(), project.state(), project.documentGeneration()};
    if (!c.evaluation.projectSubtitleStyle) c.evaluation.projectSubtitleStyle = standIn;
    return c;
}

bool isCurrent(const VideoEditProject& project, const Capture& capture) {
    return isCurrent(project, capture, captureStandInStyle());
}

bool isCurrent(const VideoEditProject& project, const Capture& capture, const BurnInStyle& standIn) {
    // The cheap number comes before the full state comparison, and a different generation refuses
    // even when the states are equal.
    if (project.documentGeneration() != capture.generation) return false;
    const TimelineState& state = project.state();
    if (!(state == capture.original)) return false;
    // The evaluation always carries a style, so an effective style is compared with it directly.
    const BurnInStyle& effective = state.projectSubtitleStyle ? *state.projectSubtitleStyle : standIn;
    return capture.evaluation.projectSubtitleStyle && effective == *capture.evaluation.projectSubtitleStyle;
}

// Under full access the workspace is not consulted at all.
bool isReadable(const fs::path& file, const VideoEditProject& project, const ReadAccess& access) {
    return access.access.mode() == AIAccessMode::full ||
           access.workspace.isReadableWithoutAsking(file, &project, access.context);
}

// Resolved up front into a plain set, so the check on the analysis queue needs neither the project
// nor the workspace.
ReadableFiles readableFiles(const std::set<fs::path>& files, const VideoEditProject& project,
                            const ReadAccess& access) {
    ReadableFiles readable;
    for (const fs::path& file : files)
        if (isReadable(file, project, access)) readable.insert(file);
    return readable;
}

// With three shots, positions {1, 2, 3} give the ids of the second and third shot.
std::set<std::string> shotIDs(const std::set<std::size_t>& positions,
                              const std::vector<AIFilmProductionGraph::Shot>& shots) {
    std::set<std::string> ids;
    for (std::size_t position : positions)
        if (position < shots.size()) ids.insert(shots[position].film.shot.id);
    return ids;
}

// The identity covers more than the requested shot: neighbours, seams, touching sound cues and
// anchors go into it, so a change in one of those yields another identity even if the request
// itself stays the same.
JSONValue checkOfficialRequest(const PellamFilm& film, const PellamFilm::Render& render, const TimelineState& timeline,
                               std::uint64_t generation, const PellamCatalog& catalog,
                               const ReadableFiles& readableFiles, const JSONValue& preparedSources) {
    namespace Evidence = AIFilmProductionEvidence;
    const auto plan = AIFilmProductionGraph::storedPlan(timeline);
    if (!plan)
        throw PellamFilmError(kCheckField, "Author save_project.production with the prepared_render and explicit film "
                                           "state/sound before an official quote.");
    const std::vector<Shot> shots = AIFilmProductionGraph::shots(*plan);

    // The lookup goes by id alone, then film and render must be equal as a whole. A known id with
    // different content is therefore refused just like an unknown id.
    const auto requested = std::find_if(shots.begin(), shots.end(),
                                        [&](const Shot& shot) { return shot.film.shot.id == film.shot.id; });
    if (requested == shots.end() || !(requested->film == film) || !(requested->render == render))
        throw PellamFilmError(kCheckField,
                              "The exact film and prepared render must match the current authoritative production shot.");
    const std::size_t j = static_cast<std::size_t>(requested - shots.begin());
    const Shot& shot = *requested;
    // The shot and its direct neighbours: of three shots, j = 0 gives {0, 1} and j = 1 gives {0,
    // 1, 2}. The set iterates in ascending order, which keeps the entries in film order for the
    // fingerprint.
    std::set<std::size_t> context{j};
    if (j > 0) context.insert(j - 1);
    if (j + 1 < shots.size()) context.insert(j + 1);

    JSONValue::Array contextEntries;
    for (const std::size_t k : context) {
        const Shot& other = shots[k];
        // Neighbours pass through the catalog check as well, so an unacceptable render next door
        // stops the quote too.
        catalog.checkPublicRender(other.render, "production.render");
        JSONValue::Object entry{{"film", other.film.jsonValue()}, {"render", other.render.jsonValue()}};
        if (other.record.outputClipID) {
            JSONValue binding = Evidence::outputBinding(other, timeline);
            const JSONValue snapshot = Evidence::outputSnapshot(*other.record.outputClipID, timeline, true);
            // The output is fingerprinted as it is now and compared with the value recorded at
            // binding. This applies to a neighbour's bound output as much as to the shot's own.
            if (other.record.boundSourceFingerprint != Evidence::fingerprint(snapshot))
                throw PellamFilmError(kCheckField, "A bound output changed; explicitly rebind its current clip/source "
                                                   "before quoting. Saved reviews stay stale.");
            entry["output"] = std::move(binding);
        }
        contextEntries.emplace_back(std::move(entry));
    }

    // Anchors for a role the shot does not take as frame input are neither validated nor able to
    // satisfy the first/last requirement below.
    std::vector<FilmProductionState::SourceAnchor> inUse;
    for (const auto& anchor : shot.record.anchors)
        if (shot.takesFrameInput(anchor.role)) inUse.push_back(anchor);
    validateAnchors(inUse, shot, shots, timeline, readableFiles);
    JSONValue referenceAnchors = Evidence::preparedAnchorReferences(inUse, preparedSources);

    // A role is refused only when three things meet: the shot takes that frame, the frame has a
    // bound source shot, and no anchor in use covers it.
    for (const Role role : {Role::first, Role::last}) {
        const bool anchored = std::any_of(inUse.begin(), inUse.end(), [&](const auto& a) { return a.role == role; });
        if (shot.takesFrameInput(role) && Evidence::frameHasBoundSource(role, shot, shots) && !anchored)
            throw PellamFilmError(kCheckField, role == Role::first
                                                   ? "The actual first frame needs a valid source anchor for its bound source shot."
                                                   : "The actual last frame needs a valid source anchor for its bound source shot.");
    }

    // A seam that cannot be built (a hidden clip at the cut, say) is left out, not refused.
    JSONValue::Array seams;
    auto addSeam = [&](const Shot& left, const Shot& right) {
        try {
            seams.push_back(Evidence::seamSnapshot(left, right, timeline));
        } catch (const std::exception&) {
        }
    };
    // Left shot first, so seams follow film order: j = 1 of three shots gives 0-1 and 1-2, and a
    // lone shot gives none.
    if (j > 0) addSeam(shots[j - 1], shot);
    if (j + 1 < shots.size()) addSeam(shot, shots[j + 1]);

    const std::set<std::string> contextIDs = shotIDs(context, shots);
    JSONValue::Array cueEntries;
    // A cue counts as soon as it names one shot of the context, even if that is only a neighbour.
    for (const auto& cue : plan->soundCues) {
        if (std::none_of(cue.shotIDs.begin(), cue.shotIDs.end(), [&](const auto& id) { return contextIDs.count(id) > 0; }))
            continue;
        // The cue goes through text because its own JSON type differs from the one used for the
        // authority.
        JSONValue::Object entry{{"plan", JSONValue::decode(cue.toJson().dump())}};
        // Outside the try on purpose of the result: an exception here ends the check, while a
        // failing alignment below merely leaves its entry out.
        if (cue.audioClipID) entry["audio"] = Evidence::outputSnapshot(*cue.audioClipID, timeline, false);
        try {
            entry["current_alignment"] = Evidence::alignmentSnapshot(cue, shots, timeline);
        } catch (const std::exception&) {
        }
        cueEntries.emplace_back(std::move(entry));
    }

    // All saved anchors enter the identity, including those for roles not in use, so editing one
    // of them changes it.
    JSONValue::Array anchors;
    for (const auto& anchor : shot.record.anchors) anchors.push_back(anchorJSON(anchor));

    // The generation is part of the fingerprinted object, so equal shots at another document
    // generation give another identity. Counters are stored as doubles, which hold whole numbers
    // exactly up to 2^53.
    const JSONValue authority = JSONValue::object({
        {"project_generation", static_cast<double>(generation)},
        {"production_revision", static_cast<double>(plan->revision)},
        {"shots", JSONValue(std::move(contextEntries))},
        {"seams", JSONValue(std::move(seams))},
        {"sound_cues", JSONValue(std::move(cueEntries))},
        {"anchors", JSONValue(std::move(anchors))},
        {"reference_anchors", std::move(referenceAnchors)},
    });
    return JSONValue::object({
        {"production_revision", static_cast<double>(plan->revision)},
        {"shot_id", film.shot.id},
        {"shot_revision", static_cast<double>(film.shot.revision)},
        {"identity", Evidence::fingerprint(authority)},
    });
}

void checkProductionSources(const PellamFilm& film, const PellamFilm::Render& render, const PellamCatalog& catalog,
                            VideoEditProject& project, const JSONValue& preparedSources, const ReadAccess& access,
                            Cancelled cancelled, std::function<void(Checked)> done) {
    Capture c = capture(project);
    // An unsaved project is answered at once, so done can run before this function returns and no
    // job is queued.
    if (!project.documentURL()) {
        done(std::make_exception_ptr(PellamFilmError("production", "Save the owned project before official generation.")));
        return;
    }
    ReadableFiles readable;
    if (c.original.production) {
        // A stored plan that no longer reads names no files; the check itself refuses it.
        try {
            if (const auto plan = AIFilmProductionGraph::storedPlan(c.original))
                readable = readableFiles(sourceFiles(plan->shots), project, access);
        } catch (const std::exception&) {
        }
    }
    // One constant capture serves both closures: the job reads its evaluation copy, and the
    // continuation compares the project with its original.
    auto shared = std::make_shared<const Capture>(std::move(c));
    // Turns null when the project is destroyed, which lets the continuation notice that instead of
    // using a dangling reference.
    QPointer<VideoEditProject> guarded(&project);
    // Film, render, catalog and prepared sources are captured by copy, since the job may outlive
    // the caller's references.
    runThen(
        MediaRead::analysis(),
        [film, render, catalog, shared, readable = std::move(readable), preparedSources]() -> Checked {
            try {
                return checkOfficialRequest(film, render, shared->evaluation, shared->generation, catalog, readable,
                                            preparedSources);
            } catch (...) {
                // A refusal travels as a value, so it reaches done through the same path as an
                // identity.
                return std::current_exception();
            }
        },
        [guarded, shared, cancelled = std::move(cancelled), done = std::move(done)](Checked result) {
            // The flag may be absent, hence the pointer test first, and the project must be known
            // to exist before isCurrent dereferences it. Even a refusal from the check is replaced
            // here, because it was judged on an outdated state.
            if ((cancelled && cancelled->load()) || !guarded || !isCurrent(*guarded, *shared)) {
                done(std::make_exception_ptr(PellamFilmError("production", kCaptureChanged)));
                return;
            }
            done(std::move(result));
        });
}

}  // namespace tavlen::AIFilmProductionCapture
