#include "Tavlen/ai/edits/AIClipEditTools.h"

#include "Tavlen/ai/AIEditReport.h"
#include "Tavlen/ai/AISession.h"
#include "Tavlen/ai/AIShortIDs.h"
#include "Tavlen/ai/AIWorkspace.h"
#include "Tavlen/ai/batch/AIBatchEdit.h"
#include "Tavlen/ai/edits/AITimelineNotes.h"
#include "Tavlen/ai/perception/AIFrameFitArguments.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;
using mcpkit::MCPToolName;

namespace AIClipEdit {

namespace {

constexpr double imageLimit = 60;

bool given(const AIToolArguments& arguments, std::string_view key) {
    const JSONValue* v = arguments.member(key);
    return v && !v->isNull();
}

// The media facts a change needs before it can be planned; without them the AI is asked to retry.
void requireMediaFacts(const AIToolArguments& arguments, const AIFrameFit::Request& framing, const EditClip& clip,
                       const AIShortIDs& ids) {
    const bool framed = framing.fit || framing.crop || framing.region || framing.removeBlackBars || framing.x ||
                        framing.y || framing.scale;
    bool picture = framed || given(arguments, "rotation");
    for (const char* key : {"opacity", "flip_horizontal", "flip_vertical", "entrance", "entrance_duration", "exit",
                            "exit_duration", "animation_intensity"})
        picture = picture || given(arguments, key);
    bool needed = picture;
    if (!picture && !clip.isAudioOnly && !clip.isStillImage())
        for (const char* key : {"source_in", "source_out", "volume_db", "fade_in", "fade_out"})
            needed = needed || given(arguments, key);
    if (!needed || clip.info || clip.isAudioOnly) return;
    throw AIToolError("Orvik is still reading " + clip.mediaName() + "; retry shortly.",
                      JSONValue::object({{"status", "media_loading"},
                                         {"retryable", true},
                                         {"retry_after_ms", 500},
                                         {"reason", "metadata_probe_running"},
                                         {"clip_id", ids.shortID(clip.id)},
                                         {"file", clip.mediaName()}}));
}

}  // namespace

AIFrameFit::Framing planFraming(const AIFrameFit::Request& request, const EditClip& clip, PixelSize canvas) {
    if (clip.isAudioOnly) throw AIToolError(clip.mediaName() + " is audio; it has no picture to crop or place.");
    if (!clip.info)
        throw AIToolError("Orvik does not know the picture size of " + clip.mediaName() + " yet. Try again in a moment.");
    if (request.region || request.removeBlackBars || request.fit == AIFrameFit::Fit::fill)
        throw AIToolError("fit=fill, region and remove_black_bars are not available in this build of Orvik yet. Nothing "
                          "was applied; use crop, x, y and scale.");
    // The crop the request names, clamped to the edge limit; an all-zero crop is no crop.
    bool emptyCrop = true;
    std::optional<ClipCrop> crop;
    if (request.crop) {
        ClipCrop c = *request.crop;
        for (double* v : {&c.top, &c.bottom, &c.leading, &c.trailing}) *v = std::clamp(*v, 0.0, AIFrameFit::maximumInset);
        emptyCrop = c.top <= 1e-12 && c.bottom <= 1e-12 && c.leading <= 1e-12 && c.trailing <= 1e-12;
        if (!emptyCrop) crop = c;
    }
    AIFrameFit::Framing framing;
    if (request.fit == AIFrameFit::Fit::fit) {
        framing.crop = crop;
        return framing;
    }
    const double W = canvas.width, H = canvas.height;
    const AIFrameFit::Measurement measured = AIFrameFit::measure(clip, W, H);
    EditClip cropped = clip;
    cropped.crop = request.crop ? crop : clip.crop;
    const ClipPlacement fitted = cropped.fittedPlacement(W, H);
    const double scale = request.scale ? std::clamp(*request.scale, 0.02, 8.0) : measured.scale;
    const double x = request.x ? std::clamp(*request.x, -2.0, 3.0) : measured.centerX;
    const double y = request.y ? std::clamp(*request.y, -2.0, 3.0) : measured.centerY;
    const ClipPlacement placement{x, y, fitted.width * scale, fitted.height * scale};
    const double pixelX = 0.5 / std::max(W, 1.0), pixelY = 0.5 / std::max(H, 1.0);
    const bool isDefault = std::fabs(x - fitted.centerX) <= pixelX && std::fabs(placement.width - fitted.width) <= pixelX &&
                           std::fabs(y - fitted.centerY) <= pixelY && std::fabs(placement.height - fitted.height) <= pixelY;
    framing.crop = cropped.crop;
    if (!isDefault) framing.placement = placement;
    return framing;
}

AIClipEditPlan editClip(const AIToolArguments& arguments, const TimelineState& state) {
    const AIShortIDs ids(state);
    const std::string text = arguments.requiredString("clip_id");
    const platform::Uuid id = ids.resolve(text);
    const EditClip* found = state.clip(id);
    if (!found)
        throw AIToolError(ids.shortID(id) + " is not a clip. Texts and filters are changed with set_text and set_filter.");

    AIClipChange change;
    change.start = arguments.number("start");
    if (const std::optional<std::string> track = arguments.string("track")) change.target = parseAITrack(*track, state);
    change.sourceIn = arguments.number("source_in");
    change.sourceOut = arguments.number("source_out");
    change.speed = arguments.number("speed");
    change.volumeDB = arguments.number("volume_db");
    change.muted = arguments.boolean("muted");
    change.hidden = arguments.boolean("hidden");
    change.fadeIn = arguments.number("fade_in");
    change.fadeOut = arguments.number("fade_out");
    change.ripple = arguments.boolean("ripple").value_or(false);
    change.alone = arguments.boolean("alone").value_or(false);
    if (const auto word = arguments.choice("keyframes", {"keep_frames", "stretch", "clear"}))
        change.keyframes = keyframePolicyFromRaw(*word);

    AIClipEditPlan plan;
    plan.id = id;
    plan.canvas = state.canvasSize();
    plan.expectedClip = *found;
    plan.requestedParameters = arguments.raw;
    change.details = AIClipDetails::read(arguments);
    const AIFrameFit::Request framing = AIFrameFitArguments::parseFraming(arguments);
    change.validateValues();
    if (given(arguments, "file"))
        throw AIToolError("Replacing a clip's file is not available in this build of Orvik yet. Nothing was applied.");
    requireMediaFacts(arguments, framing, *found, ids);
    if (!(framing == AIFrameFit::Request{})) change.framing = planFraming(framing, *found, plan.canvas);
    plan.change = std::move(change);
    return plan;
}

JSONValue answerJSON(const AIClipEditPlan& plan, const std::optional<EditClip>& before, const TimelineState& after,
                     const AITimelineSummary::Context& context) {
    const EditClip* clip = after.clip(plan.id);
    const std::optional<ClipLocation> where = after.location(plan.id);
    if (!clip || !where) return JSONValue::object({{"changed", context.ids.shortID(plan.id)}});
    const EditClip* next = nullptr;
    if (where->track.kind == TrackSlot::Kind::main && where->clipIndex + 1 < after.mainClips.size())
        next = &after.mainClips[where->clipIndex + 1];
    const JSONValue entry = AITimelineSummary::clipJSON(*clip, next, context, after.frameRate);
    JSONValue::Object answer = entry.objectValue() ? *entry.objectValue() : JSONValue::Object{};
    answer["track"] = aiTrackName(where->track);
    for (const auto& [key, value] : plan.findings) answer[key] = value;
    AIEditReport::merge(AIEditReport::clipChange(plan.requestedParameters, before ? &*before : nullptr, *clip, after,
                                                 context.renderWidth, context.renderHeight),
                        answer);
    return JSONValue(std::move(answer));
}

}  // namespace AIClipEdit

