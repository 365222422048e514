/*
 * Keeps text overlays within their limits, titles them, packs them into rows and converts them to
 * and from JSON. normalize passes on to the style, animation and number parts, while fromJson
 * reads values without calling it. assignRows works on a whole list and returns the rows, leaving
 * each overlay's stored row alone. The hash takes in the row, hidden flag and markers as well as
 * the text and its look.
 */
#include "Tavlen/editor/timeline/TextOverlay.h"
#include "Tavlen/editor/timeline/JsonRead.h"

#include "Tavlen/editor/timeline/Limit.h"

#include "core/subtitles/SubtitleHashing.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Spaces.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace tavlen {

namespace {

std::string trimmed(std::string_view s) { return std::string(platform::text::trimWhiteSpace(s)); }

// The first non-empty line.
std::string firstLine(std::string_view s) {
    namespace utf8 = platform::text::utf8;
    // start marks the current line and moves past each break. An empty line is skipped because i
    // equals start there: two breaks followed by "ab", a break and "cd" give "ab".
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size();) {
        const auto d = utf8::decode(s, i);
        if (d.valid && platform::text::isLineBreak(d.scalar)) {
            if (i > start) return std::string(s.substr(start, i - start));
            start = i + d.length;
        }
        i += d.length;
    }
    return std::string(s.substr(start));
}

double plain(double d) { return d == 0 ? 0.0 : d; }

}  // namespace

void TextOverlay::normalize() {
    // Written as a negation so that NaN, which fails every ordered comparison, also becomes 0.
    if (!(timelineStart >= 0)) timelineStart = 0;
    // NaN needs its own test, since std::max would return it as the first argument. An infinite
    // duration stays infinite.
    duration = std::isnan(duration) ? 0.2 : std::max(duration, 0.2);
    centerX = limit(centerX, 0, 1);
    centerY = limit(centerY, 0, 1);
    boxWidth = limit(boxWidth, 0.05, 1);
    // Brings the angle into the range above -180 up to 180: 270 becomes -90, and -540 becomes -180
    // and then 180. An infinite angle makes fmod return NaN, which ends as 0.
    double r = std::fmod(rotationDegrees, 360.0);
    if (r > 180) r -= 360;
    if (r <= -180) r += 360;
    rotationDegrees = std::isfinite(r) ? r : 0;
    style.normalize();
    animation.normalize();
    if (number) number->normalize();
}

bool TextOverlay::isAnimated() const {
    return animation.entrance != TextAnimationKind::none || animation.emphasis != TextEmphasisKind::none ||
           animation.exit != TextAnimationKind::none || number.has_value();
}

bool TextOverlay::isBlank() const { return !number && trimmed(text).empty(); }

// A number overlay is titled by its widest text between prefix and suffix. Trimming comes first,
// so text made of spaces alone gets the placeholder.
std::string TextOverlay::displayTitle(const std::function<std::string(std::string_view)>& localize) const {
    std::string base = number ? number->prefix + number->widestText() + number->suffix : text;
    std::string t = trimmed(base);
    if (t.empty()) return localize ? localize("Empty text") : std::string("Empty text");
    std::string line = firstLine(t);
    constexpr std::size_t kMaxCharacters = 24;
    // Cuts between whole characters, not bytes, so an accented letter or emoji is not split. A
    // line of 30 characters has 31 bounds and is cut at bounds[24], which keeps 24 characters
    // before the ellipsis.
    std::vector<std::size_t> bounds = platform::text::graphemeBoundaries(line);
    // bounds holds the start of every character plus the end.
    if (bounds.size() > kMaxCharacters + 1) return line.substr(0, bounds[kMaxCharacters]) + "\u2026";
    return line;
}

