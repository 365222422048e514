/*
 * Hands out lane colour indices and converts lanes to and from JSON. An absent colour and a volume
 * of 1 are left out when written, and reading gives the same values back for missing keys, so both
 * sides must change together.
 */
#include "model/timeline/EditLane.h"
#include "model/timeline/JsonRead.h"
#include "core/coding/SavedBounds.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

void EditLane::assignMissingColorIndices(SharedList<EditLane>& lanes, std::set<int>& reserved) {
    bool missing = false;
    for (const auto& lane : lanes) {
        if (lane.colorIndex) reserved.insert(*lane.colorIndex);
        else missing = true;
    }
    if (!missing) return;  // leaves the list shared
    // Runs after the first pass has collected the indices in use, so lanes with none, 0, none
    // become 1, 0, 2. The caller's set keeps the new ones too.
    for (std::size_t k = 0; k < lanes.size(); ++k) {
        if (lanes[k].colorIndex) continue;
        EditLane& lane = lanes.edit(k);
        int i = 0;
        while (reserved.count(i)) ++i;
        lane.colorIndex = i;
        reserved.insert(i);
    }
}

json::Json EditLane::toJson() const {
    json::Json j = json::Json::object();
    j["id"] = id.toString();
    j["clips"] = json::encodeArray(clips.get());
    j["isHidden"] = isHidden;
    if (colorIndex) j["colorIndex"] = *colorIndex;
    if (volume != 1.0) j["volume"] = json::finite(volume, "volume");
    return j;
}

EditLane EditLane::fromJson(const json::Json& j) {
    json::requireObject(j, "a lane");
    EditLane lane;
    lane.id = json::uuidOrRandom(j, "id");
    lane.clips = json::arrayOf<EditClip>(j, "clips");
    lane.isHidden = json::boolOr(j, "isHidden", false);
    if (auto c = json::optionalWhole(j, "colorIndex")) lane.colorIndex = static_cast<int>(*c);
    lane.volume = json::boundedOr(j, "volume", 1.0, withinGainRange);
    return lane;
}

}  // namespace tavlen
