/*
 * Reads a batch of subtitle edits from a tool call, applies it to the original and translated
 * lines, and measures where lines stand on the picture. Parsing checks ids, times and patterns
 * against the timeline without changing it, and throws at the first problem. Applying then runs
 * the steps in a fixed order on the documents passed in and fills a report as it goes. The box
 * measurement stands apart from the edits: it finds the cues on screen at the middle of each line
 * through a search tree and measures the text shown there.
 */
#include "Tavlen/ai/subtitles/AISubtitleEdits.h"

#include "Tavlen/ai/router/AIToolResult.h"
#include "core/coding/TextLimit.h"
#include "model/timeline/TimelineState.h"
#include "core/subtitles/SubtitlePunctuation.h"
#include "core/subtitles/SubtitleTimeSlicing.h"
#include "core/tracks/SubtitleTrackEditing.h"
#include "platform/text/Spaces.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace tavlen {

using mcpkit::JSONValue;
using platform::Uuid;
namespace Editing = SubtitleTrackEditing;

namespace {

// Builds the prefix that tells the caller which item was refused: "merge" and 2 give "merge[2]: ".
// Indexes count from zero, as in the request's JSON.
std::string at(const char* list, std::size_t index) { return std::string(list) + "[" + std::to_string(index) + "]: "; }

// A missing list reads as an empty one, so the loops over it simply do nothing.
std::vector<JSONValue> elements(const AIToolArguments& arguments, const char* key) {
    return arguments.list(key).value_or(JSONValue::Array{});
}

// Nothing but white space and line breaks of any kind: a line of no-break spaces shows nothing.
bool blank(const std::string& text) { return platform::text::trimWhiteSpace(text).empty(); }

// The result points into the vector, so it holds only until the cues change.
const SubtitleCue* findCue(const std::vector<SubtitleCue>& cues, const Uuid& id) {
    auto it = std::find_if(cues.begin(), cues.end(), [&](const SubtitleCue& c) { return c.id == id; });
    return it == cues.end() ? nullptr : &*it;
}

// Sets the rewritten lines' texts, each line once, and keeps the report's lists in step: a line
// is noted as rewritten once, as emptied while its text is blank. The lists are looked up
// through sets, so a rewrite of every line of a long track stays linear.
void record(const std::vector<std::pair<Uuid, std::string>>& rewritten, SubtitleDocumentModel& original,
            SubtitleCompanion& companion, AISubtitleEditReport& report) {
    if (rewritten.empty()) return;
    Editing::setTexts(rewritten, original, companion);
    // Starts from what earlier steps noted, so a line rewritten by two replacements is still
    // listed once.
    std::unordered_set<Uuid> noted(report.rewritten.begin(), report.rewritten.end());
    // The emptied lines in order, a line taken out leaving a gap until the end.
    std::vector<std::optional<Uuid>> emptied(report.emptied.begin(), report.emptied.end());
    std::unordered_map<Uuid, std::size_t> at;
    for (std::size_t i = 0; i < emptied.size(); ++i) at.emplace(*emptied[i], i);
    for (const auto& [id, text] : rewritten) {
        if (noted.insert(id).second) report.rewritten.push_back(id);
        if (blank(text)) {
            // The position is taken before the line is appended, so it is the slot the line then
            // gets. A line already listed keeps its old place.
            if (at.emplace(id, emptied.size()).second) emptied.emplace_back(id);
        } else if (const auto it = at.find(id); it != at.end()) {
            // Leaving a gap instead of erasing keeps the positions in the map valid. With A and B
            // listed, new text for A leaves a gap and B; a blank C then takes position 2, and the
            // report ends as B, C.
            emptied[it->second].reset();
            at.erase(it);
        }
    }
    report.emptied.clear();
    for (const auto& id : emptied)
        if (id) report.emptied.push_back(*id);
}

// The lines a replacement or the strip goes through, as they are now: original first.
std::vector<std::pair<Uuid, std::string>> linesOf(const SubtitleDocumentModel& original,
                                                  const SubtitleCompanion& companion,
                                                  AISubtitleReplacement::Tracks tracks) {
    // The texts are copied out, so callers can collect rewrites first and store them afterwards.
    // Without a translation document only original lines can appear.
    std::vector<std::pair<Uuid, std::string>> lines;
    if (tracks != AISubtitleReplacement::Tracks::translation)
        for (const SubtitleCue& cue : original.cues) lines.emplace_back(cue.id, cue.text);
    if (tracks != AISubtitleReplacement::Tracks::original && companion.translation)
        for (const SubtitleCue& cue : companion.translation->cues) lines.emplace_back(cue.id, cue.text);
    return lines;
}

// Past four bytes for every character a line may hold, a text is too long however it goes on.
constexpr std::size_t kPastEveryLine = 4 * TextLimit::mostCharacters;

// Stops once the text is past every line's length, so that a replacement that grows every
// match can't take the memory.
std::string replacedLiterally(const std::string& text, const std::string& find, const std::string& with) {
    std::string out;
    std::size_t from = 0;
    // The search goes on behind the match in the old text, so inserted text is not searched again:
    // "a" replaced with "aa" turns "aba" into "aabaa". An empty find would never move forward,
    // which is why parse refuses it.
    for (std::size_t hit; (hit = text.find(find, from)) != std::string::npos; from = hit + find.size()) {
        out.append(text, from, hit - from).append(with);
        // The text returned here is incomplete. It is only fit for the caller's length check,
        // which must run before anything is stored.
        if (out.size() > kPastEveryLine) return out;
    }
    return out.append(text, from, std::string::npos);
}

// A line an edit would make longer than a project keeps: the call is refused whole, as the line
// would open again cut. Its characters are counted when it was made whole.
[[noreturn]] void refuseLongLine(const std::string& where, const std::string& line, std::optional<std::size_t> characters,
                                 const char* instead) {
    const std::string most = std::to_string(TextLimit::mostCharacters);
    throw AIToolError(where + line + " would hold " +
                      (characters ? std::to_string(*characters) + " characters, more than the " + most
                                  : "more than the " + most + " characters") +
                      " a line may hold. Nothing was changed; " + instead + ".");
}

}  // namespace

