/*
 * Turns what a commit's settlement reports into optional JSON notes for the edit's answer.
 * `linkageNotes` writes just the fields that have something to say and lengthens its explanation
 * to match, while `magnetNote` covers the magnet's count separately. Both give none when there is
 * nothing to report.
 */
#include "Tavlen/ai/batch/AIEditNotes.h"

#include "Tavlen/ai/AIShortIDs.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

JSONValue sortedIDs(const std::unordered_set<platform::Uuid>& set, const AIShortIDs& ids) {
    std::vector<std::string> texts;
    for (const platform::Uuid& id : set) texts.push_back(ids.shortID(id));
    // The set has no fixed order, so sorting the texts makes equal sets give equal answers. The
    // order is that of the text, not of the timeline.
    std::sort(texts.begin(), texts.end());
    JSONValue::Array out;
    for (std::string& text : texts) out.emplace_back(std::move(text));
    return JSONValue(std::move(out));
}

}  // namespace

std::optional<JSONValue> linkageNotes(const AIBatchEdit::Settlement& s, const AIShortIDs& ids) {
    // `magnetMoved` is not looked at here: a settlement in which only the magnet acted gives none
    // and needs `magnetNote`.
    if (s.linkageMoved <= 0 && s.linkageDeleted <= 0 && s.shortenedSubtitles.empty() && s.leftSubtitles.empty() &&
        s.deletedSubtitles <= 0)
        return std::nullopt;
    JSONValue::Object out;
    // Later branches append to this sentence, so each addition begins with a space, and the note
    // is stored only after the last of them.
    std::string note = "Linkage is on: items on other tracks followed the V1 clips they sit on.";
    if (s.linkageMoved > 0) out["moved"] = s.linkageMoved;
    if (s.linkageDeleted > 0) out["deleted"] = s.linkageDeleted;
    if (!s.shortenedSubtitles.empty()) {
        out["shortened_subtitles"] = sortedIDs(s.shortenedSubtitles, ids);
        note += " Shortened subtitles lost part of the speech under them; their text may still have the cut words: "
                "check with get_subtitles.";
    }
    if (s.deletedSubtitles > 0) {
        out["deleted_subtitles"] = s.deletedSubtitles;
        note += " Deleted subtitles sat on speech that was deleted or trimmed away.";
    }
    if (!s.leftSubtitles.empty()) {
        out["left_subtitles"] = sortedIDs(s.leftSubtitles, ids);
        note += " Left subtitles sat on picture that is gone without a delete, so they stayed where they were: "
                "delete them with delete_items if they no longer belong.";
    }
    out["note"] = note;
    return JSONValue(std::move(out));
}

std::optional<JSONValue> magnetNote(int moved) {
    if (moved <= 0) return std::nullopt;
    return JSONValue::object({{"moved", moved},
                              {"note", "The V1 magnet is on in this project: V1 clips were closed up after this edit."}});
}

}  // namespace tavlen
