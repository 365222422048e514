/*
 * Carries a selection of timeline items to JSON text and back. Copying gathers the chosen items
 * from the state and then writes them out; pasting parses the text, rebuilds each item and filters
 * the clips by their files. The reading helpers throw on the first mismatch and decode catches it,
 * so a malformed payload is refused whole, while a clip with a file that is not local is dropped
 * alone. Upscale dates change form in both directions, as numbers in the payload and text in a
 * clip's saved form.
 */
#include "model/rules/TimelineClipboardPayload.h"

#include "model/rules/TimelineCues.h"
#include "core/coding/ReadAdjustments.h"
#include "model/timeline/SavedTextBound.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace tavlen {

namespace {
using Json = nlohmann::ordered_json;

// A payload that does not read; its text never reaches the user.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An absent key and an explicit null are refused alike. The result refers into the object passed
// in, so that object has to outlive it.
const Json& required(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) throw Refused(std::string("missing ") + key);
    return *it;
}

const Json& requiredObject(const Json& object, const char* key) {
    const Json& v = required(object, key);
    if (!v.is_object()) throw Refused(std::string(key) + " is not an object");
    return v;
}

const Json& requiredArray(const Json& object, const char* key) {
    const Json& v = required(object, key);
    if (!v.is_array()) throw Refused(std::string(key) + " is not an array");
    return v;
}

bool requiredBool(const Json& object, const char* key) {
    const Json& v = required(object, key);
    if (!v.is_boolean()) throw Refused(std::string(key) + " is not a Boolean");
    return v.get<bool>();
}

std::int64_t requiredInteger(const Json& object, const char* key) {
    const Json& v = required(object, key);
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) throw Refused(std::string(key) + " is out of range");
        return static_cast<std::int64_t>(u);
    }
    // A whole number written with a fraction part still counts, so 3.0 reads as 3 while 3.5 is
    // refused. The magnitude bound stays just under the 64-bit limit, because casting a larger
    // double would be undefined.
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
    }
    throw Refused(std::string(key) + " is not an integer");
}

// The lane's kind is the single key of the object, and its details are the value. The main track
// has no details but still gets an empty object, which readLane insists on.
Json laneJson(const TimelineClipboardPayload::Lane& lane) {
    using K = TimelineClipboardPayload::Lane::Kind;
    if (lane.kind == K::main) return Json{{"main", Json::object()}};
    return Json{{lane.kind == K::overlay ? "overlay" : "audio",
                 Json{{"id", lane.id.toString()}, {"index", lane.index}}}};
}

TimelineClipboardPayload::Lane readLane(const Json& j) {
    if (!j.is_object()) throw Refused("lane is not an object");
    // Exactly one of the three kinds must be named: an object with both overlay and audio counts 2
    // and one with neither counts 0, and both are refused. Other keys are not looked at.
    const int found = static_cast<int>(j.contains("main")) + static_cast<int>(j.contains("overlay")) +
                      static_cast<int>(j.contains("audio"));
    if (found != 1) throw Refused("Invalid number of keys found, expected one.");
    if (j.contains("main")) {
        if (!j.at("main").is_object()) throw Refused("main is not an object");
        return TimelineClipboardPayload::Lane::main();
    }
    const bool overlay = j.contains("overlay");
    const Json& inner = requiredObject(j, overlay ? "overlay" : "audio");
    const Json& idText = required(inner, "id");
    if (!idText.is_string()) throw Refused("lane id is not text");
    auto id = platform::Uuid::fromString(idText.get_ref<const std::string&>());
    if (!id) throw Refused("lane id is not a UUID");
    const std::int64_t index = requiredInteger(inner, "index");
    return overlay ? TimelineClipboardPayload::Lane::overlay(*id, index)
                   : TimelineClipboardPayload::Lane::audio(*id, index);
}

// The date of an upscale record: ISO 8601 text in whole seconds in the project's own form,
// seconds since 2001-01-01 00:00:00 UTC in the payload.
constexpr std::int64_t kUnixSecondsAt2001 = 978307200;

