#include "Tavlen/ai/perception/LookTimelineMode.h"

#include "Tavlen/ai/router/AIPlainHelpers.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/router/AIToolUtilities.h"
#include "Tavlen/ai/perception/AIContactSheet.h"
#include "Tavlen/ai/perception/AILookTarget.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/rules/VisibleItems.h"
#include "model/timeline/SubtitleScreenBlock.h"
#include "model/timeline/TimelineState.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/perception/AIFrameDescription.h"
#include "Tavlen/media/perception/AIFrameSampler.h"
#include "Tavlen/media/perception/TimelineFrames.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tools/EncodeQueue.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

constexpr double kEdge = 0.001;

bool onScreen(const EditClip& clip, double x) {
    const double start = clip.timelineStart;
    const double end = clip.timelineEnd();
    return (x > start + kEdge && x < end - kEdge) || std::abs(x - start) <= kEdge;
}

std::string clipText(const EditClip& clip, std::size_t idLength, const std::string& track) {
    return lower(clip.id.toString()).substr(0, idLength) + " " + AILook::clipFileStem(clip) + " (" + track + ")";
}

}  // namespace

LookTimelineMode::~LookTimelineMode() { *alive_ = false; }

JSONValue LookTimelineMode::onScreenItems(const TimelineState& state, std::size_t idLength, double x) {
    JSONValue::Array clips;
    auto listTrack = [&](const std::vector<EditClip>& trackClips, const std::string& label) {
        for (const EditClip& clip : VisibleItems::visible(trackClips))
            if (onScreen(clip, x)) clips.emplace_back(clipText(clip, idLength, label));
    };
    if (!state.mainHidden) listTrack(state.mainClips.get(), "V1");
    int position = 2;
    for (const EditLane& lane : state.overlayTracks) {
        const std::string label = "V" + std::to_string(position++);
        if (!lane.isHidden) listTrack(lane.clips.get(), label);
    }
    JSONValue::Object object;
    object["clips"] = JSONValue(std::move(clips));
    JSONValue::Array texts;
    for (const TextOverlay& text : VisibleItems::visibleTextOverlays(state)) {
        if (!(text.timelineStart <= x && x < text.timelineStart + text.duration)) continue;
        texts.emplace_back(text.number ? text.number->prefix + text.number->widestText() + text.number->suffix : text.text);
    }
    if (!texts.empty()) object["texts"] = JSONValue(std::move(texts));
    JSONValue::Array subtitles;
    for (const SubtitleScreenBlock& block : state.subtitleScreenBlocks())
        if (auto shown = SubtitleTimeSlicing::display(x, block.layers, false)) subtitles.emplace_back(shown->text);
    if (!subtitles.empty()) object["subtitles"] = JSONValue(std::move(subtitles));
    return JSONValue(std::move(object));
}

std::vector<double> LookTimelineMode::checkedMoments(std::vector<double> moments, const TimelineState& state) {
    const double duration = state.duration();
    const double lastFrame = std::max(duration - 1.0 / state.frameRate.fps(), 0.0);
    for (const double t : moments)
        if (t > duration + kEdge)
            throw AIToolError("The timeline is " + twoDecimals(duration) + " s long; " + decimalWithFraction(t) +
                              " s is past the end.");
    for (double& t : moments) t = std::clamp(t, 0.0, lastFrame);
    return moments;
}

void LookTimelineMode::run(LookRequest request) {
    auto shared = std::make_shared<LookRequest>(std::move(request));
    try {
        if (!shared->project) throw AIToolError("The timeline is empty. Add clips first, or pass file to look at a media file.");
        const TimelineState state = shared->project->state();
        if (state.isEmpty()) throw AIToolError("The timeline is empty. Add clips first, or pass file to look at a media file.");
        const AIShortIDs ids(state);
        std::vector<double> moments = AILook::momentTimes(shared->arguments);
        if (moments.empty()) {
            if (const auto clipID = shared->arguments.string("clip_id")) {
                const EditClip clip = AILook::resolveClip(*clipID, state);
                const long long count = shared->arguments.integer("count").value_or(defaultCount);
                moments = AIFrameSampler::times(count, clip.timelineStart, clip.timelineEnd());
            }
        }
        if (moments.empty()) moments.push_back(shared->project->clock().time());
        moments = checkedMoments(std::move(moments), state);
        const BurnInStyle style = state.projectSubtitleStyle.value_or(EncodeQueue::burnIn().burnInStyle());
        const std::size_t idLength = ids.length();
        TimelineFrames::renderTimelineFrames(
            state, moments, style,
            [alive = alive_, shared, state, idLength](TimelineFrames::Outcome outcome) {
                if (!*alive) return;
                if (auto* error = std::get_if<TimelineFrameError>(&outcome))
                    return shared->done(AIToolError(error->what()));
                auto frames = std::get<std::vector<SampledFrame>>(std::move(outcome));
                if (frames.empty()) return shared->done(AIToolError("Orvik could not render the timeline at those times."));
                runThen(
                    MediaRead::analysis(),
                    [frames] {
                        JSONValue::Array descriptions;
                        for (const SampledFrame& frame : frames)
                            descriptions.push_back(AIFrameDescription::describePicture(frame.image, frame.time));
                        return descriptions;
                    },
                    [alive, shared, state, idLength, frames](JSONValue::Array descriptions) {
                        if (!*alive) return;
                        JSONValue::Array described;
                        for (std::size_t i = 0; i < descriptions.size(); ++i) {
                            JSONValue::Object object;
                            if (const auto* members = descriptions[i].objectValue()) object = *members;
                            object["on_screen"] = onScreenItems(state, idLength, frames[i].time);
                            described.emplace_back(std::move(object));
                        }
                        const PixelSize canvas = state.canvasSize();
                        JSONValue::Object answer;
                        answer["looked_at"] = "timeline";
                        answer["canvas"] = JSONValue::object({{"width", static_cast<std::int64_t>(canvas.width)},
                                                              {"height", static_cast<std::int64_t>(canvas.height)}});
                        answer["frames"] = JSONValue(std::move(described));
                        shared->done(drawContactSheet(std::move(answer), frames, std::nullopt, shared->size,
                                                      shared->includeImage));
                    });
            });
    } catch (const AIToolError& error) {
        shared->done(error);
    }
}

}  // namespace tavlen
