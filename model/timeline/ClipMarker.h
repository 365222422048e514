#pragma once
// A coloured note pinned to a moment of a clip, overlay, shape, look or the
// ruler; `sourceTime` counts in its owner's own time.

#include "model/timeline/MarkerColor.h"
#include "model/timeline/MarkerRef.h"
#include "platform/system/Uuid.h"

#include <functional>
#include <string>
#include <vector>

namespace tavlen {

struct ClipMarker {
    platform::Uuid id = platform::Uuid::random();
    double sourceTime = 0;
    MarkerColor color = MarkerColor::red;
    std::string text;

    json::Json toJson() const;
    // Fails (DecodingError) without "sourceTime".
    static ClipMarker fromJson(const json::Json& j);

    // Removes every marker with the reference's id, keeping the others' order.
    static void remove(const MarkerRef& ref, std::vector<ClipMarker>& list);
    // Applies change to the first marker with the reference's id.
    static void update(const MarkerRef& ref, std::vector<ClipMarker>& list,
                       const std::function<void(ClipMarker&)>& change);

    friend bool operator==(const ClipMarker&, const ClipMarker&) = default;
};

// Puts 0 in place of a time that is not finite.
bool repairNonFinite(ClipMarker& value);

}  // namespace tavlen
