/*
 * Turns chosen timeline items into a payload that can travel as JSON text, and reads such text
 * back with strict checks. Copying runs make, which picks items out of the state by id, then
 * encoded, which writes them; decode parses the text, builds the items and then drops clips that
 * name a file the caller's check turns down. The read helpers throw Refused on a bad shape, and
 * decode turns any std::exception into an empty result, so one malformed item refuses the whole
 * payload. earliestStart and latestEnd give the time span the items cover.
 */
#include "Tavlen/editor/rules/TimelineClipboardPayload.h"

#include "Tavlen/editor/rules/TimelineCues.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tavlen {

namespace {
using Json = nlohmann::ordered_json;

// A payload that does not read; its text never reaches the user.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Returns a reference into `object`, so the parsed tree must stay alive while the result is in
// use. An explicit null counts as missing, and so does a lookup on a value that is not an object,
// since find then returns end().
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
    // A whole number written as a float is accepted: 3.0 gives 3, while 3.5 is refused. The bound
    // of 9.2e18 lies just under the largest 64-bit value, about 9.223e18, so the cast cannot
    // overflow.
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
    }
    throw Refused(std::string(key) + " is not an integer");
}

// The lane becomes an object whose single key names its kind, such as {"overlay": {"id": ...,
// "index": 1}}, with an empty object under main. readLane expects this same shape, so the two must
// change together.
Json laneJson(const TimelineClipboardPayload::Lane& lane) {
    using K = TimelineClipboardPayload::Lane::Kind;
    if (lane.kind == K::main) return Json{{"main", Json::object()}};
    return Json{{lane.kind == K::overlay ? "overlay" : "audio",
                 Json{{"id", lane.id.toString()}, {"index", lane.index}}}};
}

TimelineClipboardPayload::Lane readLane(const Json& j) {
    if (!j.is_object()) throw Refused("lane is not an object");
    // Exactly one kind may be present. An object with both main and audio counts 2, one with no
    // known key counts 0, and both are refused rather than settled by the order of the tests.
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

// Every file a clip names, so each can be checked before it reaches the timeline.
std::vector<std::string> filesOf(const EditClip& clip) {
    // sourceURL goes in unconditionally, so the list is not empty. With an empty list the all_of
    // in decode would be true and let a clip pass unchecked.
    std::vector<std::string> files{clip.sourceURL};
    if (clip.stillImageURL) files.push_back(*clip.stillImageURL);
    if (clip.upscale) files.push_back(clip.upscale->originalURL);
    return files;
}

// Walks the items rather than the ids, so the copies keep the timeline's order and an id without a
// matching item is passed over.
template <typename T>
void copyChosen(const std::vector<T>& items, const std::set<platform::Uuid>& ids, std::vector<T>& out) {
    if (ids.empty()) return;
    for (const auto& item : items)
        if (ids.count(item.id)) out.push_back(item);
}
}  // namespace

// Clips come out main track first, then overlay lanes, then audio lanes, each with the lane it
// came from. The state is left unchanged, and when no id matches an item the result is nullopt
// rather than an empty payload.
std::optional<TimelineClipboardPayload> TimelineClipboardPayload::make(const TimelineState& state,
                                                                       const std::set<platform::Uuid>& clipIDs,
                                                                       const std::set<platform::Uuid>& shapeIDs,
                                                                       const std::set<platform::Uuid>& textIDs,
                                                                       const std::set<platform::Uuid>& cueIDs,
                                                                       const std::set<platform::Uuid>& filterIDs) {
    TimelineClipboardPayload p;
    // The conversion flag is read from the source clip into the entry first and only then cleared
    // on the copy, so it travels beside the clip and not inside it.
    auto entry = [](const EditClip& clip, Lane lane) {
        Clip e{clip, lane, clip.needsStillConversion};
        e.clip.needsStillConversion = false;
        return e;
    };
    const auto& main = state.mainClips;
    // With main clips A, B, C and only A and B chosen, A keeps its transition because B comes
    // along, while B's becomes none. With A and C chosen both are cleared, C's because no clip
    // follows it.
    for (std::size_t i = 0; i < main.size(); ++i) {
        if (!clipIDs.count(main[i].id)) continue;
        Clip e = entry(main[i], Lane::main());
        // A transition is copied only together with the clip it leads into.
        const bool nextCopied = i + 1 < main.size() && clipIDs.count(main[i + 1].id);
        if (!nextCopied) e.clip.transitionAfter = ClipTransition::none;
        p.clips.push_back(std::move(e));
    }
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
    // Both documents are searched with the same id set, and isTranslation records which one a cue
    // came from. The hidden mark lives in the state's companion and not in the cue, so it is
    // looked up here and carried along.
    auto cues = [&](const std::optional<SubtitleDocumentModel>& doc, bool translation) {
        if (!doc || cueIDs.empty()) return;
        for (const auto& c : doc->cues)
            if (cueIDs.count(c.id)) p.cues.push_back({c, translation, TimelineCues::isCueHidden(state, c.id)});
    };
    cues(state.subtitle, false);
    if (state.subtitleCompanion) cues(state.subtitleCompanion->translation, true);
    if (p.isEmpty()) return std::nullopt;
    return p;
}