// Takes overlays by start time and puts each in the lowest row that is already free. Spans 0 to 3,
// 1 to 4 and 3 to 5 get rows 0, 1 and 0. The result is indexed like the input, not in time order.
std::vector<int> TextOverlay::assignRows(const std::vector<TextOverlay>& overlays) {
    std::vector<int> rows(overlays.size(), 0);
    std::vector<std::string> idTexts;
    idTexts.reserve(overlays.size());
    for (const auto& o : overlays) idTexts.push_back(o.id.toString());
    std::vector<std::size_t> order(overlays.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // NaN starts sort last so the order stays a strict weak ordering.
    auto key = [&](std::size_t i) {
        double s = overlays[i].timelineStart;
        return std::isnan(s) ? std::numeric_limits<double>::infinity() : s;
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        double ka = key(a), kb = key(b);
        if (ka != kb) return ka < kb;
        // Equal starts are ordered by id text, so rows do not depend on the input order as long as
        // ids differ.
        return idTexts[a] < idTexts[b];
    });
    std::vector<double> rowEnds;
    for (std::size_t i : order) {
        const TextOverlay& o = overlays[i];
        double end = o.timelineStart + o.duration;
        // The 0.001 lets an overlay follow another directly despite rounding. A NaN start fits no
        // row, so it opens a new one.
        std::size_t row = 0;
        while (row < rowEnds.size() && !(o.timelineStart + 0.001 >= rowEnds[row])) ++row;
        if (row == rowEnds.size())
            rowEnds.push_back(end);
        else
            rowEnds[row] = end;
        rows[i] = static_cast<int>(row);
    }
    return rows;
}

json::Json TextOverlay::toJson() const {
    json::Json j = json::Json::object();
    j["id"] = id.toString();
    j["text"] = text;
    j["timelineStart"] = json::finite(timelineStart, "timelineStart");
    j["duration"] = json::finite(duration, "duration");
    j["centerX"] = json::finite(centerX, "centerX");
    j["centerY"] = json::finite(centerY, "centerY");
    j["boxWidth"] = json::finite(boxWidth, "boxWidth");
    j["rotationDegrees"] = json::finite(rotationDegrees, "rotationDegrees");
    j["style"] = json::nested("style", [&] { return style.toJson(); });
    // Absent or default parts are left out here, and fromJson supplies their defaults when the key
    // is missing.
    if (!animation.isNone()) j["animation"] = json::nested("animation", [&] { return animation.toJson(); });
    if (number) j["number"] = json::nested("number", [&] { return number->toJson(); });
    j["row"] = row;
    if (isHidden) j["isHidden"] = true;
    if (!markers.empty()) j["markers"] = json::encodeArray(markers);
    return j;
}

TextOverlay TextOverlay::fromJson(const json::Json& j) {
    json::requireObject(j, "a text overlay");
    TextOverlay o;
    o.id = json::uuidOrRandom(j, "id");
    o.text = json::stringOr(j, "text");
    o.timelineStart = json::finiteOr(j, "timelineStart", 0);
    o.duration = json::finiteOr(j, "duration", 3);
    o.centerX = json::finiteOr(j, "centerX", 0.5);
    o.centerY = json::finiteOr(j, "centerY", 0.5);
    o.boxWidth = json::finiteOr(j, "boxWidth", 0.8);
    o.rotationDegrees = json::finiteOr(j, "rotationDegrees", 0);
    o.style = json::recordOr(j, "style", TextStyle::defaultValue(),
                             [](const json::Json& v) { return TextStyle::fromJson(v); });
    o.animation = json::recordOr(j, "animation", TextAnimation{},
                                 [](const json::Json& v) { return TextAnimation::fromJson(v); });
    o.number = json::optionalOf<NumberRoll>(j, "number");
    // The fallback of -1 cannot be mistaken for a row from assignRows, which count from 0.
    o.row = json::intOr(j, "row", -1);
    o.isHidden = json::boolOr(j, "isHidden", false);
    o.markers = json::arrayOf<ClipMarker>(j, "markers");
    return o;
}

}  // namespace tavlen

std::size_t std::hash<tavlen::TextOverlay>::operator()(const tavlen::TextOverlay& t) const noexcept {
    using tavlen::hashCombine;
    std::size_t h = 0;
    hashCombine(h, t.id);
    hashCombine(h, t.text);
    for (double d : {t.timelineStart, t.duration, t.centerX, t.centerY, t.boxWidth, t.rotationDegrees})
        hashCombine(h, tavlen::plain(d));
    hashCombine(h, t.style);
    hashCombine(h, t.animation);
    hashCombine(h, t.number);
    hashCombine(h, t.row);
    hashCombine(h, t.isHidden);
    // The count goes in before the items because the list's length varies.
    hashCombine(h, t.markers.size());
    for (const auto& m : t.markers) {
        hashCombine(h, m.id);
        hashCombine(h, tavlen::plain(m.sourceTime));
        hashCombine(h, tavlen::rawValue(m.color));
        hashCombine(h, m.text);
    }
    return h;
}