AISubtitleReplacement AISubtitleReplacement::parse(const JSONValue& element, std::size_t index) {
    const AIToolArguments item{element};
    AISubtitleReplacement replacement;
    const auto find = item.string("find");
    if (!find || find->empty()) throw AIToolError(at("replace", index) + "find is required.");
    const auto with = item.string("with");
    // Required even though it may be empty, so that forgetting it does not silently delete the
    // matches.
    if (!with) throw AIToolError(at("replace", index) + "with is required (an empty string removes the match).");
    replacement.find = *find;
    replacement.with = *with;
    if (item.boolean("regex").value_or(false)) {
        try {
            // Compiled once while parsing, so a bad pattern is refused before any line is touched
            // and the same compiled pattern serves each line.
            replacement.regex = std::make_shared<const platform::text::Regex>(*find);
        } catch (const platform::text::RegexError&) {
            throw AIToolError(at("replace", index) + "find is not a valid regular expression.");
        }
    }
    // Without a track the replacement keeps its member's default.
    if (auto track = item.choice("track", {"original", "translation", "both"}))
        replacement.track = *track == "original"      ? Tracks::original
                            : *track == "translation" ? Tracks::translation
                                                      : Tracks::both;
    return replacement;
}

// Works in the order changes, add, delete, merge, replace, so the first problem in that order is
// the one reported. The ids are resolved against the timeline as it stands before the call, so an
// edit can't name a line that the same call adds.
AISubtitleEdits AISubtitleEdits::parse(const AIToolArguments& arguments, const AIShortIDs& ids,
                                       const TimelineState& timeline) {
    AISubtitleEdits edits;
    const auto changes = elements(arguments, "changes");
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const AIToolArguments item{changes[i]};
        const Uuid id = ids.resolve(item.requiredString("id"));
        const SubtitleCue* cue = timeline.subtitleCue(id);
        if (!cue) throw AIToolError(at("changes", i) + "that id is not a subtitle line.");
        Change change{id, item.string("text"), item.number("start"), item.number("end")};
        // A time left out is taken from the line as it is now: for a line from 2 to 4, a change of
        // start to 5 alone compares 4 with 5 and is refused. Written as a negated "greater than",
        // the test also refuses times that are not numbers.
        if (!(change.end.value_or(cue->end) > change.start.value_or(cue->start)))
            throw AIToolError(at("changes", i) + "end must be after start.");
        edits.changes.push_back(std::move(change));
    }
    const auto additions = elements(arguments, "add");
    for (std::size_t i = 0; i < additions.size(); ++i) {
        const AIToolArguments item{additions[i]};
        Addition addition;
        if (item.choice("track", {"original", "translation"}) == std::optional<std::string>("translation"))
            addition.track = SubtitleTrack::translation;
        const auto start = item.number("start");
        if (!start) throw AIToolError("start is required.");
        const auto end = item.number("end");
        if (!end) throw AIToolError("end is required.");
        // Raised to zero before the comparison below, so an addition from -1 to 0 is refused as
        // empty instead of passing.
        addition.start = std::max(*start, 0.0);
        addition.end = *end;
        if (!(addition.end > addition.start)) throw AIToolError(at("add", i) + "end must be after start.");
        // An addition may come without text and then starts as an empty line.
        addition.text = item.string("text").value_or("");
        edits.additions.push_back(std::move(addition));
    }
    for (const std::string& text : arguments.strings("delete").value_or(std::vector<std::string>{})) {
        const Uuid id = ids.resolve(text);
        if (!timeline.subtitleCue(id)) throw AIToolError("delete: " + text + " is not a subtitle line.");
        // A set, so an id given twice counts once in the report.
        edits.deletions.insert(id);
    }
    const SubtitleDocumentModel noDocument;
    const SubtitleCompanion noCompanion;
    // Without subtitles the references bind to the empty documents above, which must therefore
    // live as long as they do.
    const SubtitleDocumentModel& original = timeline.subtitle ? *timeline.subtitle : noDocument;
    const SubtitleCompanion& companion = timeline.subtitleCompanion ? *timeline.subtitleCompanion : noCompanion;
    const auto merges = elements(arguments, "merge");
    for (std::size_t i = 0; i < merges.size(); ++i) {
        const JSONValue::Array* group = merges[i].arrayValue();
        // Counts the ids as given. The same id twice passes here and is refused further down,
        // where the different lines are counted.
        if (!group || group->size() < 2) throw AIToolError(at("merge", i) + "give two or more line ids to join.");
        std::vector<Uuid> members;
        std::unordered_set<SubtitleTrack> tracks;
        for (const JSONValue& element : *group) {
            const std::string* text = element.stringValue();
            if (!text) throw AIToolError(at("merge", i) + "ids must be strings.");
            const Uuid id = ids.resolve(*text);
            const auto track = timeline.subtitle ? Editing::track(id, original, companion) : std::nullopt;
            if (!track) throw AIToolError(at("merge", i) + *text + " is not a subtitle line.");
            tracks.insert(*track);
            // Repeated ids are dropped while the request's order is kept.
            if (std::find(members.begin(), members.end(), id) == members.end()) members.push_back(id);
        }
        // The tracks were gathered from each id, so one line from the other track is enough to
        // refuse the group.
        if (tracks.size() > 1)
            throw AIToolError(at("merge", i) + "all lines must be on the same track (original or translation).");
        if (members.size() < 2) throw AIToolError(at("merge", i) + "give two or more different lines.");
        edits.merges.push_back(std::move(members));
    }
    const auto replacements = elements(arguments, "replace");
    for (std::size_t i = 0; i < replacements.size(); ++i)
        edits.replacements.push_back(AISubtitleReplacement::parse(replacements[i], i));
    edits.stripsPunctuation = arguments.boolean("strip_punctuation").value_or(false);
    return edits;
}

