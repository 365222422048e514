/*
 * Edits, searches, stores, checks and hashes an in-memory subtitle document. addCue() and
 * removeCues() change the cue list and finish with reindex(), so cue numbers match positions after
 * either call; code that changes cues directly must call reindex() itself. toJson() and fromJson()
 * share one set of keys, so a key renamed in one must be renamed in the other. repairNonFinite()
 * and hasNonFinite() pass over the same cues and styles, one changing them and the other only
 * looking.
 */
#include "core/subtitles/SubtitleDocumentModel.h"

#include "core/coding/ReadAdjustments.h"

#include <algorithm>
#include <cmath>

#include "core/subtitles/SubtitleHashing.h"
#include "core/subtitles/SubtitleJsonRead.h"

namespace tavlen {

using namespace subtitle_json;

SubtitleDocumentModel::SubtitleDocumentModel() : styles{SubtitleStyle{}} {}

SubtitleDocumentModel::SubtitleDocumentModel(std::vector<SubtitleCue> cues_,
                                             std::vector<SubtitleStyle> styles_,
                                             SubtitleFormat format_, std::string title_,
                                             std::map<std::string, std::string> scriptInfo_,
                                             std::string eventsFormat_, std::string stylesFormat_,
                                             std::optional<std::string> associatedVideoPath_)
    : cues(std::move(cues_)),
      styles(std::move(styles_)),
      format(format_),
      title(std::move(title_)),
      scriptInfo(std::move(scriptInfo_)),
      eventsFormat(std::move(eventsFormat_)),
      stylesFormat(std::move(stylesFormat_)),
      associatedVideoPath(std::move(associatedVideoPath_)) {
    // Tests the member, not styles_, which has already been moved from by the time the body runs.
    if (styles.empty()) styles.push_back(SubtitleStyle{});
}

void SubtitleDocumentModel::reindex() {
    for (std::size_t p = 0; p < cues.size(); ++p) cues[p].index = static_cast<std::int64_t>(p) + 1;
}

void SubtitleDocumentModel::addCue(std::optional<std::int64_t> after) {
    auto n = static_cast<std::int64_t>(cues.size());
    std::int64_t position = n;
    // With 3 cues, after = 0 gives position 1, and after = 2 gives 3, the same as appending. A
    // negative value or one of 3 or more keeps position at n, so the insert below stays within
    // begin() to end().
    if (after && *after >= 0 && *after < n) position = *after + 1;
    // Position 0 is reached only when the list is empty, so there is no earlier cue to take a time
    // from.
    double t = position == 0 ? 0.0 : cues[static_cast<std::size_t>(position - 1)].end;
    SubtitleCue cue;
    cue.start = t;
    cue.end = t;
    cues.insert(cues.begin() + position, std::move(cue));
    reindex();
}

void SubtitleDocumentModel::removeCues(const std::unordered_set<platform::Uuid>& ids) {
    // Ids that match no cue are ignored, and the remaining cues keep their order.
    std::erase_if(cues, [&](const SubtitleCue& c) { return ids.count(c.id) > 0; });
    reindex();
}

// The pointer refers into cues, so adding or removing cues can leave it dangling. A zero-length
// cue, such as one fresh from addCue(), is never found, because no t satisfies start <= t < end
// when both are equal.
const SubtitleCue* SubtitleDocumentModel::cueAt(double t) const {
    if (std::isnan(t)) return nullptr;
    // Scans from the front because nothing here keeps cues sorted by time; where cues overlap, the
    // earlier one in the list wins.
    for (const auto& c : cues)
        if (c.start <= t && t < c.end) return &c;
    return nullptr;
}

nlohmann::ordered_json SubtitleDocumentModel::toJson() const {
    Json j = Json::object();
    Json cueList = Json::array();
    for (const auto& c : cues) cueList.push_back(c.toJson());
    j["cues"] = std::move(cueList);
    Json styleList = Json::array();
    for (const auto& s : styles) styleList.push_back(s.toJson());
    j["styles"] = std::move(styleList);
    j["format"] = std::string(rawValue(format));
    j["title"] = title;
    Json info = Json::object();
    for (const auto& [k, v] : scriptInfo) info[k] = v;
    j["scriptInfo"] = std::move(info);
    j["eventsFormat"] = eventsFormat;
    j["stylesFormat"] = stylesFormat;
    // An absent path leaves the key out, while the other seven keys are always written.
    if (associatedVideoPath) j["associatedVideoPath"] = *associatedVideoPath;
    return j;
}

// Fills a local model and returns it only after every field has been read, so a throw never hands
// back a half-read document.
SubtitleDocumentModel SubtitleDocumentModel::fromJson(const nlohmann::ordered_json& json,
                                                      const std::string& path) {
    requireObject(json, path);
    SubtitleDocumentModel d;

    const Json& cueList = require(json, "cues", path);
    auto cuesPath = child(path, "cues");
    if (!cueList.is_array()) throw SubtitleDecodingError(cuesPath, "expected an array");
    d.cues.reserve(cueList.size());
    for (std::size_t i = 0; i < cueList.size(); ++i) {
        // A repaired number is said with its cue's place: "subtitle.cues[3].end".
        const coding::ReadAdjustments::Step step("cues", i);
        d.cues.push_back(SubtitleCue::fromJson(cueList[i], child(cuesPath, i)));
    }

    const Json& styleList = require(json, "styles", path);
    auto stylesPath = child(path, "styles");
    if (!styleList.is_array()) throw SubtitleDecodingError(stylesPath, "expected an array");
    // The default constructor has already put one style in the list; without this it would stand
    // ahead of the saved ones.
    d.styles.clear();  // an empty saved list stays empty
    for (std::size_t i = 0; i < styleList.size(); ++i) {
        const coding::ReadAdjustments::Step step("styles", i);
        d.styles.push_back(SubtitleStyle::fromJson(styleList[i], child(stylesPath, i)));
    }

    auto formatText = readString(json, "format", path);
    auto format = SubtitleFormats::fromRaw(formatText);
    if (!format) throw SubtitleDecodingError(child(path, "format"), "unknown subtitle format");
    d.format = *format;
    d.title = readString(json, "title", path);

    const Json& info = require(json, "scriptInfo", path);
    auto infoPath = child(path, "scriptInfo");
    if (!info.is_object()) throw SubtitleDecodingError(infoPath, "expected an object");
    for (auto it = info.begin(); it != info.end(); ++it)
        d.scriptInfo[it.key()] = asString(it.value(), child(infoPath, it.key()));

    d.eventsFormat = readString(json, "eventsFormat", path);
    d.stylesFormat = readString(json, "stylesFormat", path);
    d.associatedVideoPath = readOptionalString(json, "associatedVideoPath", path);
    return d;
}

bool repairNonFinite(SubtitleDocumentModel& document) {
    bool changed = false;
    // The |= always evaluates its right side, so repair goes on after the first change. A
    // short-circuiting "changed || ..." would skip the remaining cues.
    for (SubtitleCue& c : document.cues) changed |= repairNonFinite(c);
    for (SubtitleStyle& st : document.styles) changed |= repairNonFinite(st);
    return changed;
}

bool hasNonFinite(const SubtitleDocumentModel& document) {
    for (const SubtitleCue& c : document.cues)
        if (hasNonFinite(c)) return true;
    for (const SubtitleStyle& st : document.styles)
        if (hasNonFinite(st)) return true;
    return false;
}

}  // namespace tavlen

// Combines the same eight members that the defaulted operator== compares. A new member joins the
// comparison by itself but has to be added here by hand.
std::size_t std::hash<tavlen::SubtitleDocumentModel>::operator()(
    const tavlen::SubtitleDocumentModel& d) const noexcept {
    std::size_t h = 0;
    tavlen::hashCombine(h, d.cues);
    tavlen::hashCombine(h, d.styles);
    tavlen::hashCombine(h, static_cast<int>(d.format));
    tavlen::hashCombine(h, d.title);
    tavlen::hashCombine(h, d.scriptInfo);
    tavlen::hashCombine(h, d.eventsFormat);
    tavlen::hashCombine(h, d.stylesFormat);
    tavlen::hashCombine(h, d.associatedVideoPath);
    return h;
}
