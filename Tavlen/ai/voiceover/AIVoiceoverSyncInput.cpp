/*
 * Reads a request that maps old timeline paragraphs to new voice clips, pictures, titles, shapes
 * and subtitle cues, and refuses it unless the whole mapping holds together. Paragraphs are read
 * in order, each checked against the end of the one before. All ids pass through claim, which
 * records them in one set shared by the whole call, so nothing can be mapped twice. Once that set
 * is complete, linked clips are checked for partners nobody named. The timeline is only read.
 */
#include "Tavlen/ai/voiceover/AIVoiceoverSyncInput.h"

#include "Tavlen/ai/batch/AIBatchEdit.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/router/AIArgumentBounds.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "mcp-kit/MCPToolName.h"
#include "model/timeline/TimelineState.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace tavlen {

using mcpkit::JSONValue;
using platform::Uuid;

namespace {

// Times the AI reads off get_timeline are rounded; a microsecond of slack keeps an item that
// starts or ends exactly on a paragraph edge inside it.
constexpr double kSlack = 0.000001;

// The slack widens the range at both ends: for a paragraph from 4 to 9, an item starting at
// 3.9999995 is still inside.
bool inside(double start, double end, double from, double to) { return start >= from - kSlack && end <= to + kSlack; }

// Takes a null clip, so an id that belongs to no clip is refused here along with hidden, muted and
// silent ones. Writing the volume test as !(volume > 0) also turns away a volume that is not a
// number.
bool audibleAtSpeedOne(const EditClip* clip, const TimelineState& timeline) {
    if (!clip || !clip->isAudioOnly || clip->speed != 1 || clip->isHidden || clip->isMuted || !(clip->volume > 0))
        return false;
    // A visible clip can still sit on a hidden track, so the track is looked up as well.
    const std::optional<ClipLocation> where = timeline.location(clip->id);
    return where && !timeline.isHidden(where->track);
}

template <typename Item>
const Item* itemWithID(const std::vector<Item>& items, const Uuid& id) {
    const auto it = std::find_if(items.begin(), items.end(), [&](const Item& item) { return item.id == id; });
    return it == items.end() ? nullptr : &*it;
}

// A title or shape that lies inside the old paragraph with some length of its own.
template <typename Item>
bool overlayInside(const std::vector<Item>& items, const Uuid& id, double from, double to) {
    // The id may belong to an item of another kind; it is then not found in this list and the
    // overlay is refused.
    const Item* item = itemWithID(items, id);
    return item && item->duration > 0 && inside(item->timelineStart, item->timelineStart + item->duration, from, to);
}

// The words come from a choice limited to these three, so whatever is neither trim nor freeze is
// speed.
AIVoiceoverSyncInput::Fit fitFromWord(const std::string& word) {
    if (word == "trim") return AIVoiceoverSyncInput::Fit::trim;
    if (word == "freeze") return AIVoiceoverSyncInput::Fit::freeze;
    return AIVoiceoverSyncInput::Fit::speed;
}

}  // namespace

std::string_view rawValue(AIVoiceoverSyncInput::Fit fit) {
    switch (fit) {
    case AIVoiceoverSyncInput::Fit::speed: return "speed";
    case AIVoiceoverSyncInput::Fit::trim: return "trim";
    case AIVoiceoverSyncInput::Fit::freeze: return "freeze";
    }
    // Reached only by a value outside the three enumerators.
    return "speed";
}

