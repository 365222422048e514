#include "model/timeline/TextOverlay.h"
#include "model/timeline/JsonRead.h"

#include "model/timeline/Limit.h"
#include "model/timeline/TimelineHashing.h"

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

}  // namespace

void TextOverlay::normalize() {
    if (!(timelineStart >= 0)) timelineStart = 0;
    duration = std::isnan(duration) ? 0.2 : std::max(duration, 0.2);
    centerX = limit(centerX, 0, 1);
    centerY = limit(centerY, 0, 1);
    boxWidth = limit(boxWidth, 0.05, 1);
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

std::string TextOverlay::displayTitle(const std::function<std::string(std::string_view)>& localize) const {
    std::string base = number ? number->prefix + number->widestText() + number->suffix : text;
    std::string t = trimmed(base);
    if (t.empty()) return localize ? localize("Empty text") : std::string("Empty text");
    std::string line = firstLine(t);
    constexpr std::size_t kMaxCharacters = 24;
    std::vector<std::size_t> bounds = platform::text::graphemeBoundaries(line);
    // bounds holds the start of every character plus the end.
    if (bounds.size() > kMaxCharacters + 1) return line.substr(0, bounds[kMaxCharacters]) + "\u2026";
    return line;
}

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
        return idTexts[a] < idTexts[b];
    });
    std::vector<double> rowEnds;
    for (std::size_t i : order) {
        const TextOverlay& o = overlays[i];
        double end = o.timelineStart + o.duration;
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

namespace {

platform::Uuid newId(const TextOverlay&) { return platform::Uuid::random(); }

// A saved length is read as it stands, 0 and below too (the next edit normalises it); only one
// past the bound, which no way in gives and only damage reaches, reads as the 3 s of a new text.
double savedLengthWithinDay(double seconds) {
    if (!std::isfinite(seconds)) return seconds;
    return std::fabs(seconds) > TimeLimit::maximumSeconds ? 3.0 : seconds;
}
bool isAnimatedText(const TextOverlay& t) { return !t.animation.isNone(); }

// The row was saved by older versions as any number; it reads as the whole part, and as
// "none" when out of range.
const auto& textFields() {
    using R = TextOverlay;
    using coding::field;
    using coding::Write;
    static const auto t = coding::table(
        field("id", &R::id).defaultFrom(newId), field("text", &R::text),
        field("timelineStart", &R::timelineStart).clampedBy(TimeLimit::savedWithinLimit),
        field("duration", &R::duration, 3.0).clampedBy(savedLengthWithinDay),
        field("centerX", &R::centerX, 0.5).clampedBy(withinHundredFrames),
        field("centerY", &R::centerY, 0.5).clampedBy(withinHundredFrames),
        // A box of no width or less is read as saved (the layout wraps at a pixel at least).
        field("boxWidth", &R::boxWidth, 0.8).clampedBy(withinHundredFrames),
        // Any finite angle draws; more than a turn is kept as saved.
        field("rotationDegrees", &R::rotationDegrees), field("style", &R::style, TextStyle::defaultValue()),
        field("animation", &R::animation).writtenOnlyIf(isAnimatedText), field("number", &R::number),
        field("row", &R::row, -1).fractionsCut(), field("isHidden", &R::isHidden).writtenWhen(Write::whenTrue),
        field("markers", &R::markers).writtenWhen(Write::whenNotEmpty));
    return t;
}

}  // namespace

json::Json TextOverlay::toJson() const { return coding::writeRecord(*this, textFields()); }

TextOverlay TextOverlay::fromJson(const json::Json& j) {
    return json::readRecord<TextOverlay>(j, textFields(), "a text overlay");
}

bool repairNonFinite(TextOverlay& value) { return coding::repairFields(value, textFields()); }
bool hasNonFinite(const TextOverlay& value) { return coding::hasNonFiniteFields(value, textFields()); }

}  // namespace tavlen

std::size_t std::hash<tavlen::TextOverlay>::operator()(const tavlen::TextOverlay& t) const noexcept {
    return tavlen::coding::hashFields(t, tavlen::textFields());
}
