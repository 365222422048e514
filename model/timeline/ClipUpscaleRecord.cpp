/*
 * Saves and reads a clip's upscale record through one field table, which writing, reading and
 * number repair share. The date is handled by hand beside the table. fromJson reads the fields,
 * checks the URL, repairs numbers and parses the date last; a throw at any step returns no record,
 * and EditClip::fromJson then loads the clip without it.
 */
#include "model/timeline/ClipUpscaleRecord.h"
#include "model/timeline/JsonRead.h"

#include "core/coding/IsoDate.h"
#include "core/media/FileURL.h"

#include <array>
#include <cmath>

namespace tavlen {

namespace {


// Built once, on first use. A field added to the struct but not listed here is neither saved nor
// repaired, unless it is coded by hand as madeAt is.
const auto& recordFields() {
    using R = ClipUpscaleRecord;
    using coding::field;
    static const auto t = coding::table(
        field("originalURL", &R::originalURL).requiredKey(), field("sourceOffset", &R::sourceOffset).seconds(),
        field("tier", &R::tier), field("originalInfo", &R::originalInfo),
        field("originalRemoteKey", &R::originalRemoteKey), field("costUSD", &R::costUSD),
        field("credits", &R::credits));
    return t;
}

}  // namespace

json::Json ClipUpscaleRecord::toJson() const {
    json::Json j = coding::writeRecord(*this, recordFields());
    j["madeAt"] = coding::formatIsoDate(madeAt);
    return j;
}

ClipUpscaleRecord ClipUpscaleRecord::fromJson(const json::Json& j) {
    using namespace json;
    requireObject(j, "an upscale record");
    ClipUpscaleRecord r;
    coding::readFields(j, r, recordFields(), FieldReader{});
    // Tested before the URL check so that an empty string gets its own message.
    if (r.originalURL.empty()) throw DecodingError("originalURL", "an upscale record needs its original URL");
    if (!FileURL::isURLText(r.originalURL)) throw DecodingError("originalURL", "not a valid URL");
    coding::repairFields(r, recordFields());
    // A missing or null date leaves madeAt at the epoch; a wrong type or unparsable text throws.
    if (const Json* at = find(j, "madeAt"); at && !at->is_null()) {
        if (!at->is_string()) throw DecodingError("madeAt", "expected a string");
        const auto parsed = coding::parseIsoDate(at->get_ref<const std::string&>());
        if (!parsed) throw DecodingError("madeAt", "expected an ISO 8601 date");
        r.madeAt = *parsed;
    }
    return r;
}

bool repairNonFinite(ClipUpscaleRecord& value) { return coding::repairFields(value, recordFields()); }

std::string ClipUpscaleRecord::tierTitle(std::string_view id) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> titles{{
        {"topaz-starlight", "Topaz Starlight"},
        {"bytedance-upscaler-pro", "ByteDance Upscaler Pro"},
        {"topaz-precision", "Topaz precision · Proteus"},
        {"topaz-generative", "Topaz generative · Starlight Precise 2.6"},
        {"flux-precise", "FLUX video upscale · precise"},
        {"flux-creative", "FLUX video upscale · creative"},
        {"bytedance-standard", "ByteDance upscaler · standard"},
        {"bytedance-pro", "ByteDance upscaler · pro"},
    }};
    // Only a whole, exact id matches: "topaz" finds no title and comes back unchanged.
    for (const auto& [known, title] : titles)
        if (known == id) return std::string(title);
    return std::string(id);
}

}  // namespace tavlen
