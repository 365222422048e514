#include "core/subtitles/SubtitleWordHighlight.h"
#include "core/coding/SavedBounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "core/subtitles/SubtitleHashing.h"
#include "core/coding/FieldTableJson.h"
#include "core/subtitles/SubtitleJsonRead.h"
#include "core/subtitles/SubtitleSerializer.h"
#include "core/subtitles/SubtitleText.h"
#include "core/subtitles/SubtitleTextRange.h"
#include "platform/text/Utf16.h"

namespace tavlen {

SubtitleWordHighlight::SubtitleWordHighlight(SubtitleColor color_, double scale_)
    : color(color_),
      scale(scale_ <= scaleRange.lowerBound  ? scaleRange.lowerBound
            : scale_ > scaleRange.upperBound ? scaleRange.upperBound
                                             : scale_) {}

std::string SubtitleWordHighlight::assTags() const {
    // Bytes are clamped into 0...255: a saved highlight is read without clamping.
    char buf[64];
    std::snprintf(buf, sizeof buf, "\\1c&H%02X%02X%02X&\\1a&H%02X&", SubtitleColor::byteValue(color.blue),
                  SubtitleColor::byteValue(color.green), SubtitleColor::byteValue(color.red),
                  SubtitleColor::byteValue(1.0 - color.opacity));
    std::string tags = buf;
    // A non-finite scale leaves the size alone; a huge one is capped so the cast is defined.
    const double s = std::isfinite(scale) ? std::clamp(std::round(scale * 100), -1e6, 1e6) : 100.0;
    const long percent = static_cast<long>(s);
    if (percent != 100) {
        const std::string p = std::to_string(percent);
        tags += "\\fscx" + p + "\\fscy" + p;
    }
    return tags;
}

namespace {

// A piece of the event text with its line feeds as "\N". The other breaks become "\N" too: to
// libass a CR ends the Dialogue line, U+2028 and U+2029 run the lines together and NEL draws a
// stray glyph. A vertical tab or form feed draws as a space, so it is left as it is.
std::string eventText(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 8);
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = s[i] == '\v' || s[i] == '\f' ? 0 : subtitle_text::lineBreakAt(s, i);
        if (n == 0) {
            out.push_back(s[i++]);
            continue;
        }
        out.append("\\N");
        i += n;
    }
    return out;
}

}  // namespace

std::string SubtitleWordHighlight::assText(const std::string& text,
                                           const std::vector<SubtitleTextRange>& ranges) const {
    const std::u16string units = platform::text::toUtf16(text);
    const auto length = static_cast<std::int64_t>(units.size());
    std::vector<SubtitleTextRange> sorted = ranges;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SubtitleTextRange& a, const SubtitleTextRange& b) { return a.location < b.location; });
    auto piece = [&](std::int64_t from, std::int64_t to) {
        return eventText(platform::text::toUtf8(units.substr(from, to - from)));
    };
    const std::string open = "{" + assTags() + "}";
    std::string result;
    std::int64_t cursor = 0;
    for (const auto& r : sorted) {
        if (r.length <= 0 || r.location < cursor || r.length > length - r.location) continue;
        result += piece(cursor, r.location);
        result += open;
        result += piece(r.location, r.location + r.length);
        result += "{\\r}";
        cursor = r.location + r.length;
    }
    result += piece(cursor, length);
    return result;
}

namespace {

// A saved scale is taken as stored, past the constructor's range too; only one no picture could
// draw (a word ten times its size fills the frame) is brought back, to that.
double scaleKept(double scale) { return clampedIfFinite(scale, 0.0, 10.0); }

const auto& highlightFields() {
    using H = SubtitleWordHighlight;
    using coding::field;
    static const auto t = coding::table(field("color", &H::color),
                                        field("scale", &H::scale, SubtitleWordHighlight::defaultScale).clampedBy(scaleKept));
    return t;
}

}  // namespace

nlohmann::ordered_json SubtitleWordHighlight::toJson() const { return coding::writeRecord(*this, highlightFields()); }

SubtitleWordHighlight SubtitleWordHighlight::fromJson(const nlohmann::ordered_json& json,
                                                      const std::string& keyPath) {
    SubtitleWordHighlight h;
    coding::readFields(json, h, highlightFields(), subtitle_json::FieldReader{keyPath});
    return h;
}

bool repairNonFinite(SubtitleWordHighlight& highlight) { return coding::repairFields(highlight, highlightFields()); }

}  // namespace tavlen

std::size_t std::hash<tavlen::SubtitleWordHighlight>::operator()(
    const tavlen::SubtitleWordHighlight& h) const noexcept {
    std::size_t seed = 0;
    tavlen::hashCombine(seed, h.color.red);
    tavlen::hashCombine(seed, h.color.green);
    tavlen::hashCombine(seed, h.color.blue);
    tavlen::hashCombine(seed, h.color.opacity);
    tavlen::hashCombine(seed, h.scale);
    return seed;
}
