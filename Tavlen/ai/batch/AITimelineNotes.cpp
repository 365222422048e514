/*
 * Turns the outcome of one edit into JSON objects that pair figures with plain sentences on what
 * to check next. The Settlement overload only copies its fields into a report and hands that to
 * the report overload, so the wording lives in one place. There each category that occurred adds
 * its own key and, for subtitles, its own sentence.
 */
#include "Tavlen/ai/batch/AITimelineNotes.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

JSONValue sortedShortIDs(const std::unordered_set<platform::Uuid>& cues, const AIShortIDs& ids) {
    std::vector<std::string> texts;
    for (const platform::Uuid& id : cues) texts.push_back(ids.shortID(id));
    // The set has no fixed iteration order; sorting gives equal sets equal lists. The order is by
    // text, so "10" comes before "9".
    std::sort(texts.begin(), texts.end());
    return JSONValue(JSONValue::Array(texts.begin(), texts.end()));
}

}  // namespace

std::optional<JSONValue> linkageNotes(const TimelineEditReport& report, const AIShortIDs& ids) {
    // Shortened or deleted cues alone don't produce a note. With moved 2 and one shortened cue,
    // the result holds moved, shortened_subtitles and note.
    if (report.moved == 0 && report.deleted == 0 && report.left.empty()) return std::nullopt;
    JSONValue::Object out;
    if (report.moved > 0) out["moved"] = report.moved;
    if (report.deleted > 0) out["deleted"] = report.deleted;
    std::string note = "Linkage is on: items on other tracks followed the V1 clips they sit on.";
    if (!report.shortened.empty()) {
        out["shortened_subtitles"] = sortedShortIDs(report.shortened, ids);
        note += " Shortened subtitles lost part of the speech under them; their text may still have the cut words: "
                "check with get_subtitles.";
    }
    // Given as a number, since the ids name the timeline after the commit.
    if (report.deletedCues > 0) {
        out["deleted_subtitles"] = report.deletedCues;
        note += " Deleted subtitles sat on speech that was deleted or trimmed away.";
    }
    if (!report.left.empty()) {
        out["left_subtitles"] = sortedShortIDs(report.left, ids);
        note += " Left subtitles sat on picture that is gone without a delete, so they stayed where they were: delete "
                "them with delete_items if they no longer belong.";
    }
    out["note"] = note;
    return JSONValue(std::move(out));
}

std::optional<JSONValue> linkageNotes(const AIBatchEdit::Settlement& s, const AIShortIDs& ids) {
    TimelineEditReport report;
    report.moved = s.linkageMoved;
    report.deleted = s.linkageDeleted;
    report.magnetMoved = s.magnetMoved;
    report.shortened = s.shortenedSubtitles;
    report.left = s.leftSubtitles;
    report.deletedCues = s.deletedSubtitles;
    return linkageNotes(report, ids);
}

std::optional<JSONValue> magnetNote(int magnetMoved) {
    if (magnetMoved < 1) return std::nullopt;
    return JSONValue::object({{"moved", magnetMoved},
                              {"note", "The V1 magnet is on in this project: V1 clips were closed up after this edit."}});
}

}  // namespace tavlen
