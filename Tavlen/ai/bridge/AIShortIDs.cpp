/*
 * Gives timeline items short texts the AI can quote, finds the item again from such a text, and
 * does the same for track names. The constructor sorts the lower-case id texts and derives one cut
 * length for all of them; shortID cuts at that length and resolve searches the same sorted order.
 * The id list is taken once and not refreshed, so an item added to the timeline later needs a new
 * object. aiTrackName and parseAITrack share one numbering, so the name of an existing track reads
 * back as that track.
 */
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/router/AIPlainHelpers.h"

#include "Tavlen/ai/router/AIToolResult.h"
#include "model/timeline/TimelineState.h"
#include "platform/text/Graphemes.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace tavlen {

namespace {

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

// The groups gathered here match those findTimelineItem searches. Extend both together, or an item
// gets a short id for which no kind is found.
std::vector<platform::Uuid> AIShortIDs::collect(const TimelineState& timeline) {
    std::vector<platform::Uuid> ids;
    for (const EditClip& clip : timeline.allClips()) ids.push_back(clip.id);
    for (const TextOverlay& text : timeline.textOverlays) ids.push_back(text.id);
    for (const FilterClip& look : timeline.filters) ids.push_back(look.id);
    for (const ShapeAnnotation& shape : timeline.shapes) ids.push_back(shape.id);
    if (timeline.subtitle)
        for (const SubtitleCue& cue : timeline.subtitle->cues) ids.push_back(cue.id);
    if (timeline.subtitleCompanion && timeline.subtitleCompanion->translation)
        for (const SubtitleCue& cue : timeline.subtitleCompanion->translation->cues) ids.push_back(cue.id);
    return ids;
}

AIShortIDs::AIShortIDs(const TimelineState& timeline) : AIShortIDs(collect(timeline)) {}

// The first group that holds the id decides. Cues of the subtitles and of the translation give the
// same answer, so the caller cannot tell the two lists apart by it.
std::optional<AIItemKind> findTimelineItem(const platform::Uuid& id, const TimelineState& timeline) {
    auto has = [&](const auto& items) {
        return std::any_of(items.begin(), items.end(), [&](const auto& item) { return item.id == id; });
    };
    if (timeline.clip(id)) return AIItemKind::clip;
    if (has(timeline.textOverlays)) return AIItemKind::text;
    if (has(timeline.filters)) return AIItemKind::filter;
    if (has(timeline.shapes)) return AIItemKind::shape;
    if (timeline.subtitle && has(timeline.subtitle->cues)) return AIItemKind::cue;
    if (timeline.subtitleCompanion && timeline.subtitleCompanion->translation &&
        has(timeline.subtitleCompanion->translation->cues))
        return AIItemKind::cue;
    return std::nullopt;
}

AIShortIDs::AIShortIDs(std::vector<platform::Uuid> ids) : ids_(std::move(ids)) {
    texts_.reserve(ids_.size());
    for (const platform::Uuid& id : ids_) texts_.push_back(lower(id.toString()));
    byText_.resize(texts_.size());
    for (std::size_t i = 0; i < byText_.size(); ++i) byText_[i] = i;
    // Positions are sorted instead of the texts, so texts_[i] stays the text of ids_[i].
    std::stable_sort(byText_.begin(), byText_.end(), [&](std::size_t a, std::size_t b) { return texts_[a] < texts_[b]; });
    // In text order the longest shared beginning is always between neighbours: one character
    // past it tells every id apart (a duplicate id never is, and takes the whole length).
    std::size_t shared = 0;
    for (std::size_t k = 1; k < byText_.size(); ++k) {
        const std::string& a = texts_[byText_[k - 1]];
        const std::string& b = texts_[byText_[k]];
        const auto differs = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
        shared = std::max(shared, static_cast<std::size_t>(differs.first - a.begin()));
    }
    // Texts that agree in 9 characters at most give length 10. With no id or one, the loop does
    // not run and 0 + 1 is raised to 8; a duplicate gives 36 + 1, cut back to 36, the full length
    // of a UUID text with its hyphens.
    length_ = std::clamp<std::size_t>(shared + 1, 8, 36);
}

// The id is not looked up: one from outside the list is cut at the same length, with no promise
// that the result is unique.
std::string AIShortIDs::shortID(const platform::Uuid& id) const { return lower(id.toString()).substr(0, length_); }

platform::Uuid AIShortIDs::resolve(std::string_view text) const {
    const std::string key = lower(trimmed(text));
    // The ids that begin with the key stand together in text order.
    const auto first = std::lower_bound(byText_.begin(), byText_.end(), key,
                                        [&](std::size_t i, const std::string& k) { return texts_[i] < k; });
    // A complete id is settled by value before the count below, which would refuse an id held
    // twice as matching several items. One that is not in the list goes on to the count.
    if (auto whole = platform::Uuid::fromString(key))
        for (auto it = first; it != byText_.end() && texts_[*it].starts_with(key); ++it)
            if (ids_[*it] == *whole) return ids_[*it];
    // This also stops an empty key, which every id text begins with.
    if (platform::text::graphemeCount(key) < 4)
        throw AIToolError("Id " + quoted(text) + " is too short; use the id exactly as get_timeline shows it.");
    // Counting ends at two, because only none, one and several need telling apart.
    std::size_t matches = 0;
    for (auto it = first; it != byText_.end() && matches < 2 && texts_[*it].starts_with(key); ++it) ++matches;
    if (matches == 1) return ids_[*first];
    if (matches > 1) throw AIToolError("Id " + quoted(text) + " matches several items; use more characters.");
    throw AIToolError("Nothing in the project has id " + quoted(text) +
                      ". Call get_timeline (or get_subtitles) for the current ids.");
}

// Indexes start at 0 and V1 is the main track, so overlay 0 is V2 while audio 0 is A1.
std::string aiTrackName(TrackSlot slot) {
    switch (slot.kind) {
    case TrackSlot::Kind::main: return "V1";
    case TrackSlot::Kind::overlay: return "V" + std::to_string(slot.index + 2);
    case TrackSlot::Kind::audio: return "A" + std::to_string(slot.index + 1);
    }
    return "V1";
}

TrackDropTarget parseAITrack(std::string_view text, const TimelineState& timeline) {
    const std::string key = lower(trimmed(text));
    if (key == "new_video" || key == "new-video") return TrackDropTarget::newOverlayTop();
    if (key == "new_audio" || key == "new-audio") return TrackDropTarget::newAudioBottom();
    if (key == "main" || key == "v1") return TrackDropTarget::main();
    const AIToolError unknown("Unknown track " + quoted(text) + ". Use V1, V2\u2026 for video or A1, A2\u2026 for audio.");
    // Reading digits.front() below needs at least one character after the letter.
    if (key.size() < 2) throw unknown;
    // An optional sign, then decimal digits and nothing else.
    std::string_view digits = std::string_view(key).substr(1);
    const bool negative = digits.front() == '-';
    if (digits.front() == '+' || negative) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw unknown;
    long long number = 0;
    // A number too long to hold is still a number, just past every track.
    if (std::from_chars(digits.data(), digits.data() + digits.size(), number).ec != std::errc())
        number = std::numeric_limits<long long>::max();
    if (negative || number < 1) throw unknown;
    const auto overlays = static_cast<long long>(timeline.overlayTracks.size());
    const auto audios = static_cast<long long>(timeline.audioTracks.size());
    if (key.front() == 'v') {
        // With two overlays, V2 and V3 exist, V4 asks for a new lane and V5 is refused. The test
        // for 1 catches spellings such as "v01", which the comparison with "v1" above misses: 1 -
        // 2 is below any overlay count and would give overlay(-1).
        if (number != 1 && number - 2 < overlays) return TrackDropTarget::overlay(number - 2);
        if (number - 2 == overlays) return TrackDropTarget::newOverlayTop();
        throw AIToolError("There is no track " + upper(text) + "; the video tracks are V1\u2026V" +
                          std::to_string(overlays + 1) + ".");
    }
    if (key.front() == 'a') {
        // With no audio track, A1 asks for a new one and A2 is refused; the message then still
        // names A1, hence the max with 1.
        if (number <= audios) return TrackDropTarget::audio(number - 1);
        if (number - 1 == audios) return TrackDropTarget::newAudioBottom();
        throw AIToolError("There is no track " + upper(text) + "; the audio tracks are A1\u2026A" +
                          std::to_string(std::max(audios, 1LL)) + ".");
    }
    throw unknown;
}

}  // namespace tavlen