// Converts a saved date to seconds from the start of 2001; 2001-01-02T00:00:00Z gives 86400, and
// earlier dates give negative numbers. Text of another shape gives nothing instead of throwing, so
// the caller can leave it alone.
std::optional<double> referenceSeconds(const std::string& iso) {
    // Exactly YYYY-MM-DDTHH:MM:SSZ.
    if (iso.size() != 20 || iso[4] != '-' || iso[7] != '-' || iso[10] != 'T' || iso[13] != ':' || iso[16] != ':' ||
        iso[19] != 'Z')
        return std::nullopt;
    auto number = [&](std::size_t at, std::size_t length, int& out) {
        const auto r = std::from_chars(iso.data() + at, iso.data() + at + length, out);
        // from_chars stops quietly at the first character that is not a digit, so the end is
        // compared too; otherwise "1a" would pass as 1.
        return r.ec == std::errc() && r.ptr == iso.data() + at + length;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
    if (!number(0, 4, y) || !number(5, 2, mo) || !number(8, 2, d) || !number(11, 2, h) || !number(14, 2, mi) ||
        !number(17, 2, se))
        return std::nullopt;
    using namespace std::chrono;
    const year_month_day day{year(y), month(static_cast<unsigned>(mo)), std::chrono::day(static_cast<unsigned>(d))};
    // The calendar check refuses days such as 30 February. Second 60 is let through for leap
    // seconds and counts as the first second of the next minute.
    if (!day.ok() || h > 23 || mi > 59 || se > 60) return std::nullopt;
    const std::int64_t unix = (sys_days(day).time_since_epoch() + hours(h) + minutes(mi) + seconds(se)).count();
    return static_cast<double>(unix - kUnixSecondsAt2001);
}

std::optional<std::string> isoText(double sinceReference) {
    // Dates the project's form can hold: years 1 to 9999.
    if (!std::isfinite(sinceReference) || std::fabs(sinceReference) > 2.5e11) return std::nullopt;
    using namespace std::chrono;
    // Flooring, unlike a plain cast, moves fractions before 2001 to the earlier second: -0.5
    // becomes -1, which is 2000-12-31T23:59:59Z. A fraction is therefore lost on the way back to
    // text.
    const sys_seconds at{seconds(static_cast<std::int64_t>(std::floor(sinceReference)) + kUnixSecondsAt2001)};
    // Rounding down to the day also holds before 1970, where truncation would go to the later day
    // and leave a negative time of day.
    const sys_days day = floor<days>(at);
    const year_month_day ymd{day};
    const hh_mm_ss<seconds> time{at - day};
    if (int(ymd.year()) < 1 || int(ymd.year()) > 9999) return std::nullopt;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()), int(time.hours().count()), int(time.minutes().count()),
                  int(time.seconds().count()));
    return std::string(text);
}

// Rewrites the upscale date of a clip's saved form, when it has one in the other form.
void convertMadeAt(Json& clip, bool toPayload) {
    auto upscale = clip.find("upscale");
    if (upscale == clip.end() || !upscale->is_object()) return;
    auto madeAt = upscale->find("madeAt");
    if (madeAt == upscale->end()) return;
    // The value's type shows which form it is in, so a date already in the wanted form is left
    // untouched. One that cannot be converted also stays as it was, and this function reports no
    // error for it.
    if (toPayload && madeAt->is_string()) {
        if (auto seconds = referenceSeconds(madeAt->get<std::string>())) *madeAt = *seconds;
    } else if (!toPayload && madeAt->is_number()) {
        if (auto text = isoText(madeAt->get<double>())) *madeAt = *text;
    }
}

// Every file a clip names, so each can be checked before it reaches the timeline.
std::vector<std::string> filesOf(const EditClip& clip) {
    std::vector<std::string> files{clip.sourceURL};
    if (clip.stillImageURL) files.push_back(*clip.stillImageURL);
    if (clip.upscale) files.push_back(clip.upscale->originalURL);
    return files;
}

// The copies follow the order of the items, not of the ids, and ids that match nothing are
// ignored.
template <typename T>
void copyChosen(const std::vector<T>& items, const std::set<platform::Uuid>& ids, std::vector<T>& out) {
    if (ids.empty()) return;
    for (const auto& item : items)
        if (ids.count(item.id)) out.push_back(item);
}
}  // namespace

