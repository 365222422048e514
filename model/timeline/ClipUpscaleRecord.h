#pragma once
// What a clip keeps after a cloud upscale so it can go back to its original.
// The timeline reads and relinks only `originalURL`; every other stored key is
// kept as read so that saving again loses nothing.

#include "model/timeline/JsonCoding.h"
#include "core/coding/KeptJson.h"

#include <string>

namespace tavlen {

struct ClipUpscaleRecord {
    std::string originalURL;
    coding::KeptJson otherFields;  // an object

    json::Json toJson() const;
    static ClipUpscaleRecord fromJson(const json::Json& j);

    friend bool operator==(const ClipUpscaleRecord&, const ClipUpscaleRecord&) = default;
};

}  // namespace tavlen