// The order matters: changes and additions come first, so merges join the new texts; replacements
// then see the joined and added lines; deletions come last. A refusal can be thrown after earlier
// steps have already altered the documents passed in, so the caller must hand in copies and drop
// them on an exception for "nothing was changed" to be true.
void AISubtitleEdits::apply(SubtitleDocumentModel& original, SubtitleCompanion& companion,
                            AISubtitleEditReport& report, const AIShortIDs* ids) const {
    for (const Change& change : changes) {
        if (change.text) Editing::setText(change.id, *change.text, original, companion);
        if (!change.start && !change.end) continue;
        // Looked up after the text was set, so the pointer does not have to survive that change.
        // The times are read from it before setTime alters the cues.
        const SubtitleCue* cue = findCue(original.cues, change.id);
        if (!cue && companion.translation) cue = findCue(companion.translation->cues, change.id);
        if (!cue) continue;
        const double start = std::max(change.start.value_or(cue->start), 0.0);
        const double end = change.end.value_or(cue->end);
        Editing::setTime(change.id, start, end, original, companion);
    }
    for (const Addition& addition : additions) {
        SubtitleCue cue;
        cue.id = Uuid::random();
        cue.start = addition.start;
        cue.end = addition.end;
        cue.text = addition.text;
        // Only an addition that really got a place is reported, under the id that insertCue gives
        // back.
        if (auto id = Editing::insertCue(cue, addition.track, original, companion)) report.added.push_back(*id);
    }
    for (std::size_t g = 0; g < merges.size(); ++g) {
        const std::vector<Uuid>& group = merges[g];
        const std::unordered_set<Uuid> members(group.begin(), group.end());
        // Measured before joining, while the refusal can still name the exact length of the line
        // that would result.
        if (const auto joined = Editing::mergedCharacters(members, original, companion);
            joined && *joined > TextLimit::mostCharacters)
            refuseLongLine(at("merge", g), "the joined line", *joined, "merge fewer lines, or shorten them first");
        std::optional<Uuid> first;
        // Finds the member that comes first in the cue list, not in the request: a merge of C and
        // A, with A earlier in the list, reports A. It must run before mergeCues, which changes
        // the list.
        auto look = [&](const std::vector<SubtitleCue>& cues) {
            for (const SubtitleCue& cue : cues)
                if (!first && std::find(group.begin(), group.end(), cue.id) != group.end()) first = cue.id;
        };
        look(original.cues);
        if (companion.translation) look(companion.translation->cues);
        if (!first) continue;
        if (Editing::mergeCues(members, original, companion)) report.merged.push_back(*first);
    }
    // One start time for the whole call: ten regex replacements share a single budget instead of
    // getting one each.
    const auto began = std::chrono::steady_clock::now();
    for (std::size_t r = 0; r < replacements.size(); ++r) {
        const AISubtitleReplacement& replacement = replacements[r];
        std::vector<std::pair<Uuid, std::string>> rewritten;
        // Read afresh for each replacement, so a later one works on the results of earlier ones:
        // "a" to "b" followed by "b" to "c" turns "a" into "c".
        for (const auto& [id, text] : linesOf(original, companion, replacement.track)) {
            std::string next;
            if (replacement.regex) {
                // Bounded, so a pattern that backtracks without end cannot hold the main thread:
                // each match by ICU's limits, all of them by the call's budget.
                const platform::text::RegexLimits limits{regexTimeLimit, regexStackLimit, began + regexBudget};
                try {
                    // Checked before each line too, since many quick lines can use up the budget
                    // without any single match running long. The throw lands in the handler just
                    // below and gives the same refusal.
                    if (std::chrono::steady_clock::now() > began + regexBudget)
                        throw platform::text::RegexLimitError("past the call's budget");
                    next = replacement.regex->replaceAllTemplate(text, replacement.with, limits);
                } catch (const platform::text::RegexLimitError&) {
                    throw AIToolError(at("replace", r) +
                                      "the regular expression takes too long on these lines (it backtracks too much), "
                                      "so nothing was changed. Write it without nested repeats such as (a+)+.");
                } catch (const platform::text::RegexError&) {
                    throw AIToolError(at("replace", r) +
                                      "with names a group that find does not have ($ and a group number), so nothing "
                                      "was changed.");
                }
            } else {
                next = replacedLiterally(text, replacement.find, replacement.with);
            }
            // A literal replacement may have stopped early, and counting its unfinished text would
            // give a wrong number. Past kPastEveryLine the message therefore names only the limit.
            if (TextLimit::isPast(next))
                refuseLongLine(at("replace", r), "line " + (ids ? ids->shortID(id) : id.toString()),
                               next.size() > kPastEveryLine ? std::nullopt : std::optional(TextLimit::characters(next)),
                               "replace with a shorter text, or split the line first");
            // Lines that come out the same are left out, so the report lists real changes only.
            if (next != text) rewritten.emplace_back(id, std::move(next));
        }
        // Stored only once each line of this replacement has passed the length check.
        record(rewritten, original, companion, report);
    }
    // Runs after the replacements, so punctuation they put in is stripped as well.
    if (stripsPunctuation) stripPunctuation(original, companion, AISubtitleReplacement::Tracks::both, report);
    if (deletions.empty()) return;
    // Every line named is gone afterwards, also one an earlier merge of this call already took.
    report.deleted = static_cast<int>(deletions.size());
    // Kept for last, so that a line can be both merged and deleted in one call: the merge still
    // finds it.
    Editing::removeCues(deletions, original, companion);
}

