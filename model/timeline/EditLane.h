#pragma once
// An overlay or audio lane.

#include "model/timeline/EditClip.h"
#include "model/timeline/SharedList.h"

#include <optional>
#include <set>
#include <vector>

namespace tavlen {

struct EditLane {
    platform::Uuid id = platform::Uuid::random();
    SharedList<EditClip> clips;
    bool isHidden = false;
    std::optional<int> colorIndex;
    double volume = 1.0;

    // Gives every lane without a colour the smallest index not yet used.
    static void assignMissingColorIndices(SharedList<EditLane>& lanes, std::set<int>& reserved);

    json::Json toJson() const;
    static EditLane fromJson(const json::Json& j);

    friend bool operator==(const EditLane&, const EditLane&) = default;
};

}  // namespace tavlen
