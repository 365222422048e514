/*
 * Checks whether the project's subtitle lines would be drawn over text found in a clip's picture,
 * and writes the result into a tool's answer. report drives the work: it maps the found text onto
 * the canvas as named marks, gathers the cues shown during the clip, has them measured, and lets
 * overlaps pair the two. Marks and line boxes must both be fractions of the canvas before they are
 * compared. With no mark, no usable time window or no line, report returns early and leaves the
 * answer as it was.
 */
#include "Tavlen/ai/subtitles/AISubtitleOverlaps.h"

#include "Tavlen/ai/export/AIExportNumbers.h"
#include "Tavlen/ai/subtitles/AISubtitleEdits.h"
#include "model/timeline/TimelineState.h"
#include "Tavlen/media/perception/AITextCover.h"
#include "platform/text/Graphemes.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;
using AIExportNumbers::rounded;

namespace {

// The first `count` characters of a UTF-8 text, as a reader counts them: an emoji with its
// modifiers or a letter with its accents is one.
std::string firstCharacters(const std::string& text, std::size_t count) {
    // With both ends of the text among the bounds, n characters give n + 1 entries. For a count of
    // 80, 81 entries return the text whole, and 82 cut it at bounds[80], where the 81st character
    // starts.
    const std::vector<std::size_t> bounds = platform::text::graphemeBoundaries(text);
    return bounds.size() > count + 1 ? text.substr(0, bounds[count]) : text;
}

// Whether the two rectangles share more than a sliver (both sides strictly above 0.005).
bool covers(const TimelineRect& mark, const QRectF& box) {
    // The nearer right edge minus the farther left edge; rectangles that lie apart give a negative
    // number and fail the test. A mark ending at 0.400 and a box starting at 0.398 share 0.002,
    // which does not count.
    const double w = std::min(mark.x + mark.width, box.right()) - std::max(mark.x, box.left());
    const double h = std::min(mark.y + mark.height, box.bottom()) - std::max(mark.y, box.top());
    return w > 0.005 && h > 0.005;
}

}  // namespace

JSONValue AISubtitleOverlaps::Overlap::json(const AIShortIDs& ids) const {
    JSONValue::Array names;
    for (const std::string& name : marks) names.push_back(name);
    return JSONValue::object({{"id", ids.shortID(cueID)},
                              {"track", toString(track)},
                              {"text", firstCharacters(text, 80)},
                              {"box", JSONValue(JSONValue::Array{rounded(box.x(), 2), rounded(box.y(), 2),
                                                                 rounded(box.width(), 2), rounded(box.height(), 2)})},
                              {"overlaps", JSONValue(std::move(names))}});
}

std::vector<AISubtitleOverlaps::Line> AISubtitleOverlaps::cues(const std::vector<SubtitleCue>& layer,
                                                               SubtitleTrack track, double from, double to) {
    std::vector<Line> out;
    // Touching ends do not count: for a clip from 10 to 15, a cue from 8 to 10 is left out and one
    // from 9.5 to 10.5 is kept.
    for (const SubtitleCue& cue : layer)
        if (cue.end > from && cue.start < to) out.emplace_back(cue, track);
    return out;
}

std::vector<AISubtitleOverlaps::Overlap> AISubtitleOverlaps::overlaps(
    const std::vector<Mark>& marks, const std::unordered_map<platform::Uuid, SubtitleLineBox>& boxes,
    const std::vector<Line>& lines) {
    std::vector<Overlap> out;
    for (const auto& [cue, track] : lines) {
        // A line without a measured box cannot be compared and is skipped, though report still
        // counts it in subtitles_checked.
        const auto box = boxes.find(cue.id);
        if (box == boxes.end()) continue;
        std::vector<std::string> names;
        // any_of names a mark once per line, however many of its rectangles the line touches.
        for (const Mark& mark : marks)
            if (std::any_of(mark.rects.begin(), mark.rects.end(),
                            [&](const TimelineRect& r) { return covers(r, box->second.rect); }))
                names.push_back(mark.name);
        if (!names.empty()) out.push_back({cue.id, track, cue.text, box->second.rect, std::move(names)});
    }
    return out;
}

