/*
 * Reads the JSON evidence of one extracted frame into an Evidence and throws PellamFilmError at
 * the first check that fails. validateEvidence takes the exact keys first, then the source path
 * and identity, the window, the times, the drift and the image; later steps use values that
 * earlier ones have checked. Numbers that follow from others are computed again and must agree
 * exactly. It checks only the form of the recorded identities: requireUnchanged is the step that
 * reads both files again and compares them.
 */
#include "Tavlen/media/frames/SourceFrameEvidence.h"

#include "Tavlen/media/read/MediaFileIdentity.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Utf8.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <set>

namespace tavlen::SourceFrameReader {

namespace {

using mcpkit::JSONValue;

const char* const kIncomplete = "Complete native source-frame evidence is required.";
const char* const kNotFinite = "Expected a finite number.";
const char* const kBadTime = "Keep a numeric nonnegative native CMTime with exact decimal value/epoch and valid flags.";

// Strict: only these keys, and every one of them.
const JSONValue::Object& exactObject(const JSONValue& value, std::initializer_list<std::string_view> keys,
                                     const std::string& field) {
    const auto& members = requireObject(value, keys, field);
    // requireObject has refused unknown keys, so an equal count means that none is missing. This
    // holds only while `keys` lists no key twice.
    if (members.size() != keys.size()) throw PellamFilmError(field, kIncomplete);
    return members;
}

// The result of find is used without a test: call this only for a key that exactObject has
// required.
const JSONValue& member(const JSONValue::Object& members, std::string_view key) { return members.find(key)->second; }

// A decimal integer written exactly as the number writes back: no sign, no leading zero.
template <typename Int>
std::optional<Int> canonicalDecimal(const JSONValue& value) {
    // Read from text, not from a double, which holds whole numbers exactly only up to 2^53.
    const std::string* text = value.stringValue();
    if (!text || text->empty()) return std::nullopt;
    Int parsed{};
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), parsed);
    // from_chars stops at the first character that does not fit: "12x" parses as 12 but ends early
    // and is refused.
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    // Writing the number back catches other spellings of it: "007" parses as 7 and "-0" as 0, and
    // neither matches its text. "-5" does match for a signed type, so callers check the sign.
    if (std::to_string(parsed) != *text) return std::nullopt;
    return parsed;
}

std::optional<double> finiteNumber(const JSONValue& value) {
    const auto number = value.doubleValue();
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
}

double requireFinite(const JSONValue& value, const std::string& field) {
    const auto number = finiteNumber(value);
    if (!number) throw PellamFilmError(field, kNotFinite);
    return *number;
}

SampleTime zeroTime() {
    SampleTime t;
    t.value = 0;
    t.timescale = 1;
    t.valid = true;
    return t;
}

}  // namespace

std::optional<JSONValue> fileIdentityJSON(const std::filesystem::path& path) {
    // No identity becomes nullopt, which requireUnchanged counts as a change.
    const auto identity = fileIdentity(path);
    if (!identity) return std::nullopt;
    return identityJSON(*identity);
}

std::filesystem::path standardizedPath(const JSONValue& value, const std::string& field) {
    const std::string* text = value.stringValue();
    // The order matters: the pointer is tested before the text is looked at, and the characters
    // are walked below only once the text is known to be valid UTF-8. The 4096 limit counts bytes,
    // not characters.
    bool clean = text && !text->empty() && text->front() == '/' && text->size() <= 4096 &&
                 platform::text::utf8::isValid(*text);
    if (clean)
        platform::text::utf8::forEach(*text, [&](char32_t c, std::size_t, std::size_t, bool) {
            if (platform::text::isControlOrFormat(c)) clean = false;
        });
    if (!clean) throw PellamFilmError(field, "Use an absolute standardized local file path.");
    // The `tavlen::` is needed, as the function of the same name in this namespace would hide the
    // other one. A text that standardizing would change is refused, not corrected, so the path in
    // the evidence and the one used later are the same string.
    const std::filesystem::path standard = tavlen::standardizedPath(std::filesystem::path(*text));
    if (standard.string() != *text) throw PellamFilmError(field, "Use the exact standardized local file path.");
    return standard;
}

