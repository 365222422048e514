/*
 * Saves, loads, repairs, checks and hashes cues and their word timings. Two field tables, one for
 * a word and one for a cue, name the members with their keys, defaults and limits, and the
 * functions hand a record and its table to the shared coding helpers. A change to a table
 * therefore reaches all of these operations at once.
 */
#include "core/subtitles/SubtitleCue.h"
#include "core/coding/SavedBounds.h"

#include <cmath>

#include "core/coding/FieldHold.h"
#include "core/coding/FieldTableJson.h"
#include "core/subtitles/SubtitleNumberHold.h"
#include "core/subtitles/SubtitleJsonRead.h"

namespace tavlen {

using namespace subtitle_json;

namespace {

// The strings are the saved keys, so renaming one would no longer match records already saved.
const auto& wordFields() {
    using W = SubtitleCueWord;
    static const auto t = coding::table(coding::field("location", &W::location).outOfRangeDefault(), coding::field("length", &W::length).outOfRangeDefault(),
                                        coding::field("start", &W::start).seconds(),
                                        coding::field("end", &W::end).seconds());
    return t;
}

// Lists all members of the cue, and a new member needs an entry here to be saved and hashed. The
// style name's default repeats the initializer in the struct, so the two must be changed together.
// Cue times are clamped by TimeLimit::savedFromZero, unlike word times, which are relative to
// their cue.
const auto& cueFields() {
    using C = SubtitleCue;
    using coding::field;
    using coding::Write;
    static const auto t = coding::table(
        field("id", &C::id), field("index", &C::index).outOfRangeDefault(), field("start", &C::start).clampedBy(TimeLimit::savedFromZero),
        field("end", &C::end).clampedBy(TimeLimit::savedFromZero),
        field("text", &C::text), field("styleName", &C::styleName, std::string("Default")),
        field("layer", &C::layer).outOfRangeDefault(), field("name", &C::name), field("marginL", &C::marginL).outOfRangeDefault(),
        field("marginR", &C::marginR).outOfRangeDefault(), field("marginV", &C::marginV).outOfRangeDefault(), field("effect", &C::effect),
        field("rawOverride", &C::rawOverride), field("words", &C::words));
    return t;
}

}  // namespace

nlohmann::ordered_json SubtitleCueWord::toJson() const { return coding::writeRecord(*this, wordFields()); }

SubtitleCueWord SubtitleCueWord::fromJson(const nlohmann::ordered_json& json,
                                          const std::string& path) {
    SubtitleCueWord w;
    coding::readFields(json, w, wordFields(), FieldReader{path});
    return w;
}

bool repairNonFinite(SubtitleCueWord& w) { return coding::repairFields(w, wordFields()); }

double SubtitleCue::duration() const {
    double d = end - start;
    // The form of the test matters: std::max(d, 0.0) would hand a NaN back, while d > 0 is false
    // for it.
    return d > 0 ? d : 0;  // also 0 for NaN
}

nlohmann::ordered_json SubtitleCue::toJson() const { return coding::writeRecord(*this, cueFields()); }

SubtitleCue SubtitleCue::fromJson(const nlohmann::ordered_json& json, const std::string& path) {
    // A new cue draws a random id, which the table's id field lets the saved one replace.
    SubtitleCue c;
    coding::readFields(json, c, cueFields(), FieldReader{path});
    return c;
}

bool repairNonFinite(SubtitleCue& c) { return coding::repairFields(c, cueFields()); }
void holdSavedNumbers(SubtitleCue& c, const SubtitleNumberHeld& held) { coding::holdFields(c, cueFields(), held); }
bool hasNonFinite(const SubtitleCueWord& w) { return coding::hasNonFiniteFields(w, wordFields()); }
bool hasNonFinite(const SubtitleCue& c) { return coding::hasNonFiniteFields(c, cueFields()); }

}  // namespace tavlen

std::size_t std::hash<tavlen::SubtitleCueWord>::operator()(
    const tavlen::SubtitleCueWord& w) const noexcept {
    return tavlen::coding::hashFields(w, tavlen::wordFields());
}

// The id is among the hashed fields, as it is among those == compares, so two cues with equal text
// and times but different ids count as different keys.
std::size_t std::hash<tavlen::SubtitleCue>::operator()(const tavlen::SubtitleCue& c) const noexcept {
    return tavlen::coding::hashFields(c, tavlen::cueFields());
}