void AISubtitleOverlaps::report(JSONValue::Object& answer, const AITextRegions::Report& text, const EditClip& clip,
                                const TimelineState& timeline, const BurnInStyle& style, const AIShortIDs& ids,
                                double canvasWidth, double canvasHeight) {
    std::vector<Mark> marks;
    for (const AITextRegions::Fixed& fixed : text.fixed) {
        Mark mark{fixed.text, {}};
        // One fixed text can stand in several places; all of them go under one name, and a
        // rectangle that textCoverBox cannot map is dropped.
        std::vector<TimelineRect> seen{fixed.box};
        seen.insert(seen.end(), fixed.places.begin(), fixed.places.end());
        for (const TimelineRect& rect : seen)
            if (auto mapped = textCoverBox(rect, clip, canvasWidth, canvasHeight)) mark.rects.push_back(*mapped);
        marks.push_back(std::move(mark));
    }
    if (text.band) {
        // The band counts as the full width from just above its box down to the bottom of the
        // picture: a box at y 0.8 gives a strip from 0.79 with height 0.21.
        double top = text.band->box.y - 0.01;
        // Written as a negation so that NaN becomes 0 too, not just a negative top.
        if (!(top >= 0)) top = 0;
        if (auto mapped = textCoverBox({0, top, 1, 1 - top}, clip, canvasWidth, canvasHeight))
            marks.push_back({"burned-in subtitles", {*mapped}});
    }
    std::erase_if(marks, [](const Mark& m) { return m.rects.empty(); });
    if (marks.empty()) return;

    const double from = clip.timelineStart;
    // Time on the timeline is source time divided by speed: 10 seconds at speed 2 last 5. The
    // floor of 0.05 keeps a zero speed from dividing.
    const double to = clip.timelineStart + clip.sourceDuration / std::max(clip.speed, 0.05);
    // A damaged clip has no window to check: the look tool's answer goes on without these keys.
    if (!std::isfinite(from) || !std::isfinite(to) || to < from) return;
    const auto blocks = timeline.subtitleScreenBlocks();
    std::vector<Line> lines;
    for (const SubtitleScreenBlock& block : blocks)
        for (std::size_t k = 0; k < std::min(block.tracks.size(), block.layers.size()); ++k) {
            auto some = cues(block.layers[k], block.tracks[k], from, to);
            lines.insert(lines.end(), some.begin(), some.end());
        }
    if (lines.empty()) return;
    const auto boxes = subtitleLineBoxes(blocks, style, std::make_pair(from, to), canvasWidth, canvasHeight);
    const auto found = overlaps(marks, boxes, lines);
    answer["subtitles_checked"] = static_cast<double>(lines.size());
    JSONValue::Array listed;
    for (std::size_t i = 0; i < found.size() && i < mostListed; ++i) listed.push_back(found[i].json(ids));
    answer["subtitle_overlaps"] = JSONValue(std::move(listed));
    // Erased first, so a count already in the answer cannot outlive a run that lists everything.
    // With 45 overlaps, 40 are listed and the key says 5.
    answer.erase("subtitle_overlaps_truncated");
    if (found.size() > mostListed) answer["subtitle_overlaps_truncated"] = static_cast<double>(found.size() - mostListed);
    answer["subtitle_overlaps_hint"] =
        found.empty()
            ? "The project's subtitle lines shown during this clip stay clear of the text found in the picture (boxes "
              "assume the current subtitle style)."
            : "These project subtitle lines are drawn over text in the picture (box = the line as drawn with the "
              "current style, fractions of the canvas). Shorten or re-split them (edit_subtitles), narrow "
              "style.max_width or move the subtitles (style.position / margin), or cover the mark (set_shape "
              "kind=blur with the cover values). Then look at the timeline to check.";
}

}  // namespace tavlen