SampleTime validateTime(const JSONValue& value, const std::string& field) {
    const auto& m = exactObject(value, {"value", "timescale", "epoch", "flags", "seconds"}, field);
    const auto ticks = canonicalDecimal<std::int64_t>(member(m, "value"));
    const std::string* epoch = member(m, "epoch").stringValue();
    const auto scale = finiteNumber(member(m, "timescale"));
    const auto flags = member(m, "flags").doubleValue();
    // The timescale must be a whole number from 1 to 2^31 - 1, so the cast to int32_t below
    // neither cuts a fraction nor overflows. 600.5 fails the floor test.
    const bool scaleOK = scale && *scale == std::floor(*scale) && *scale > 0 &&
                         *scale <= double(std::numeric_limits<std::int32_t>::max());
    // The epoch is compared as text, so a JSON number 0 is refused. Flags 1 and 3 both make a
    // valid time; 3 also marks it as rounded.
    if (!ticks || *ticks < 0 || !epoch || *epoch != "0" || !scaleOK || !flags || (*flags != 1 && *flags != 3))
        throw PellamFilmError(field, kBadTime);
    SampleTime t;
    t.value = *ticks;
    t.timescale = std::int32_t(*scale);
    t.valid = true;
    t.rounded = *flags == 3;
    const auto seconds = member(m, "seconds").doubleValue();
    // Compared without a margin, so the writer must give the double in full: value "900" at
    // timescale 600 needs exactly 1.5. The time is filled in first because seconds() works from
    // it.
    if (!seconds || !std::isfinite(t.seconds()) || *seconds != t.seconds())
        throw PellamFilmError(field + ".seconds", "Seconds must agree with the original native rational timestamp.");
    return t;
}

// Checks only the form of the identity and that it names `path`; the file itself is not read. The
// value is returned by reference as it came in, so it can later be compared as JSON with a fresh
// identity.
const JSONValue& validateIdentity(const JSONValue& value, const std::filesystem::path& path, const std::string& field) {
    const auto& m = exactObject(value, {"path", "device", "inode", "bytes", "modified"}, field);
    const std::string* named = member(m, "path").stringValue();
    if (!named || *named != path.string()) throw PellamFilmError(field, "File identity must name its exact standardized path.");
    for (const char* key : {"device", "inode", "bytes"}) {
        const auto number = canonicalDecimal<std::uint64_t>(member(m, key));
        // Device and inode may be 0, but a file of 0 bytes is refused.
        if (!number || (std::string_view(key) == "bytes" && *number == 0))
            throw PellamFilmError(field + "." + key, "Use the complete native nonempty file stat identity.");
    }
    requireFinite(member(m, "modified"), field + ".modified");
    return value;
}

