/*
 * Runs the overlay and canvas tools an AI call can reach, once install has handed the bodies to
 * the router. A text or shape call plans its change on a batch, commits it, and then reads the
 * project's state again, since settling the batch may move or remove items. A filter call mutates
 * the project directly, and a canvas call uses the project's setters. Except for the canvas, a
 * landed change is also revealed to the user through the session before the answer goes out.
 * Refusals are thrown as AIToolError, and a finished call answers through done.
 */
#include "Tavlen/ai/overlays/AIOverlayTools.h"
#include "Tavlen/ai/router/AIToolUtilities.h"

#include "Tavlen/ai/recording/AIScreenRecordingTool.h"
#include "Tavlen/ai/bridge/AISession.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/batch/AIOverlayBatches.h"
#include "Tavlen/ai/batch/AITimelineNotes.h"
#include "Tavlen/ai/export/AIExportNumbers.h"
#include "Tavlen/ai/overlays/AIOverlayEdits.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/edits/LookEdits.h"
#include "model/timeline/ShapeAnnotation.h"
#include "model/timeline/TextOverlay.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/workspace/ScreenRecordingCoordinator.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "mcp-kit/MCPVocabulary.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace tavlen {

using mcpkit::JSONValue;
using mcpkit::MCPToolName;
namespace vocabulary = mcpkit::MCPVocabulary;

namespace {

// Three decimals for every number in the filter answer, the strength as well as the times.
double millis(double value) { return AIExportNumbers::rounded(value, 3); }

// The result points into the state it was given, so it must not be kept across a commit or mutate.
// Null means that no text has this id, which callers have to expect after a commit.
const TextOverlay* findText(const TimelineState& state, const platform::Uuid& id) {
    for (const TextOverlay& t : state.textOverlays)
        if (t.id == id) return &t;
    return nullptr;
}

// Same contract as findText: a pointer into the state, or null once the shape is gone.
const ShapeAnnotation* findShape(const TimelineState& state, const platform::Uuid& id) {
    for (const ShapeAnnotation& s : state.shapes)
        if (s.id == id) return &s;
    return nullptr;
}

// Same contract as findText. setFilter also uses it to tell a filter id from the id of some other
// item.
const FilterClip* findLook(const TimelineState& state, const platform::Uuid& id) {
    for (const FilterClip& f : state.filters)
        if (f.id == id) return &f;
    return nullptr;
}

// An absent word and a word that matches no preset both give nothing. For setFilter, nothing means
// "leave the preset alone" on a change and is refused when a filter is added.
std::optional<FilterPreset> presetOf(const std::optional<std::string>& word) {
    if (!word) return std::nullopt;
    for (FilterPreset preset : kAllFilterPresets)
        if (rawValue(preset) == *word) return preset;
    return std::nullopt;
}

// What the Linkage and the magnet did to the committed batch.
void addSettlementNotes(const AIBatchEdit::Settlement& settled, const TimelineState& after, JSONValue::Object& answer) {
    // Each key is written only when there is something to tell, so an answer without "linkage" or
    // "magnet" means that nothing was reported for it. The short ids are built from the state
    // after the commit, the one the AI will see next.
    if (auto linkage = linkageNotes(settled, AIShortIDs(after))) answer["linkage"] = std::move(*linkage);
    if (auto magnet = magnetNote(settled.magnetMoved)) answer["magnet"] = std::move(*magnet);
}

// Each text's answer, laid out on the state as the edit left it (for broken words and a block
// out of the frame), within the call.
void answerTexts(std::vector<AIOverlayEdits::Text> edits, const TimelineState& state,
                 std::function<void(JSONValue::Array)> answered) {
    // Every edit adds exactly one entry, from the layout or from the fallback below, so the
    // entries keep the order and number of the edits. setText relies on this when it takes the
    // front entry.
    JSONValue::Array texts;
    for (const AIOverlayEdits::Text& edit : edits) {
        try {
            texts.push_back(AIOverlayEdits::textAnswer(edit, state));
        } catch (const std::exception&) {
            // The edit has landed: its answer still comes, with what is known without a layout.
            texts.push_back(JSONValue::object({{"text_id", AIShortIDs(state).shortID(edit.id)}}));
        }
    }
    answered(std::move(texts));
}

}  // namespace