// Goes through record like the replacements do, so a line left with nothing but white space is
// also noted as emptied.
void AISubtitleEdits::stripPunctuation(SubtitleDocumentModel& original, SubtitleCompanion& companion,
                                       AISubtitleReplacement::Tracks tracks, AISubtitleEditReport& report) {
    std::vector<std::pair<Uuid, std::string>> rewritten;
    for (const auto& [id, text] : linesOf(original, companion, tracks)) {
        std::string next = SubtitlePunctuation::strip(text);
        if (next != text) rewritten.emplace_back(id, std::move(next));
    }
    record(rewritten, original, companion, report);
}

namespace {

// The cues of one layer on screen at a time, found through their starts and, over each stretch
// of starts, the latest end: a line's middle costs the cues on screen then, not the whole track,
// however long one cue of it lasts.
class LayerIndex {
public:
    // Keeps a pointer to the layer, not a copy, so the layer must stay alive and unchanged as long
    // as the index is used.
    explicit LayerIndex(const std::vector<SubtitleCue>& layer) : cues_(&layer) {
        // A cue whose start is not a number is never on screen (nor orderable).
        for (std::size_t i = 0; i < layer.size(); ++i)
            if (!std::isnan(layer[i].start)) byStart_.push_back(i);
        std::stable_sort(byStart_.begin(), byStart_.end(),
                         [&](std::size_t a, std::size_t b) { return layer[a].start < layer[b].start; });
        starts_.reserve(byStart_.size());
        for (std::size_t i : byStart_) starts_.push_back(layer[i].start);
        // The tree has a power of two of leaves, with at least one: three cues get four leaves.
        // Leaves without a cue keep minus infinity, which no time is below.
        leaves_ = 1;
        while (leaves_ < byStart_.size()) leaves_ *= 2;
        constexpr double never = -std::numeric_limits<double>::infinity();
        latestEnd_.assign(2 * leaves_, never);
        for (std::size_t k = 0; k < byStart_.size(); ++k) {
            const double end = layer[byStart_[k]].end;
            // An end that is not a number would make the comparisons in std::max depend on their
            // order, so such a cue counts as never on screen.
            latestEnd_[leaves_ + k] = std::isnan(end) ? never : end;
        }
        // Fills the inner nodes from the bottom up, as each needs its two children: with four
        // leaves the order is 3, 2, 1. Node 1 is the root and node 0 stays unused. With one leaf
        // the loop does not run, since that leaf is the root.
        for (std::size_t node = leaves_; node-- > 1;)
            latestEnd_[node] = std::max(latestEnd_[2 * node], latestEnd_[2 * node + 1]);
    }