// Builds the payload from the state's own order: main clips, then overlay lanes, then audio lanes,
// whatever order the ids come in. Ids that are not found are skipped, and the result is nothing
// when no item matched at all.
std::optional<TimelineClipboardPayload> TimelineClipboardPayload::make(const TimelineState& state,
                                                                       const std::set<platform::Uuid>& clipIDs,
                                                                       const std::set<platform::Uuid>& shapeIDs,
                                                                       const std::set<platform::Uuid>& textIDs,
                                                                       const std::set<platform::Uuid>& cueIDs,
                                                                       const std::set<platform::Uuid>& filterIDs) {
    TimelineClipboardPayload p;
    // The still conversion flag moves from the clip to its entry, and the clip's copy is cleared,
    // so code that uses the payload has to read the entry's flag.
    auto entry = [](const EditClip& clip, Lane lane) {
        Clip e{clip, lane, clip.needsStillConversion};
        e.clip.needsStillConversion = false;
        return e;
    };
    const auto& main = state.mainClips;
    for (std::size_t i = 0; i < main.size(); ++i) {
        if (!clipIDs.count(main[i].id)) continue;
        Clip e = entry(main[i], Lane::main());
        // A transition is copied only together with the clip it leads into.
        const bool nextCopied = i + 1 < main.size() && clipIDs.count(main[i + 1].id);
        // The transition is stored on the outgoing clip, so that clip decides. With A, B and C on
        // the track, copying A and B keeps the one after A and clears the one after B; copying A
        // and C clears both, since C does not directly follow A.
        if (!nextCopied) e.clip.transitionAfter = ClipTransition::none;
        p.clips.push_back(std::move(e));
    }
    // Both the lane's id and its position are noted: the id names the lane wherever it later
    // stands, and the index tells where it stood when copied.
    for (std::size_t l = 0; l < state.overlayTracks.size(); ++l)
        for (const auto& c : state.overlayTracks[l].clips)
            if (clipIDs.count(c.id))
                p.clips.push_back(entry(c, Lane::overlay(state.overlayTracks[l].id, static_cast<std::int64_t>(l))));
    for (std::size_t l = 0; l < state.audioTracks.size(); ++l)
        for (const auto& c : state.audioTracks[l].clips)
            if (clipIDs.count(c.id))
                p.clips.push_back(entry(c, Lane::audio(state.audioTracks[l].id, static_cast<std::int64_t>(l))));
    copyChosen(state.shapes, shapeIDs, p.shapes);
    copyChosen(state.textOverlays, textIDs, p.texts);
    copyChosen(state.filters, filterIDs, p.filters);
    // Whether a cue is hidden is asked of the whole state by id, and the payload does not carry
    // that state, so the answer is recorded beside each cue now.
    auto cues = [&](const std::optional<SubtitleDocumentModel>& doc, bool translation) {
        if (!doc || cueIDs.empty()) return;
        for (const auto& c : doc->cues)
            if (cueIDs.count(c.id)) p.cues.push_back({c, translation, TimelineCues::isCueHidden(state, c.id)});
    };
    // Original cues go in before translated ones, in one list; only the translation flag tells
    // them apart afterwards.
    cues(state.subtitle, false);
    if (state.subtitleCompanion) cues(state.subtitleCompanion->translation, true);
    if (p.isEmpty()) return std::nullopt;
    return p;
}

// Starting from no value instead of 0 matters: items at 3 and 1.5 give 1.5, where a start of 0
// would always win. An empty payload gives nothing.
std::optional<double> TimelineClipboardPayload::earliestStart() const {
    std::optional<double> t;
    auto take = [&](double v) { t = t ? std::min(*t, v) : v; };
    for (const auto& c : clips) take(c.clip.timelineStart);
    for (const auto& s : shapes) take(s.timelineStart);
    for (const auto& x : texts) take(x.timelineStart);
    for (const auto& f : filters) take(f.timelineStart);
    for (const auto& c : cues) take(c.cue.start);
    return t;
}

// The counterpart of earliestStart over the same five lists. Clips and cues supply their own end,
// while shapes, texts and filters need start plus duration.
std::optional<double> TimelineClipboardPayload::latestEnd() const {
    std::optional<double> t;
    auto take = [&](double v) { t = t ? std::max(*t, v) : v; };
    for (const auto& c : clips) take(c.clip.timelineEnd());
    for (const auto& s : shapes) take(s.timelineStart + s.duration);
    for (const auto& x : texts) take(x.timelineStart + x.duration);
    for (const auto& f : filters) take(f.timelineStart + f.duration);
    for (const auto& c : cues) take(c.cue.end);
    return t;
}