// A text from 3 s lasting 4 s is shown at 3.5 s. One lasting only 0.6 s is shown at 3.3 s, because
// half its length is less than the half second and the playhead must stay inside the item.
double AIOverlayTools::revealTime(double start, double duration) { return start + std::min(duration * 0.5, 0.5); }

VideoEditProject& AIOverlayTools::projectOf(const AICallContext& context) {
    VideoEditProject* project = &callProject(registry_, context);
    return *project;
}

// A call without a project id still makes its edit, but nothing is revealed for it.
void AIOverlayTools::reveal(const AIEditReveal& edit, VideoEditProject& project, const AICallContext& context) {
    if (context.projectID) session_.revealEdit(edit, project, *context.projectID, false);
}

void AIOverlayTools::install(AIToolRouter& router) {
    // Turns a member function into a body the router can store. The closure keeps this object's
    // address, so the object must outlive any call the router may still make to these bodies.
    auto bind = [this](void (AIOverlayTools::*body)(const Call&, const AICallContext&, Done)) {
        return [this, body](const Call& call, const AICallContext& context, Done done) {
            (this->*body)(call, context, std::move(done));
        };
    };
    router.setBody(MCPToolName::setText, bind(&AIOverlayTools::setText));
    router.setBody(MCPToolName::setTexts, bind(&AIOverlayTools::setTexts));
    router.setBody(MCPToolName::setShape, bind(&AIOverlayTools::setShape));
    router.setBody(MCPToolName::setShapes, bind(&AIOverlayTools::setShapes));
    router.setBody(MCPToolName::setFilter, bind(&AIOverlayTools::setFilter));
    router.setBody(MCPToolName::setCanvas, bind(&AIOverlayTools::setCanvas));
}

void AIOverlayTools::setText(const Call& call, const AICallContext& context, Done done) {
    VideoEditProject& project = projectOf(context);
    // The plan writes to batch.next only. If planning throws on a bad argument, the project has
    // not been touched yet.
    AIBatchEdit batch = AIBatchEdit::begin(project.state());
    const AIOverlayEdits::Text edit = AIOverlayEdits::planTextEdit(call.arguments, batch.next, project.clock().time());
    AIBatchEdit::commit(batch, project, false, false);
    // The text may be gone after the commit. Unlike setShape, this is no error here: the reveal is
    // skipped and the answer is still given.
    if (const TextOverlay* text = findText(project.state(), edit.id)) {
        AIEditReveal shown;
        shown.textIDs = {edit.id};
        shown.time = revealTime(text->timelineStart, text->duration);
        reveal(shown, project, context);
    }
    // One edit goes in, so exactly one entry comes back and front() is valid.
    answerTexts({edit}, project.state(), [done = std::move(done)](JSONValue::Array texts) {
        done(AIToolResult::ok(std::move(texts.front()), true));
    });
}

void AIOverlayTools::setShape(const Call& call, const AICallContext& context, Done done) {
    VideoEditProject& project = projectOf(context);
    AIBatchEdit batch = AIBatchEdit::begin(project.state());
    const platform::Uuid id = AIOverlayEdits::planShapeEdit(call.arguments, batch.next, project.clock().time());
    AIBatchEdit::commit(batch, project, false, false);
    // Looked up after the commit, so that the reveal and the answer use the times the shape really
    // has once the batch has settled.
    const ShapeAnnotation* shape = findShape(project.state(), id);
    // The linkage may take a shape away with its main-track clip; the edit stays for undo.
    if (!shape) throw AIToolError("The shape disappeared while it was being changed.");
    AIEditReveal shown;
    shown.shapeIDs = {id};
    shown.time = revealTime(shape->timelineStart, shape->duration);
    reveal(shown, project, context);
    done(AIToolResult::ok(AIOverlayEdits::shapeAnswer(*shape, call.arguments.raw, project.state()), true));
}