AIVoiceoverSyncInput AIVoiceoverSyncInput::read(const AIToolArguments& arguments, const TimelineState& timeline) {
    const std::vector<JSONValue::Object> entries =
        AIBatchEdit::validateEntries(arguments, "paragraphs", mcpkit::MCPToolName::syncVoiceover);
    const AIShortIDs ids(timeline);
    // Holds the ids claimed so far in any role, across all paragraphs.
    std::set<Uuid> named;

    AIVoiceoverSyncInput input;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        try {
            // paragraph returns by value before push_back changes the list, so it can safely read
            // the earlier paragraphs through the reference it is given.
            input.paragraphs.push_back(
                paragraph(AIToolArguments{JSONValue(entries[i])}, input.paragraphs, ids, named, timeline));
        } catch (const std::exception& error) {
            // Rewrapped with the position, so that the refusal can point at the paragraph that
            // caused it.
            throw AIBatchEdit::failure(error, "paragraphs", i);
        }
    }

    // Without a start of its own the new sequence begins where the first old paragraph did.
    // front() needs at least one paragraph, which rests on the validation above.
    input.start = arguments.number("start").value_or(input.paragraphs.front().from);
    if (input.start < 0) throw AIToolError("start must be nonnegative.");

    input.language = arguments.requiredString("language");
    if (input.language == "auto") throw AIToolError("Give the spoken language (for example zh or en), not auto.");

    // A mapped clip moves; a partner left behind would fall out of step with it, so every
    // partner must have been named somewhere in the call.
    std::set<Uuid> moving;
    // Only the new voices and the pictures count as moving. Replaced voices are in `named` alone:
    // they satisfy the partner check for others without needing their own partners named.
    for (const Paragraph& p : input.paragraphs) {
        moving.insert(p.voice);
        for (const Picture& picture : p.pictures) moving.insert(picture.id);
    }
    const std::vector<EditClip> clips = timeline.allClips();
    for (const EditClip& clip : clips) {
        // This runs after all paragraphs are read because a partner may be named in a later one.
        // If a picture is linked to its old sound, naming that sound as old_voiceover_id is enough
        // to pass.
        if (!clip.linkGroup || !moving.contains(clip.id)) continue;
        for (const EditClip& partner : clips)
            if (partner.linkGroup == clip.linkGroup && !named.contains(partner.id))
                throw AIToolError(
                    "A mapped clip has an unmapped linked partner. Unlink it first or map its replacement explicitly.");
    }
    return input;
}

