/*
 * Turns labels, names and measurements into the text and JSON records that tools answer with. The
 * label check and the name builder cut a label through the same stem routine, so a label that
 * passes the check comes out the same when it is appended to a name. Nothing here keeps state
 * between calls.
 */
#include "Tavlen/ai/router/AIToolUtilities.h"

#include "Tavlen/ai/router/AIPlainHelpers.h"

#include "core/media/ExportFileName.h"
#include "core/media/VideoEncodeSettings.h"
#include "platform/text/DecimalText.h"
#include "platform/text/Graphemes.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <vector>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

std::string trimmedSpacesAndTabs(std::string text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The label as a stem: at most 40 characters, spaces and tabs trimmed.
std::string labelStem(const std::string& label) {
    std::string stem = ExportFileName::stem(label, "", "");
    // Forty characters as a reader counts them; a cut by bytes could split a letter in two.
    const std::vector<std::size_t> bounds = platform::text::graphemeBoundaries(stem);
    // The boundaries count both ends of the text, so 40 characters give 41 entries and still fit.
    // With 45 characters there are 46, and the cut falls at bounds[40], the byte where the 41st
    // character begins.
    if (bounds.size() > 41) stem.resize(bounds[40]);
    // Trimmed after the cut, because the cut itself can leave a space at the end.
    return trimmedSpacesAndTabs(stem);
}

double roundedTo(double value, double scale) { return std::round(value * scale) / scale; }

}  // namespace

std::optional<std::string> cleanVersionLabel(const std::optional<std::string>& label) {
    if (!label || ExportFileName::stem(*label, "", "").empty()) return std::nullopt;
    std::string clean = labelStem(*label);
    if (clean.empty()) return std::nullopt;
    return clean;
}

std::string projectName(const std::string& name, const std::optional<std::string>& label) {
    if (!label) return name;
    const std::string stem = labelStem(*label);
    if (stem.empty()) return name;
    const std::string suffix = " - " + stem;
    // The size check comes first, as the subtraction would wrap around for a name shorter than the
    // suffix. "Trip - Short" with the label "short" stays as it is.
    if (name.size() >= suffix.size() && lower(name.substr(name.size() - suffix.size())) == lower(suffix)) return name;
    return name + suffix;
}

namespace {

std::string fixedDecimals(double value, int places) {
    // Room for the largest double written out in full.
    std::array<char, 400> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, places);
    return std::string(buffer.data(), end.ptr);
}

}  // namespace

std::string twoDecimals(double value) { return fixedDecimals(value, 2); }

std::string threeDecimals(double value) { return fixedDecimals(value, 3); }

std::string decimalWithFraction(double value) { return platform::text::decimalWithFraction(value); }

JSONValue outputSizeJSON(ResolutionLimit limit, double fps, double width, double height) {
    const int w = static_cast<int>(std::round(width));
    const int h = static_cast<int>(std::round(height));
    // Without a capped size, the rounded size is reported as it is.
    const PixelSize size = cappedSize(limit, w, h).value_or(PixelSize{w, h});
    return JSONValue::object({{"width", size.width}, {"height", size.height}, {"fps", fps}});
}

JSONValue videoFactsJSON(int width, int height, double fps, double duration) {
    // Rates keep two decimals and durations three: 29.97003 becomes 29.97 and 12.34567 becomes
    // 12.346.
    return JSONValue::object(
        {{"width", width}, {"height", height}, {"fps", roundedTo(fps, 100)}, {"duration", roundedTo(duration, 1000)}});
}

JSONValue imageSizeJSON(int width, int height) {
    return JSONValue::object({{"width", width},
                              {"height", height},
                              {"note", "The pictures are scaled down to look at; the real size is in video / image."}});
}

}  // namespace tavlen
