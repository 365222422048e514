/*
 * Lays the old paragraphs end to end, each as long as its new narration, and re-times the mapped
 * items on a working copy. The constructor first fixes the spans, since each begins where the last
 * one ended, then works through the paragraphs in order. Old positions and lengths are read from
 * `edit.before`, while changes pile up in `edit.next`. A picture held past its footage leaves an
 * entry in `freezes`, to be filled through insertFreeze() once its still exists. Overlaps are
 * judged by validate() on the result, because a half-moved timeline may overlap for a moment.
 */
#include "Tavlen/ai/voiceover/AIVoiceoverSyncPlan.h"

#include "Tavlen/ai/clip/AIClipChange.h"
#include "Tavlen/ai/overlays/AIOverlayEdits.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "model/edits/AITimelineEdits.h"
#include "platform/text/DecimalText.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <unordered_set>

namespace tavlen {

namespace {

using mcpkit::JSONValue;

// Item bounds are compared with this much slack, as the arguments were.
constexpr double syncSlack = 0.000001;


// New length over old length of the paragraph, and where an old time lands in the span.
double syncScale(const AIVoiceoverSyncPlan::Span& span) {
    // An old paragraph of 4 s with a new narration of 6 s gives 1.5. The division needs `to` to
    // lie above `from`.
    return (span.end - span.start) / (span.paragraph.to - span.paragraph.from);
}

double syncMapped(double t, const AIVoiceoverSyncPlan::Span& span) {
    // With an old paragraph from 10 to 14 and a span from 20 to 26, old time 12 lands at 20 + 2 *
    // 1.5 = 23. Nothing is clamped: a time before the paragraph lands before the span.
    return span.start + (t - span.paragraph.from) * syncScale(span);
}

void syncRemoveClip(const platform::Uuid& id, TimelineState& state) {
    const std::optional<ClipLocation> where = state.location(id);
    // A clip that is on no track leaves the state as it was.
    if (!where) return;
    std::vector<EditClip> clips = state.clips(where->track);
    std::erase_if(clips, [&](const EditClip& c) { return c.id == id; });
    state.setClips(std::move(clips), where->track);
}

// Every mapped item gets a start computed for itself, so a move must not shift its neighbours: one
// pushed along here would end up away from its own mapped time.
AIClipChange syncMovingAlone(double start) {
    AIClipChange change;
    change.start = start;
    change.ripple = false;
    change.alone = true;
    return change;
}

// Builds the argument object the overlay edits read. `key` names the id field, which is how titles
// and shapes share this.
JSONValue::Object syncOverlayTiming(const char* key, const platform::Uuid& id, double start, double duration) {
    JSONValue::Object arguments;
    arguments[key] = id.toString();
    arguments["start"] = start;
    arguments["duration"] = duration;
    return arguments;
}

}  // namespace

double AIVoiceoverSyncPlan::knownLength(const EditClip& clip) {
    if (clip.info) return clip.info->duration;
    if (clip.audioAssetDuration) return *clip.audioAssetDuration;
    return clip.sourceDuration;
}

AIVoiceoverSyncPlan::AIVoiceoverSyncPlan(const AIVoiceoverSyncInput& input, const TimelineState& timeline,
                                         const AudioTable& audio)
    : edit(AIBatchEdit::begin(timeline)) {
    // Spans leave no gaps: with a start of 5 and narrations of 3 and 4 s they run 5 to 8 and 8 to
    // 12, whatever pauses lay between the old paragraphs.
    double t = input.start;
    std::vector<const Audio*> records;
    for (const AIVoiceoverSyncInput::Paragraph& paragraph : input.paragraphs) {
        // The table must hold an entry for each paragraph's voice. The finite test comes first
        // because NaN would pass the comparison with the minimum.
        const auto found = audio.find(paragraph.voice);
        if (found == audio.end() || !std::isfinite(found->second.sourceDuration) ||
            found->second.sourceDuration < shortestNarration)
            throw AIToolError("The new voiceover must contain readable audio of at least 0.1 s.");
        spans.push_back({paragraph, t, t + found->second.sourceDuration});
        records.push_back(&found->second);
        t = spans.back().end;
    }
    // Runs only after `spans` has stopped growing, so the references handed on stay valid, and an
    // unusable narration refuses before anything is edited.
    for (std::size_t i = 0; i < spans.size(); ++i) {
        try {
            syncParagraph(spans[i], records[i]->words, records[i]->sourceDuration, records[i]->assetDuration);
        } catch (const std::exception& error) {
            throw AIBatchEdit::failure(error, "paragraphs", i);
        }
    }
}

void AIVoiceoverSyncPlan::syncParagraph(const Span& span, const std::vector<TimedWord>& words, double sourceDuration,
                                        double assetDuration) {
    const AIVoiceoverSyncInput::Paragraph& paragraph = span.paragraph;
    // The old narration goes before the new one is placed, together with a lane it leaves empty.
    // `edit.before` still holds it.
    if (paragraph.replaces && edit.next.clip(*paragraph.replaces)) {
        syncRemoveClip(*paragraph.replaces, edit.next);
        edit.next.removeEmptyLanes();
    }
    // The narration window is measured against the file's real length from here on.
    if (EditClip* voice = edit.next.editableClip(paragraph.voice)) voice->audioAssetDuration = assetDuration;

    AIClipChange narration = syncMovingAlone(span.start);
    const EditClip* voiceBefore = edit.before.clip(paragraph.voice);
    // The out point is counted in file seconds: a clip that starts 2 s into its file with a
    // measured window of 5 s ends at 7.
    if (voiceBefore) narration.sourceOut = voiceBefore->sourceStart + sourceDuration;
    applyChange(narration, paragraph.voice);

    for (const AIVoiceoverSyncInput::Picture& picture : paragraph.pictures) syncPicture(picture, span);
    syncOverlays(span);
    if (voiceBefore) syncSubtitles(span, words, *voiceBefore, sourceDuration);
}

void AIVoiceoverSyncPlan::applyChange(const AIClipChange& change, const platform::Uuid& clipID) {
    // Each edit starts from the `next` the previous one left, while the canvas comes from `before`
    // and is the same for all of them.
    const PixelSize canvas = edit.before.canvasSize();
    AIClipEditPlan plan;
    plan.id = clipID;
    plan.change = change;
    plan.canvas = canvas;
    // Overlaps are judged once the whole plan stands, by validate().
    edit.next = plan.apply(edit.next, false, false, longestStill, canvas.width, canvas.height);
}

// Fills the new length in one of four ways: a still image is simply held longer or shorter, and
// footage is played at another speed, cut to another out point, or kept and followed by a frozen
// tail.
void AIVoiceoverSyncPlan::syncPicture(const AIVoiceoverSyncInput::Picture& picture, const Span& span) {
    const EditClip* clip = edit.before.clip(picture.id);
    if (!clip) {
        // The clip edit words the refusal of a clip that is gone.
        applyChange(syncMovingAlone(span.start), picture.id);
        return;
    }
    const double oldLength = clip->timelineDuration();
    const double newLength = oldLength * syncScale(span);
    const double newStart = syncMapped(clip->timelineStart, span);
    // Written as a negated comparison so that NaN is refused too; `newLength < shortestClip` would
    // let it through. The limits below use the same form.
    if (!(newLength >= shortestClip)) throw AIToolError("A mapped picture would be shorter than the clip minimum.");

    AIClipChange change = syncMovingAlone(newStart);
    const auto trimmed = [&](double limit) {
        // Source seconds used are speed times timeline seconds: at speed 2, a picture of 3 s needs
        // 6 s of footage from `sourceStart` on.
        const double needed = clip->speed * newLength;
        if (!(needed <= limit))
            throw AIToolError(
                "The mapped duration exceeds the available source / still duration. Choose speed or freeze explicitly.");
        change.sourceOut = clip->sourceStart + needed;
    };
    // A still has no footage to run out of, so the requested fit does not matter and only the
    // longest still length limits it.
    if (clip->isStillImage()) {
        trimmed(longestStill + syncSlack);
    } else if (picture.fit == AIVoiceoverSyncInput::Fit::speed) {
        // The whole source window is kept: 6 s of footage shown in 4 s plays at 1.5.
        const double speed = clip->sourceDuration / newLength;
        if (!(speed >= slowestPicture && speed <= fastestPicture))
            throw AIToolError("The required picture speed " + platform::text::decimalWithFraction(speed) +
                              " is outside 0.1...8.0. Choose trim / freeze or revise the mapping.");
        change.speed = speed;
    } else if (picture.fit == AIVoiceoverSyncInput::Fit::trim || newLength <= oldLength) {
        // Also reached by a freeze that needs no tail, since the picture does not grow. In a 10 s
        // file with the window starting at 4, about 6 s can be used.
        trimmed(knownLength(*clip) - clip->sourceStart + syncSlack);
    } else {
        // The picture keeps its length and speed and only moves. Going from 4 s to 6.5 s leaves a
        // tail of 2.5 s; growth of less than the clip minimum is refused.
        const double tail = newLength - oldLength;
        if (!(tail >= shortestClip && tail <= longestFreeze))
            throw AIToolError("The freeze tail must be between the clip minimum and 60.0 s.");
        const double frameRate = clip->info ? clip->info->frameRate : edit.before.frameRate.fps();
        // Half a source frame in timeline seconds: at 25 fps and speed 2 it is 0.02 / 2 = 0.01.
        // The floor of 1 keeps a zero frame rate out of the division.
        const double halfFrame = 0.5 / std::max(frameRate, 1.0) / clip->effectiveSpeed();
        // The clip's end lies just past its last frame, so the grab steps back half a frame,
        // though never beyond the middle of a very short clip.
        const double at = (clip->timelineStart + oldLength) - std::min(halfFrame, oldLength * 0.5);
        // `at` is old timeline time, for finding the frame, while the last value is new timeline
        // time, for placing the tail.
        freezes.push_back({clip->id, at, tail, newStart + oldLength});
    }
    applyChange(change, picture.id);
}

void AIVoiceoverSyncPlan::syncOverlays(const Span& span) {
    const double scale = syncScale(span);
    for (const platform::Uuid& id : span.paragraph.texts) {
        const auto text = std::find_if(edit.before.textOverlays.begin(), edit.before.textOverlays.end(),
                                       [&](const TextOverlay& t) { return t.id == id; });
        // For an id missing from the old timeline the call carries the id alone and leaves the
        // answer to the overlay edit.
        JSONValue::Object arguments{{"text_id", id.toString()}};
        if (text != edit.before.textOverlays.end()) {
            // Length and start use the same scale, so a title keeps its relative place: 2 s at a
            // scale of 1.5 become 3 s.
            const double duration = text->duration * scale;
            if (!(duration >= shortestOverlay)) throw AIToolError("A title would be shorter than 0.2 s.");
            arguments = syncOverlayTiming("text_id", id, syncMapped(text->timelineStart, span), duration);
        }
        AIOverlayEdits::planTextEdit(AIToolArguments{JSONValue(std::move(arguments))}, edit.next, 0);
    }
    for (const platform::Uuid& id : span.paragraph.shapes) {
        const auto shape = std::find_if(edit.before.shapes.begin(), edit.before.shapes.end(),
                                        [&](const ShapeAnnotation& s) { return s.id == id; });
        JSONValue::Object arguments{{"shape_id", id.toString()}};
        if (shape != edit.before.shapes.end()) {
            const double duration = shape->duration * scale;
            if (!(duration >= shortestOverlay)) throw AIToolError("A shape would be shorter than 0.2 s.");
            arguments = syncOverlayTiming("shape_id", id, syncMapped(shape->timelineStart, span), duration);
        }
        AIOverlayEdits::planShapeEdit(AIToolArguments{JSONValue(std::move(arguments))}, edit.next, 0);
    }
}

void AIVoiceoverSyncPlan::insertFreeze(EditClip still, const Freeze& entry) {
    EditClip* picture = edit.next.editableClip(entry.id);
    if (!picture) throw AIToolError("The freeze target disappeared.");
    // `held` may be the picture itself, so its transition has to be copied to the still before it
    // is cleared below.
    const EditClip& held = edit.before.clip(entry.id) ? *edit.before.clip(entry.id) : *picture;
    still.timelineStart = entry.start;
    still.transitionAfter = held.transitionAfter;
    still.transitionDuration = held.transitionDuration;
    // The tail continues the picture without a break, so a fade or entrance at the join would show
    // as a flicker. The still keeps the fade-out and exit its maker gave it.
    still.videoFadeInDuration = 0;
    still.presetAnimation.entrance = ClipPresetKind::none;
    // The picture's ending now belongs to the tail that follows it.
    picture->transitionAfter = ClipTransition::none;
    picture->videoFadeOutDuration = 0;
    picture->presetAnimation.exit = ClipPresetKind::none;

    const TrackSlot track = edit.next.location(entry.id)->track;
    std::vector<EditClip> clips = edit.next.clips(track);
    // Appended out of order, hence the sort of the lanes at the end.
    clips.push_back(std::move(still));
    edit.next.setClips(std::move(clips), track);
    AITimelineEdits::sortLanes(edit.next);
}

// Looks only at overlaps that involve a synchronized item, so two unmapped items that already
// overlapped do not refuse the sync. It changes nothing and can run again after stills are added.
void AIVoiceoverSyncPlan::validate() const {
    std::vector<platform::Uuid> checked;
    std::unordered_set<platform::Uuid> mappedTexts, mappedCues;
    for (const Span& span : spans) {
        checked.push_back(span.paragraph.voice);
        for (const AIVoiceoverSyncInput::Picture& picture : span.paragraph.pictures) checked.push_back(picture.id);
        mappedTexts.insert(span.paragraph.texts.begin(), span.paragraph.texts.end());
        mappedCues.insert(span.paragraph.subtitles.begin(), span.paragraph.subtitles.end());
    }
    // Clips that exist only in `next` are the inserted freeze tails, which can run into a
    // neighbour as well.
    for (const EditClip& clip : edit.next.allClips())
        if (!edit.before.clip(clip.id)) checked.push_back(clip.id);
    for (const platform::Uuid& id : checked)
        if (const std::optional<EditClip> other = AITimelineEdits::obstruction(id, edit.next))
            throw AIToolError("The synchronized clips overlap " + other->mediaName() +
                              " on the same track. Map the obstruction or move it first; nothing was applied.");

    const std::vector<TextOverlay>& texts = edit.next.textOverlays;
    for (const TextOverlay& a : texts) {
        if (!mappedTexts.contains(a.id)) continue;
        // Titles that only touch are allowed: one from 1 to 3 and the next from 3 to 5 pass, and
        // the slack absorbs rounding in the scaled times.
        for (const TextOverlay& b : texts)
            if (b.id != a.id && b.row == a.row && a.timelineStart < b.timelineStart + b.duration - syncSlack &&
                b.timelineStart < a.timelineStart + a.duration - syncSlack)
                throw AIToolError("Synchronized titles overlap on the same row; nothing was applied.");
    }

    // Each track is compared within itself, since an original cue and its translation may be on
    // screen together.
    for (const bool translation : {false, true}) {
        const std::vector<SubtitleCue> cues = edit.next.subtitleCues(translation);
        for (const SubtitleCue& a : cues) {
            if (!mappedCues.contains(a.id)) continue;
            for (const SubtitleCue& b : cues)
                if (b.id != a.id && a.start < b.end - syncSlack && b.start < a.end - syncSlack)
                    throw AIToolError(
                        "Synchronized subtitles overlap another cue on the same track; nothing was applied.");
        }
    }
}

}  // namespace tavlen