void AIOverlayTools::setTexts(const Call& call, const AICallContext& context, Done done) {
    VideoEditProject& project = projectOf(context);
    const AITextBatch batch = AITextBatch::plan(call.arguments, project.state(), project.clock().time());
    // Compares the planned state with the one the batch started from. When they are equal the
    // commit still runs, but the answer says "unchanged" and the flag given to ok turns false.
    const bool unchanged = batch.edit.next == batch.edit.before;
    const AIBatchEdit::Settlement settled = AIBatchEdit::commit(batch.edit, project, false, false);
    const TimelineState& after = project.state();
    AIEditReveal shown;
    std::optional<double> earliest;
    // The reveal goes to the earliest text of the batch. With texts at 2 s for 4 s and at 1 s for
    // 0.4 s, the times are 2.5 and 1.2, so 1.2 wins. Texts gone after the commit add no time, and
    // if none is left the time stays empty.
    for (const AIOverlayEdits::Text& entry : batch.entries) {
        shown.textIDs.insert(entry.id);
        if (const TextOverlay* t = findText(after, entry.id)) {
            const double at = revealTime(t->timelineStart, t->duration);
            earliest = earliest ? std::min(*earliest, at) : at;
        }
    }
    shown.time = earliest;
    reveal(shown, project, context);
    JSONValue::Object answer;
    if (unchanged) answer["unchanged"] = true;
    addSettlementNotes(settled, project.state(), answer);
    answerTexts(batch.entries, project.state(),
                [answer = std::move(answer), unchanged, done = std::move(done)](JSONValue::Array texts) mutable {
                    // The count is read before the next line moves the array away. The lambda is
                    // mutable because it moves the captured answer out as well, so it can run only
                    // once.
                    answer["count"] = texts.size();
                    answer["texts"] = JSONValue(std::move(texts));
                    done(AIToolResult::ok(JSONValue(std::move(answer)), !unchanged));
                });
}

void AIOverlayTools::setShapes(const Call& call, const AICallContext& context, Done done) {
    VideoEditProject& project = projectOf(context);
    // Planned against the current state and playhead. As in setTexts, nothing reaches the project
    // before the commit.
    const AIShapeBatch batch = AIShapeBatch::plan(call.arguments, project.state(), project.clock().time());
    const bool unchanged = batch.edit.next == batch.edit.before;
    const AIBatchEdit::Settlement settled = AIBatchEdit::commit(batch.edit, project, false, false);
    AIEditReveal shown;
    std::optional<double> earliest;
    // Picks the earliest reveal time the way setTexts does, from the shapes that are still there.
    for (const platform::Uuid& id : batch.ids) {
        shown.shapeIDs.insert(id);
        if (const ShapeAnnotation* s = findShape(project.state(), id)) {
            const double at = revealTime(s->timelineStart, s->duration);
            earliest = earliest ? std::min(*earliest, at) : at;
        }
    }
    shown.time = earliest;
    reveal(shown, project, context);
    JSONValue::Array shapes;
    // report may give nothing for an id, and such an id is left out. The count below is therefore
    // the number of shapes reported, which can be smaller than the number of ids in the batch.
    for (std::size_t i = 0; i < batch.ids.size(); ++i)
        if (auto entry = batch.report(i, project.state())) shapes.push_back(std::move(*entry));
    JSONValue::Object answer;
    answer["count"] = shapes.size();
    answer["shapes"] = JSONValue(std::move(shapes));
    if (unchanged) answer["unchanged"] = true;
    addSettlementNotes(settled, project.state(), answer);
    done(AIToolResult::ok(JSONValue(std::move(answer)), !unchanged));
}