VideoEditProject& AIClipEditTools::projectOf(const AICallContext& context) {
    VideoEditProject* project = context.projectID ? registry_.project(*context.projectID) : nullptr;
    if (!project) throw AIToolError("Not done: no project is open in Orvik. Nothing was changed.");
    return *project;
}

AITimelineSummary::Context AIClipEditTools::contextFor(const VideoEditProject& project, const AICallContext& context) const {
    const TimelineState& state = project.state();
    const PixelSize size = state.canvasSize();
    return {AIShortIDs(state), workspace_.openedFolder(context), project.playheadTime(), {},
            static_cast<double>(size.width), static_cast<double>(size.height), std::nullopt};
}

void AIClipEditTools::reveal(VideoEditProject& project, const AICallContext& context, std::set<platform::Uuid> clips,
                             std::optional<double> time) {
    if (!context.projectID) return;
    AIEditReveal edit;
    edit.clipIDs = std::move(clips);
    edit.time = time;
    session_.revealEdit(edit, project, *context.projectID, false);
}

void AIClipEditTools::install(AIToolRouter& router) {
    router.setBody(MCPToolName::editClip, [this](const AIToolRouter::Call& call, const AICallContext& context,
                                                 AIToolRouter::Done done) {
        done(editClip(call.arguments, projectOf(context), context));
    });
    router.setBody(MCPToolName::editClips, [this](const AIToolRouter::Call& call, const AICallContext& context,
                                                  AIToolRouter::Done done) {
        done(editClips(call.arguments, projectOf(context), context));
    });
}

