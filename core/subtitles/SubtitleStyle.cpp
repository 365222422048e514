/*
 * Saves, reads, repairs and hashes a subtitle style through one table of its fields. Each table
 * entry ties a JSON key to a member and its default, and numeric entries add a rule for values out
 * of range. The functions below only hand that table to the shared record helpers. A new member
 * therefore needs an entry here, or they would pass it over while the defaulted equality still
 * compared it.
 */
#include "core/subtitles/SubtitleStyle.h"
#include "core/coding/SavedBounds.h"

#include "core/coding/FieldHold.h"
#include "core/coding/FieldTableJson.h"
#include "core/subtitles/SubtitleNumberHold.h"
#include "core/subtitles/SubtitleJsonRead.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

using namespace subtitle_json;

namespace {

// A scale in percent, a hundred times at most either way. Like the sizes below, a value under
// zero is the file's own and is kept: only a magnitude no renderer could draw is brought back.
double percentWithinHundredTimes(double percent) { return clampedIfFinite(percent, -10000.0, 10000.0); }

// The defaults repeat the member initialisers in the header and must stay equal to them: a
// repaired field takes its value from here, while defaultStyle() takes it from the members.
const auto& styleFields() {
    using S = SubtitleStyle;
    using coding::field;
    // Built once, on the first call, and then shared by reference. The floating-point fields name
    // a clamp, under which a scaleX of 25000 becomes 10000 and -50 stays; the integer fields are
    // marked to fall back on their default instead.
    static const auto t = coding::table(
        field("name", &S::name, std::string("Default")),
        field("fontName", &S::fontName, std::string("Arial")),
        field("fontSize", &S::fontSize, 48.0).clampedBy(offsetWithinTenFrames),
        field("primaryColour", &S::primaryColour, std::string("&H00FFFFFF")),
        field("secondaryColour", &S::secondaryColour, std::string("&H000000FF")),
        field("outlineColour", &S::outlineColour, std::string("&H00000000")),
        field("backColour", &S::backColour, std::string("&H00000000")),
        field("bold", &S::bold, false),
        field("italic", &S::italic, false),
        field("underline", &S::underline, false),
        field("strikeOut", &S::strikeOut, false),
        field("scaleX", &S::scaleX, 100.0).clampedBy(percentWithinHundredTimes),
        field("scaleY", &S::scaleY, 100.0).clampedBy(percentWithinHundredTimes),
        field("spacing", &S::spacing, 0.0).clampedBy(offsetWithinTenFrames),
        field("angle", &S::angle, 0.0).clampedBy(withinOneTurn),
        field("borderStyle", &S::borderStyle, std::int64_t{1}).outOfRangeDefault(),
        field("outline", &S::outline, 2.0).clampedBy(offsetWithinTenFrames),
        field("shadow", &S::shadow, 0.0).clampedBy(offsetWithinTenFrames),
        field("alignment", &S::alignment, std::int64_t{2}).outOfRangeDefault(),
        field("marginL", &S::marginL, std::int64_t{10}).outOfRangeDefault(),
        field("marginR", &S::marginR, std::int64_t{10}).outOfRangeDefault(),
        field("marginV", &S::marginV, std::int64_t{10}).outOfRangeDefault(),
        field("encoding", &S::encoding, std::int64_t{1}).outOfRangeDefault());
    return t;
}

}  // namespace

nlohmann::ordered_json SubtitleStyle::toJson() const { return coding::writeRecord(*this, styleFields()); }

// Fills a local style, so when a key is missing or has the wrong type the exception leaves the
// caller with no half-read result.
SubtitleStyle SubtitleStyle::fromJson(const nlohmann::ordered_json& json, const std::string& path) {
    SubtitleStyle s;
    coding::readFields(json, s, styleFields(), FieldReader{path});
    return s;
}

bool repairNonFinite(SubtitleStyle& style) { return coding::repairFields(style, styleFields()); }
void holdSavedNumbers(SubtitleStyle& style, const SubtitleNumberHeld& held) { coding::holdFields(style, styleFields(), held); }
// Leaves the style as it is, and goes over the same table as the repair.
bool hasNonFinite(const SubtitleStyle& style) { return coding::hasNonFiniteFields(style, styleFields()); }

}  // namespace tavlen

// The name is in the table, so it counts in the hash as it does in equality.
std::size_t std::hash<tavlen::SubtitleStyle>::operator()(
    const tavlen::SubtitleStyle& s) const noexcept {
    return tavlen::coding::hashFields(s, tavlen::styleFields());
}