    // The cues on screen at t (start <= t < end), in layer order: what the slicing shows of
    // the whole layer at t.
    std::vector<SubtitleCue> at(double t) const {
        std::vector<std::size_t> found;
        if (!std::isnan(t) && !byStart_.empty()) {
            // The number of cues that start at or before t. Using upper_bound includes a cue that
            // starts exactly at t.
            const auto begun = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), t) - starts_.begin());
            collect(1, 0, leaves_, begun, t, found);
        }
        // The tree yields positions by start time; sorting them brings back the layer's own order.
        std::sort(found.begin(), found.end());
        std::vector<SubtitleCue> out;
        out.reserve(found.size());
        for (std::size_t i : found) out.push_back((*cues_)[i]);
        return out;
    }

private:
    // The cues among the first `begun` by start, under `node` (covering [from, to)), that end after t.
    void collect(std::size_t node, std::size_t from, std::size_t to, std::size_t begun, double t,
                 std::vector<std::size_t>& found) const {
        // Skips a stretch when its cues start too late or have all ended by t. For cues 0–10, 2–3
        // and 4–6 at t = 5, the first and third are found: the leaf of the second stops at its end
        // of 3, and the empty fourth leaf lies past the three begun cues.
        if (from >= begun || !(t < latestEnd_[node])) return;
        if (to - from == 1) {
            found.push_back(byStart_[from]);
            return;
        }
        const std::size_t middle = from + (to - from) / 2;
        collect(2 * node, from, middle, begun, t, found);
        collect(2 * node + 1, middle, to, begun, t, found);
    }

    const std::vector<SubtitleCue>* cues_;
    std::vector<std::size_t> byStart_;  // positions in the layer of the cues with a start, by start
    // Runs parallel to byStart_, so a position found here is also a position there.
    std::vector<double> starts_;
    std::size_t leaves_ = 1;
    std::vector<double> latestEnd_;  // a tree over byStart_: the latest end under each node
};

}  // namespace