AIToolResult AIClipEditTools::editClip(const AIToolArguments& arguments, VideoEditProject& project,
                                       const AICallContext& context) {
    const AIClipEditPlan plan = AIClipEdit::editClip(arguments, project.state());
    const TimelineState before = project.state();
    const PixelSize canvas = before.canvasSize();
    AIBatchEdit batch = AIBatchEdit::begin(before);
    batch.next = plan.apply(before, project.linkageEnabled(), true, AIClipEdit::imageLimit, canvas.width, canvas.height);
    const bool unchanged = batch.next == before;
    const AIBatchEdit::Settlement settled = AIBatchEdit::commit(batch, project, true, false);
    const TimelineState& after = project.state();
    if (const EditClip* clip = after.clip(plan.id)) reveal(project, context, {plan.id}, clip->timelineStart);
    const AITimelineSummary::Context summary = contextFor(project, context);
    std::optional<EditClip> old;
    if (const EditClip* clip = before.clip(plan.id)) old = *clip;
    JSONValue answer = AIClipEdit::answerJSON(plan, old, after, summary);
    JSONValue::Object object = *answer.objectValue();
    if (std::optional<JSONValue> note = linkageNotes(settled, summary.ids)) object["linkage"] = std::move(*note);
    if (std::optional<JSONValue> note = magnetNote(settled.magnetMoved)) object["magnet"] = std::move(*note);
    if (unchanged) object["unchanged"] = true;
    return AIToolResult::ok(JSONValue(std::move(object)), !unchanged);
}

AIToolResult AIClipEditTools::editClips(const AIToolArguments& arguments, VideoEditProject& project,
                                        const AICallContext& context) {
    const std::vector<JSONValue::Object> entries = AIBatchEdit::validateEntries(arguments, "clips", MCPToolName::editClips);
    const bool linkage = project.linkageEnabled();
    AIBatchEdit batch = AIBatchEdit::begin(project.state());
    struct Entry {
        AIClipEditPlan plan;
        std::optional<EditClip> old;
    };
    std::vector<Entry> planned;
    planned.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        try {
            // Each entry sees the earlier entries' effect: it is read and applied on the working copy.
            AIClipEditPlan plan = AIClipEdit::editClip(AIToolArguments{JSONValue(entries[i])}, batch.next);
            std::optional<EditClip> old;
            if (const EditClip* clip = batch.next.clip(plan.id)) old = *clip;
            const PixelSize canvas = batch.next.canvasSize();
            batch.next = plan.apply(batch.next, linkage, true, AIClipEdit::imageLimit, canvas.width, canvas.height);
            planned.push_back({std::move(plan), std::move(old)});
        } catch (const std::exception& error) {
            throw AIBatchEdit::failure(error, "clips", i);
        }
    }
    const bool unchanged = batch.next == batch.before;
    const AIBatchEdit::Settlement settled = AIBatchEdit::commit(batch, project, true, false);
    const TimelineState& after = project.state();
    std::set<platform::Uuid> ids;
    for (const Entry& e : planned) ids.insert(e.plan.id);
    std::optional<double> earliest;
    for (const EditClip& clip : after.allClips())
        if (ids.contains(clip.id)) earliest = std::min(earliest.value_or(clip.timelineStart), clip.timelineStart);
    reveal(project, context, ids, earliest);

    const AITimelineSummary::Context summary = contextFor(project, context);
    JSONValue::Array clips;
    for (const Entry& e : planned) clips.push_back(AIClipEdit::answerJSON(e.plan, e.old, after, summary));
    JSONValue::Object answer{{"count", static_cast<double>(clips.size())}, {"clips", JSONValue(std::move(clips))}};
    if (unchanged) answer["unchanged"] = true;
    if (std::optional<JSONValue> note = linkageNotes(settled, summary.ids)) answer["linkage"] = std::move(*note);
    if (std::optional<JSONValue> note = magnetNote(settled.magnetMoved)) answer["magnet"] = std::move(*note);
    return AIToolResult::ok(JSONValue(std::move(answer)), !unchanged);
}

}  // namespace tavlen