// The smallest start over the five item kinds, or nullopt for a payload without items. A clip at
// 4.0 and a cue at 2.5 give 2.5.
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

// Ends are compared, so the item that starts last need not decide: a shape at 1 lasting 9 ends at
// 10 and outweighs a text at 6 lasting 2, which ends at 8.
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

// decode requires the five lists, so an empty one is still written as []. dump throws on text that
// is not valid UTF-8, and the catch turns that into nullopt.
std::optional<std::string> TimelineClipboardPayload::encoded() const {
    try {
        Json j = Json::object();
        j["version"] = version;
        Json list = Json::array();
        for (const auto& c : clips)
            list.push_back(Json{{"clip", c.clip.toJson()}, {"lane", laneJson(c.lane)},
                                {"needsStillConversion", c.needsStillConversion}});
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
        return j.dump();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The result has no payload for oversized data, text that does not parse, a missing or mistyped
// field, a newer version or no items. It can also lack one with droppedClips above 0, when the
// file check removed the clips and nothing else was left.
TimelineClipboardPayload::Decoded TimelineClipboardPayload::decode(std::string_view data,
                                                                   const FileCheck& isLocalFile) {
    Decoded out;
    if (data.size() > maximumBytes) return out;
    try {
        // Refuse deep nesting while parsing, before any recursive copy sees the tree.
        const Json::parser_callback_t depthLimit = [](int depth, Json::parse_event_t, Json&) {
            if (depth > maximumDepth) throw Refused("nested too deeply");
            return true;
        };
        const Json j = Json::parse(data.begin(), data.end(), depthLimit);
        if (!j.is_object()) return out;
        TimelineClipboardPayload p;
        p.version = requiredInteger(j, "version");
        const Json& clips = requiredArray(j, "clips");
        const Json& shapes = requiredArray(j, "shapes");
        const Json& texts = requiredArray(j, "texts");
        const Json& filters = requiredArray(j, "filters");
        const Json& cues = requiredArray(j, "cues");
        for (const Json& e : clips) {
            if (!e.is_object()) throw Refused("clip entry is not an object");
            Clip c{EditClip::fromJson(requiredObject(e, "clip")), readLane(required(e, "lane")),
                   requiredBool(e, "needsStillConversion")};
            p.clips.push_back(std::move(c));
        }
        for (const Json& s : shapes) p.shapes.push_back(ShapeAnnotation::fromJson(s));
        for (const Json& t : texts) p.texts.push_back(TextOverlay::fromJson(t));
        for (const Json& f : filters) p.filters.push_back(FilterClip::fromJson(f));
        for (const Json& e : cues) {
            if (!e.is_object()) throw Refused("cue entry is not an object");
            p.cues.push_back({SubtitleCue::fromJson(requiredObject(e, "cue")), requiredBool(e, "isTranslation"),
                              requiredBool(e, "isHidden")});
        }
        if (p.version > currentVersion || p.isEmpty()) return out;
        // Only clips whose every file is local reach the timeline (and later ffmpeg).
        const auto before = p.clips.size();
        // One file that fails drops the whole clip, while the other clips and the remaining items
        // stay. Without a check function the condition is false for each file, so no clip gets
        // through.
        p.clips.erase(std::remove_if(p.clips.begin(), p.clips.end(),
                                     [&](const Clip& c) {
                                         const auto files = filesOf(c.clip);
                                         return !std::all_of(files.begin(), files.end(), [&](const std::string& f) {
                                             return isLocalFile && isLocalFile(f);
                                         });
                                     }),
                      p.clips.end());
        out.droppedClips = static_cast<int>(before - p.clips.size());
        if (!p.isEmpty()) out.payload = std::move(p);
    } catch (const std::exception&) {
        out = {};
    }
    return out;
}

}  // namespace tavlen