// Reads one entry in three stages: its range, then the ids it claims, then whether the pictures
// and overlays lie inside the range. `before` holds the paragraphs already read, and `mapped`
// gains the ids of this one.
AIVoiceoverSyncInput::Paragraph AIVoiceoverSyncInput::paragraph(const AIToolArguments& entry,
                                                                const std::vector<Paragraph>& before,
                                                                const AIShortIDs& ids, std::set<Uuid>& mapped,
                                                                const TimelineState& timeline) {
    Paragraph p;
    const std::optional<double> from = entry.number("from");
    if (!from) throw AIToolError("from is required.");
    const std::optional<double> to = entry.number("to");
    if (!to) throw AIToolError("to is required.");
    // The condition is stated positively and negated, so a time that is not a number fails it too.
    if (!(*from >= 0 && *from < *to)) throw AIToolError("Require 0 <= from < to (old timeline seconds).");
    p.from = *from;
    p.to = *to;
    // Gaps and overlaps are both refused. After a paragraph from 0 to 4, the next may run from 4
    // to 9, but not from 4.5 or 3.5.
    if (!before.empty() && std::fabs(p.from - before.back().to) > kSlack)
        throw AIToolError(
            "Old paragraph ranges must be consecutive and ordered; include each later paragraph explicitly.");

    p.voice = claim(entry.requiredString("voiceover_id"), ids, mapped);
    // The new voice may lie anywhere on the timeline; unlike the old one below, it is not held to
    // the paragraph's range.
    if (!audibleAtSpeedOne(timeline.clip(p.voice), timeline))
        throw AIToolError("voiceover_id must be an audible audio clip at speed 1. Add the new audio first.");

    if (const std::optional<std::string> old = entry.string("old_voiceover_id")) {
        p.replaces = claim(*old, ids, mapped);
        const EditClip* clip = timeline.clip(*p.replaces);
        // Audibility is not asked of the old voice, so one that is already muted or hidden can
        // still be replaced.
        if (!clip || !clip->isAudioOnly || !inside(clip->timelineStart, clip->timelineEnd(), p.from, p.to))
            throw AIToolError("old_voiceover_id must be an audio clip inside this old paragraph.");
    }

    if (const std::optional<JSONValue::Array> clips = entry.list("clips")) {
        for (const JSONValue& element : *clips) {
            const JSONValue::Object* object = element.objectValue();
            if (!object) throw AIToolError("clips entries must be objects.");
            const AIToolArguments picture{element};
            Picture chosen;
            chosen.id = claim(picture.requiredString("clip_id"), ids, mapped);
            const EditClip* clip = timeline.clip(chosen.id);
            // needsStillConversion marks a clip that is not ready yet, so it is refused together
            // with audio and unknown ids.
            if (!clip || clip->isAudioOnly || clip->needsStillConversion)
                throw AIToolError("clips must name ready video or image clips.");
            // Without a "fit" the picture keeps the default that Picture itself sets.
            if (const std::optional<std::string> fit = picture.choice("fit", {"speed", "trim", "freeze"}))
                chosen.fit = fitFromWord(*fit);
            p.pictures.push_back(chosen);
        }
    }

    // The three lists are only claimed here and tested for kind and place further down, so an id
    // mapped twice is reported before one that lies outside the paragraph.
    p.texts = claimList("texts", entry, ids, mapped);
    p.shapes = claimList("shapes", entry, ids, mapped);
    p.subtitles = claimList("subtitles", entry, ids, mapped);

    for (const Picture& picture : p.pictures) {
        // Cannot be null: the loop above refused ids without a clip, and the timeline does not
        // change in between.
        const EditClip* clip = timeline.clip(picture.id);
        // Besides lying within the range, the clip must have a length above zero.
        if (!(clip->timelineStart >= p.from - kSlack && clip->timelineStart < clip->timelineEnd() &&
              clip->timelineEnd() <= p.to + kSlack))
            throw AIToolError("A mapped picture crosses the old paragraph boundary; split it first.");
    }
    for (const Uuid& id : p.texts)
        if (!overlayInside(timeline.textOverlays, id, p.from, p.to))
            throw AIToolError("texts must name text overlays inside this old paragraph.");
    for (const Uuid& id : p.shapes)
        if (!overlayInside(timeline.shapes, id, p.from, p.to))
            throw AIToolError("shapes must name shapes inside this old paragraph.");
    // A cue needs a real length as well, so one whose end is not after its start is refused even
    // inside the range.
    for (const Uuid& id : p.subtitles) {
        const SubtitleCue* cue = timeline.subtitleCue(id);
        if (!cue || !(cue->start < cue->end) || !inside(cue->start, cue->end, p.from, p.to))
            throw AIToolError("subtitles must name subtitle cues inside this old paragraph.");
    }
    return p;
}

Uuid AIVoiceoverSyncInput::claim(std::string_view text, const AIShortIDs& ids, std::set<Uuid>& mapped) {
    const Uuid id = ids.resolve(text);
    // The resolved id is compared, not the text, so two spellings that resolve to the same item
    // count as a repeat. The insertion is the test itself: it reports false when the id was
    // already there.
    if (!mapped.insert(id).second)
        throw AIToolError(AIArgumentBounds::quotedArgument(text) + " is mapped more than once.");
    return id;
}

std::vector<Uuid> AIVoiceoverSyncInput::claimList(std::string_view key, const AIToolArguments& arguments,
                                                  const AIShortIDs& ids, std::set<Uuid>& mapped) {
    std::vector<Uuid> claimed;
    // An absent key gives an empty list, since these mappings are optional.
    for (const std::string& text : arguments.strings(key).value_or(std::vector<std::string>{}))
        claimed.push_back(claim(text, ids, mapped));
    return claimed;
}

}  // namespace tavlen