void AIOverlayTools::setFilter(const Call& call, const AICallContext& context, Done done) {
    const auto& a = call.arguments;
    // Only fields the call passed are filled in, so a change to an existing filter leaves the
    // others as they are. Out-of-range numbers are pulled in rather than refused: a start of -2
    // becomes 0, a duration of 0.05 becomes 0.2 and a strength of 1.5 becomes 1.
    AIOverlayEdits::FilterChange change;
    change.preset = presetOf(a.choice("preset", vocabulary::filterPresetIDs()));
    if (auto start = a.number("start")) change.start = std::max(*start, 0.0);
    if (auto duration = a.number("duration")) change.duration = std::max(*duration, 0.2);
    if (auto strength = a.number("strength")) change.strength = std::clamp(*strength, 0.0, 1.0);
    change.hidden = a.boolean("hidden");
    const std::optional<std::string> filterID = a.string("filter_id");

    VideoEditProject& project = projectOf(context);
    platform::Uuid id;
    // With filter_id an existing filter is changed; without it a new one is added.
    if (filterID) {
        id = AIShortIDs(project.state()).resolve(*filterID);
        // Resolving a short id does not prove that it names a filter, so this is checked before
        // the project is mutated.
        if (!findLook(project.state(), id))
            throw AIToolError(*filterID + " is not a filter. Call get_timeline for filter ids.");
        project.mutate([&](TimelineState& s) { AIOverlayEdits::applyFilterChange(id, change, s); });
    } else {
        // Thrown before anything is built or mutated. Only adding needs a preset, because a change
        // can keep the one the filter has.
        if (!change.preset) throw AIToolError("preset is required when adding a filter.");
        const PlayerClock& clock = project.clock();
        FilterClip look;
        look.id = platform::Uuid::random();
        look.preset = *change.preset;
        look.strength = change.strength.value_or(1);
        look.timelineStart = change.start.value_or(LookEdits::lookTime(clock.peekTime(), clock.time()));
        look.duration = change.duration.value_or(LookEdits::newLookDuration);
        look.isHidden = change.hidden.value_or(false);
        look.markers.clear();
        // The layer is chosen for the filter's whole span, so start and duration must be set
        // before this line.
        look.layer = LookEdits::firstFreeFilterLayer(project.state(), look.timelineStart, look.timelineStart + look.duration);
        id = look.id;
        project.mutate([&](TimelineState& s) { LookEdits::addFilter(s, look); });
    }
    // Read back from the project, so the reveal and the answer show the filter as it landed and
    // not as it was asked for.
    const FilterClip* look = findLook(project.state(), id);
    if (!look) throw AIToolError("The filter disappeared while it was being changed.");
    AIEditReveal shown;
    shown.filterIDs = {id};
    // A filter is revealed at its very start, not through revealTime.
    shown.time = look->timelineStart;
    reveal(shown, project, context);
    JSONValue::Object answer{{"filter_id", AIShortIDs(project.state()).shortID(id)},
                             {"preset", std::string(rawValue(look->preset))},
                             {"start", millis(look->timelineStart)},
                             {"end", millis(look->timelineStart + look->duration)},
                             {"strength", millis(look->strength)}};
    done(AIToolResult::ok(JSONValue(std::move(answer)), true));
}

// Everything that can be refused is checked before the first setter runs, so a call with a good
// ratio and a bad fps changes neither.
void AIOverlayTools::setCanvas(const Call& call, const AICallContext& context, Done done) {
    const std::optional<std::string> ratioWord = call.arguments.choice("ratio", vocabulary::canvasRatios);
    const std::optional<std::int64_t> fps = call.arguments.integer("fps");
    if (!ratioWord && !fps) throw AIToolError("Pass ratio, fps, or both.");
    VideoEditProject& project = projectOf(context);
    std::optional<ProjectFrameRate> rate;
    if (fps) {
        std::string allowed;
        // One pass both finds the matching rate and collects the list of allowed values for the
        // refusal below.
        for (ProjectFrameRate::Value value : ProjectFrameRate::allCases()) {
            allowed += (allowed.empty() ? "" : ", ") + std::to_string(static_cast<int>(value));
            if (value == *fps) rate = ProjectFrameRate(value);
        }
        if (!rate) throw AIToolError("fps must be one of " + allowed + ".");
        // Passing the rate the project already has is accepted even during a recording, since
        // nothing would change. Without a recorder set, the rate is never locked.
        if (*rate != project.state().frameRate && recorder_ && recorder_->isBusy())
            throw AIToolError(AIScreenRecordingTool::busyMessage(*recorder_, "the frame rate cannot be changed now"));
    }
    if (ratioWord) {
        const auto& words = vocabulary::canvasRatios;
        // The word's position in the vocabulary picks the ratio at the same position in
        // kAllCanvasRatios, so both lists must keep the same order. The min keeps the index inside
        // the table, because a word that is not found gives the position past the end.
        const auto at = static_cast<std::size_t>(std::find(words.begin(), words.end(), *ratioWord) - words.begin());
        project.setCanvasRatio(kAllCanvasRatios.at(std::min(at, kAllCanvasRatios.size() - 1)));
    }
    if (rate) project.setFrameRate(*rate);
    // Read after both setters, so the answer gives the resulting ratio, size and rate, including a
    // part the call did not pass.
    const TimelineState& after = project.state();
    const PixelSize size = after.canvasSize();
    const std::string ratio =
        after.canvasRatio == CanvasRatio::automatic ? std::string("auto") : std::string(label(after.canvasRatio));
    done(AIToolResult::ok(JSONValue::object({{"ratio", ratio},
                                             {"width", size.width},
                                             {"height", size.height},
                                             {"fps", after.frameRate.fps()}}),
                          true));
}

}  // namespace tavlen