// Gives each line the box it has at its middle moment, with whatever else is on screen then taken
// into account. Lines outside the window, not named in `only` or without a measurable text get no
// entry, so callers must expect missing ids.
std::unordered_map<Uuid, SubtitleLineBox> subtitleLineBoxes(const std::vector<SubtitleScreenBlock>& blocks,
                                                            const BurnInStyle& style,
                                                            const std::optional<std::pair<double, double>>& window,
                                                            double videoWidth, double videoHeight,
                                                            const std::unordered_set<Uuid>* only) {
    std::unordered_map<Uuid, SubtitleLineBox> boxes;
    for (const SubtitleScreenBlock& block : blocks) {
        std::vector<LayerIndex> indexes;
        // The indexes point into this block's layers, so they are built anew for each block.
        for (const auto& layer : block.layers) indexes.emplace_back(layer);
        // The ids of a layer, for a track that the block lists twice (its first layer decides).
        std::vector<std::optional<std::unordered_set<Uuid>>> layerIDs(block.layers.size());
        // Guards against a block whose lists differ in length: only tracks that have a layer are
        // walked.
        const std::size_t count = std::min(block.tracks.size(), block.layers.size());
        for (std::size_t k = 0; k < count; ++k) {
            const SubtitleTrack track = block.tracks[k];
            // The first place where the same track is listed. For original, translation, original,
            // k = 2 gives j = 0.
            const std::size_t j = static_cast<std::size_t>(
                std::find(block.tracks.begin(), block.tracks.end(), track) - block.tracks.begin());
            // Built only when a repeated track turns up, and then once per first layer.
            if (j != k && !layerIDs[j]) {
                layerIDs[j].emplace();
                for (const SubtitleCue& cue : block.layers[j]) layerIDs[j]->insert(cue.id);
            }
            for (const SubtitleCue& cue : block.layers[k]) {
                // Touching is not overlapping: with a window from 5 to 8, a line from 8 to 10 is
                // skipped and one from 4 to 6 is kept.
                if (window && !(window->first < cue.end && cue.start < window->second)) continue;
                if (only && !only->contains(cue.id)) continue;
                if (j != k && !layerIDs[j]->contains(cue.id)) continue;
                const double t = (cue.start + cue.end) * 0.5;
                SubtitleTimeSlicing::Layers nearby;
                // One entry per layer, in layer order, even when nothing is on screen there; the
                // lookup of nearby[j] below depends on it.
                for (const LayerIndex& index : indexes) nearby.push_back(index.at(t));
                const auto joined = SubtitleTimeSlicing::display(t, nearby, false);
                if (!joined) continue;
                const auto own = SubtitleTimeSlicing::display(t, {nearby[j]}, false);
                if (!own) continue;
                // Measured twice: the joined text gives the block's place on the picture, the
                // track's own text gives the width of this line.
                const auto whole = SubtitleLineBox::measure(joined->text, style, block.layout, videoWidth, videoHeight);
                const auto part = SubtitleLineBox::measure(own->text, style, block.layout, videoWidth, videoHeight);
                if (!whole || !part) continue;
                SubtitleLineBox box = *part;
                // When another track's text shares the screen, the line keeps its own left edge
                // and width but takes its height position from the whole block: the original at
                // the top, the translation at the bottom. With a whole box from 900 to 1000 and a
                // part 45 high, the original starts at 900 and the translation at 955.
                if (block.tracks.size() >= 2 && joined->text != own->text) {
                    const double h = std::min(whole->rect.height(), part->rect.height());
                    const double y = track == SubtitleTrack::original ? whole->rect.top() : whole->rect.bottom() - h;
                    box.rect = QRectF(part->rect.left(), y, part->rect.width(), h);
                }
                // If the same id turns up in a later block, that block's box replaces this one.
                boxes[cue.id] = box;
            }
        }
    }
    return boxes;
}

}  // namespace tavlen