std::optional<std::string> TimelineClipboardPayload::encoded() const {
    try {
        Json j = Json::object();
        j["version"] = version;
        Json list = Json::array();
        for (const auto& c : clips) {
            // The date is rewritten in this JSON copy only; the clip in the payload keeps its own
            // form.
            Json clip = c.clip.toJson();
            convertMadeAt(clip, true);
            list.push_back(Json{{"clip", std::move(clip)}, {"lane", laneJson(c.lane)},
                                {"needsStillConversion", c.needsStillConversion}});
        }
        j["clips"] = std::move(list);
        list = Json::array();
        for (const auto& s : shapes) list.push_back(s.toJson());
        j["shapes"] = std::move(list);
        list = Json::array();
        for (const auto& t : texts) list.push_back(t.toJson());
        j["texts"] = std::move(list);
        list = Json::array();
        for (const auto& f : filters) list.push_back(f.toJson());
        j["filters"] = std::move(list);
        list = Json::array();
        for (const auto& c : cues)
            list.push_back(Json{{"cue", c.cue.toJson()}, {"isTranslation", c.isTranslation}, {"isHidden", c.isHidden}});
        j["cues"] = std::move(list);
        // Dumping throws on text that is not valid UTF-8, so a single bad string makes the whole
        // payload unwritable and the caller gets nothing.
        return j.dump();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

TimelineClipboardPayload::Decoded TimelineClipboardPayload::decode(std::string_view data,
                                                                   const FileCheck& isLocalFile) {
    Decoded out;
    // The size is tested before parsing so that an oversized payload costs no memory for a tree.
    // The result then has no payload and its counts are untouched.
    if (data.size() > maximumBytes) return out;
    try {
        // Refuse deep nesting while parsing, before any recursive copy sees the tree.
        const Json::parser_callback_t depthLimit = [](int depth, Json::parse_event_t, Json&) {
            // Throwing ends the parse at once. Returning false would only discard the value and
            // let the parser go on through the rest of the text.
            if (depth > maximumDepth) throw Refused("nested too deeply");
            return true;
        };
        Json j = Json::parse(data.begin(), data.end(), depthLimit);
        if (!j.is_object()) return out;
        // Another program may fill the payload: each of its texts is held to the bound a project
        // keeps before it reaches the timeline, so what paste took opens again as it was taken.
        const std::size_t held = SavedTextBound::cut(j, "payload").size();
        TimelineClipboardPayload p;
        p.version = requiredInteger(j, "version");
        // All five lists must be present, though each may be empty. These are references into the
        // parsed tree, which therefore must not be changed while they are read below.
        const Json& clips = requiredArray(j, "clips");
        const Json& shapes = requiredArray(j, "shapes");
        const Json& texts = requiredArray(j, "texts");
        const Json& filters = requiredArray(j, "filters");
        const Json& cues = requiredArray(j, "cues");
        // The numbers each reader holds are counted, so the paste can say what it changed.
        {
            coding::ReadAdjustments adjusted;
            for (const Json& e : clips) {
                if (!e.is_object()) throw Refused("clip entry is not an object");
                // A copy is taken because the date has to be turned back into text before the
                // clip's reader sees it, and the list is read-only here.
                Json clip = requiredObject(e, "clip");
                convertMadeAt(clip, false);
                Clip c{EditClip::fromJson(clip), readLane(required(e, "lane")), requiredBool(e, "needsStillConversion")};
                p.clips.push_back(std::move(c));
            }
            out.heldClipNumbers = static_cast<int>(adjusted.list().size());
        }
        // A second collector, made after the first went out of scope with its block, so that
        // numbers held in clips are counted apart from those in shapes, texts, filters and cues.
        coding::ReadAdjustments adjusted;
        for (const Json& s : shapes) p.shapes.push_back(ShapeAnnotation::fromJson(s));
        for (const Json& t : texts) p.texts.push_back(TextOverlay::fromJson(t));
        for (const Json& f : filters) p.filters.push_back(FilterClip::fromJson(f));
        for (const Json& e : cues) {
            if (!e.is_object()) throw Refused("cue entry is not an object");
            p.cues.push_back({SubtitleCue::fromJson(requiredObject(e, "cue")), requiredBool(e, "isTranslation"),
                              requiredBool(e, "isHidden")});
        }
        out.heldNumbers = static_cast<int>(adjusted.list().size());
        // Only a version newer than the current one is turned away. The counts gathered so far
        // stay in the result, so a caller must test for the payload itself and not for counts.
        if (p.version > currentVersion || p.isEmpty()) return out;
        // Only clips whose every file is local reach the timeline (and later ffmpeg).
        const auto before = p.clips.size();
        // One file that fails is enough to drop its clip, be it the source, the still image or the
        // upscale's original. Without a check function every file fails, so all clips go. The
        // remaining clips keep their order.
        p.clips.erase(std::remove_if(p.clips.begin(), p.clips.end(),
                                     [&](const Clip& c) {
                                         const auto files = filesOf(c.clip);
                                         return !std::all_of(files.begin(), files.end(), [&](const std::string& f) {
                                             return isLocalFile && isLocalFile(f);
                                         });
                                     }),
                      p.clips.end());
        out.droppedClips = static_cast<int>(before - p.clips.size());
        out.heldTexts = static_cast<int>(held);
        // When dropping clips leaves nothing, the payload stays unset but the number of dropped
        // clips is still returned, so the caller can tell this from unreadable text.
        if (!p.isEmpty()) out.payload = std::move(p);
    } catch (const std::exception&) {
        // Counts may already be filled in when a later entry is refused, so the whole result is
        // reset and a failed read reports nothing.
        out = {};
    }
    return out;
}

}  // namespace tavlen
