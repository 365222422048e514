#include "model/timeline/ClipUpscaleRecord.h"
#include "model/timeline/JsonRead.h"

namespace tavlen {

json::Json ClipUpscaleRecord::toJson() const {
    json::Json j = json::Json::object();
    j["originalURL"] = originalURL;
    for (const auto& [k, v] : otherFields.value().items()) j[k] = v;
    return j;
}

ClipUpscaleRecord ClipUpscaleRecord::fromJson(const json::Json& j) {
    json::requireObject(j, "an upscale record");
    ClipUpscaleRecord r;
    auto url = json::optionalString(j, "originalURL");
    if (!url || url->empty()) throw json::DecodingError("originalURL", "an upscale record needs its original URL");
    r.originalURL = *url;
    for (const auto& [k, v] : j.items())
        if (k != "originalURL") r.otherFields.value()[k] = v;
    return r;
}

}  // namespace tavlen