Evidence validateEvidence(const JSONValue& evidence, const std::string& field) {
    const auto& m = exactObject(evidence,
                                {"version", "scope", "source_clip_uuid", "source_file", "source_file_identity",
                                 "source_file_unchanged", "used_source_window", "requested_source_time",
                                 "actual_source_time", "drift_source_seconds", "used_tolerance_fallback",
                                 "used_tolerance", "requested_in_used_window", "actual_in_used_window", "image"},
                                field);
    Evidence e;
    e.json = evidence;
    const std::string* clip = member(m, "source_clip_uuid").stringValue();
    const auto clipID = clip ? platform::Uuid::fromString(*clip) : std::nullopt;
    if (member(m, "version") != JSONValue(1.0) || member(m, "scope") != JSONValue("upright_source") || !clipID ||
        member(m, "source_file_unchanged") != JSONValue(true))
        throw PellamFilmError(field, "Use complete upright_source version 1 evidence from an unchanged native source file.");
    e.sourceClipID = *clipID;
    e.sourceFile = standardizedPath(member(m, "source_file"), field + ".source_file");
    // Needs e.sourceFile from the line above: the identity must name that same path.
    e.sourceIdentity = validateIdentity(member(m, "source_file_identity"), e.sourceFile, field + ".source_file_identity");

    const std::string windowField = field + ".used_source_window";
    const auto& w = exactObject(member(m, "used_source_window"), {"start", "duration", "end", "bounds"}, windowField);
    const double start = requireFinite(member(w, "start"), windowField + ".start");
    const double duration = requireFinite(member(w, "duration"), windowField + ".duration");
    const double end = requireFinite(member(w, "end"), windowField + ".end");
    // The sum must match to the last bit: 2 + 1.5 = 3.5. The test of start against end is not
    // redundant: with start 1e17 and duration 1 the sum rounds back to 1e17, so an end of 1e17
    // would agree with it and leave an empty window.
    if (!(start >= 0) || !(duration > 0) || start + duration != end || !(start < end) ||
        member(w, "bounds") != JSONValue("half_open"))
        throw PellamFilmError(windowField, "Use the exact positive half-open source window before freezing.");
    e.sourceStart = start;
    e.sourceDuration = duration;

    e.requested = validateTime(member(m, "requested_source_time"), field + ".requested_source_time");
    e.actual = validateTime(member(m, "actual_source_time"), field + ".actual_source_time");
    // The recorded flags alone are not enough: isTime tests both times against the window again.
    // Only the requested time is bound to timescale 600; the actual one may have another.
    if (e.requested.timescale != 600 || member(m, "requested_in_used_window") != JSONValue(true) ||
        member(m, "actual_in_used_window") != JSONValue(true) || !isTime(e.requested, start, duration) ||
        !isTime(e.actual, start, duration))
        throw PellamFilmError(field, "Both native requested and actual timestamps must lie inside the used source "
                                     "window; its end is excluded.");

    const char* const kDrift = "Keep the native drift and explicit tolerance-fallback flag.";
    const double drift = requireFinite(member(m, "drift_source_seconds"), field + ".drift_source_seconds");
    // Worked out again from the two times and compared without a margin; a drift that cannot be
    // computed is refused as well.
    const auto computed = driftSeconds(e.actual, e.requested);
    if (!computed || *computed != drift) throw PellamFilmError(field, kDrift);
    e.drift = drift;
    const auto fallback = member(m, "used_tolerance_fallback").boolValue();
    // Tests for a missing boolean, not for false: false is a legal answer.
    if (!fallback) throw PellamFilmError(field, kDrift);
    e.usedFallback = *fallback;

    e.tolerance = validateTime(member(m, "used_tolerance"), field + ".used_tolerance");
    // With the fallback, a tolerance that passed validateTime is accepted. Without it the whole
    // JSON must equal that of zeroTime, not just its seconds.
    if (!e.usedFallback && member(m, "used_tolerance") != timeJSON(zeroTime()))
        throw PellamFilmError(field + ".used_tolerance", "A first-attempt frame reports zero native tolerance.");

    const std::string imageField = field + ".image";
    const auto& image = exactObject(member(m, "image"), {"file", "file_identity"}, imageField);
    e.imageFile = standardizedPath(member(image, "file"), imageField + ".file");
    std::string extension = e.imageFile.extension().string();
    // Only this copy is lowered, so ".PNG" passes and e.imageFile keeps its spelling. The name
    // alone is tested here, not the content.
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".png") throw PellamFilmError(imageField + ".file", "Use the native extracted PNG.");
    e.imageIdentity = validateIdentity(member(image, "file_identity"), e.imageFile, imageField + ".file_identity");
    return e;
}

void requireUnchanged(const Evidence& evidence, const std::string& field) {
    const auto source = fileIdentityJSON(evidence.sourceFile);
    const auto image = fileIdentityJSON(evidence.imageFile);
    // The missing cases come first, as the comparisons dereference both results. Whole identities
    // are compared, so one differing member, such as the size, is enough to refuse the evidence.
    if (!source || !image || *source != evidence.sourceIdentity || *image != evidence.imageIdentity)
        throw PellamFilmError(field, "The source or extracted PNG changed or is no longer a nonempty regular file; "
                                     "extract and prepare a fresh anchor.");
}

// Takes the file name out without validating the evidence, so it also answers for evidence that
// validateEvidence would refuse. A missing image, a missing file or a file that is not text gives
// nullopt, not an exception.
std::optional<std::string> permissionImageFile(const JSONValue& evidence) {
    const JSONValue* image = evidence["image"];
    if (!image) return std::nullopt;
    const JSONValue* file = (*image)["file"];
    if (!file || !file->stringValue()) return std::nullopt;
    return *file->stringValue();
}

}  // namespace tavlen::SourceFrameReader
