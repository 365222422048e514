/*
 * Builds the record of one freeze-frame read, writes it as JSON and reads that JSON back. make
 * turns the clip, the sample and the file identities into plain values, with none for numbers that
 * are not finite. toJSON and fromJSON mirror each other key by key, so a key added to one has to
 * be added to the other and to its onlyKeys list, or written records no longer read. Reading goes
 * through Reader, a view of one JSON value with its key path; the first mismatch throws, so a
 * caller gets a whole record or none.
 */
#include "Tavlen/editor/freeze/FreezeFrameProvenance.h"

#include "Tavlen/media/read/MediaFileIdentity.h"

#include <charconv>
#include <cmath>
#include <set>

namespace tavlen {

using mcpkit::JSONValue;
namespace SFR = SourceFrameReader;

namespace {

// None and a non-finite number both come out as null, so NaN and infinity stay out of the JSON;
// realOrNull turns that null back into none.
JSONValue number(std::optional<double> v) { return v && std::isfinite(*v) ? JSONValue(*v) : JSONValue(); }
// None in place of NaN also keeps records comparable: NaN is unequal to itself, so a record
// holding one would not equal its own copy.
std::optional<double> finite(double v) { return std::isfinite(v) ? std::optional<double>(v) : std::nullopt; }

// value and epoch go out as text because a double holds whole numbers exactly only up to 2^53:
// 9007199254740993 would turn into 9007199254740992. timescale and flags have 32 bits and stay
// numbers. readTime expects the same split.
JSONValue timeJSON(const ProvenanceTime& t) {
    return JSONValue::object({{"value", std::to_string(t.value)},
                              {"timescale", t.timescale},
                              {"epoch", std::to_string(t.epoch)},
                              {"flags", t.flags},
                              {"seconds", number(t.seconds)}});
}

JSONValue identityOrNull(const std::optional<SFR::FileIdentity>& id) {
    return id ? SFR::identityJSON(*id) : JSONValue();
}

// Strict reading, each failure naming the key path.
struct Reader {
    // A reference into the caller's record, not a copy, so the record has to outlive this Reader
    // and those that at makes from it.
    const JSONValue& value;
    std::string path;

    [[noreturn]] void fail(const std::string& what) const {
        throw FreezeProvenanceError((path.empty() ? std::string("record") : path) + ": " + what);
    }
    // Steps down one key and extends the path: under "image", the key "file_identity" gives
    // "image.file_identity". At the top the path is empty, so the key stands alone without a
    // leading dot. An absent key throws, which is why a missing value is written as null and not
    // left out.
    Reader at(const std::string& key) const {
        const JSONValue* member = value[key];
        const std::string where = path.empty() ? key : path + "." + key;
        if (!member) throw FreezeProvenanceError(where + ": missing");
        return {*member, where};
    }
    // Rejects extra keys only; a missing one shows when at looks for it. An object's key set is
    // exact only if this call and an at for each listed key are both made.
    void onlyKeys(std::initializer_list<const char*> keys) const {
        const JSONValue::Object* object = value.objectValue();
        if (!object) fail("expected an object");
        const std::set<std::string, std::less<>> known(keys.begin(), keys.end());
        for (const auto& [key, unused] : *object)
            if (!known.contains(key)) at(key).fail("unknown key");
    }
    bool isNull() const { return value.isNull(); }
    std::string text() const {
        const std::string* s = value.stringValue();
        if (!s) fail("expected a string");
        return *s;
    }
    bool flag() const {
        const std::optional<bool> b = value.boolValue();
        if (!b) fail("expected a boolean");
        return *b;
    }
    double real() const {
        const std::optional<double> d = value.doubleValue();
        if (!d || !std::isfinite(*d)) fail("expected a number");
        return *d;
    }
    // Null is read as none, but a value of another wrong type still fails in real.
    std::optional<double> realOrNull() const { return isNull() ? std::nullopt : std::optional<double>(real()); }
    // Both ends are included, so passing the same number twice demands exactly that value, as
    // fromJSON does for the version.
    std::int64_t integer(std::int64_t lo, std::int64_t hi) const {
        const std::optional<std::int64_t> i = value.intValue();
        if (!i || *i < lo || *i > hi) fail("expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
        return *i;
    }
    // Reads back what std::to_string wrote for the 64-bit fields, without going through a double.
    template <typename Int>
    Int decimal() const {
        const std::string s = text();
        Int out{};
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        // The text must be used up: "12x" stops at the x, so end falls short of the text's end. A
        // number too large for Int sets ec, and so does a minus sign when Int is unsigned.
        if (s.empty() || ec != std::errc() || end != s.data() + s.size() || s[0] == '+') fail("expected decimal text");
        return out;
    }
    std::string absolutePath() const {
        const std::string s = text();
        if (s.empty() || s[0] != '/') fail("expected an absolute path");
        return s;
    }
    void expectText(const char* fixed) const {
        if (text() != fixed) fail(std::string("expected \"") + fixed + "\"");
    }
};

ProvenanceTime readTime(const Reader& r) {
    r.onlyKeys({"value", "timescale", "epoch", "flags", "seconds"});
    ProvenanceTime t;
    t.value = r.at("value").decimal<std::int64_t>();
    // Zero is let in because an invalid time is written with time scale 0.
    t.timescale = static_cast<std::int32_t>(r.at("timescale").integer(0, 2147483647));
    t.epoch = r.at("epoch").decimal<std::int64_t>();
    // The upper bound is the largest unsigned 32-bit number, so the cast loses nothing.
    t.flags = static_cast<std::uint32_t>(r.at("flags").integer(0, 0xFFFFFFFFLL));
    t.seconds = r.at("seconds").realOrNull();
    return t;
}

std::optional<SFR::FileIdentity> readIdentity(const Reader& r) {
    // identityOrNull writes null when no identity was taken, so null is a valid reading here and
    // not a failure.
    if (r.isNull()) return std::nullopt;
    r.onlyKeys({"path", "device", "inode", "bytes", "modified"});
    SFR::FileIdentity id;
    id.path = r.at("path").absolutePath();
    id.device = r.at("device").decimal<std::uint64_t>();
    id.inode = r.at("inode").decimal<std::uint64_t>();
    id.bytes = r.at("bytes").decimal<std::uint64_t>();
    // Goes through at once more so that the message names the bytes key and not the identity
    // around it.
    if (id.bytes == 0) r.at("bytes").fail("an identity is of a non-empty file");
    id.modified = r.at("modified").real();
    return id;
}

}  // namespace

ProvenanceTime ProvenanceTime::of(const SampleTime& time) {
    ProvenanceTime t;
    // An invalid time, or one with a scale of zero or less, keeps the defaults: zeros, no valid
    // flag and no seconds.
    if (!time.valid || time.timescale <= 0) return t;
    t.value = time.value;
    t.timescale = time.timescale;
    // Built afresh from the two booleans of the sample; epoch is not set here and stays 0.
    t.flags = SFR::kTimeValid | (time.rounded ? SFR::kTimeRounded : 0);
    t.seconds = finite(time.seconds());
    return t;
}

FreezeFrameProvenance FreezeFrameProvenance::make(const platform::Uuid& clipID, const std::filesystem::path& sourceFile,
                                                  double sourceStart, double sourceDuration,
                                                  const NativeSourceFrameSample& sample,
                                                  const std::optional<SFR::FileIdentity>& before,
                                                  const std::optional<SFR::FileIdentity>& after,
                                                  const std::filesystem::path& still,
                                                  const std::optional<SFR::FileIdentity>& stillIdentity) {
    FreezeFrameProvenance r;
    r.sourceClipID = clipID;
    r.sourceFile = standardizedPath(sourceFile).string();
    r.sourceFileIdentity = before;
    // True needs both identities, so a file that could not be identified before or after the read
    // does not count as unchanged. The JSON forms are compared, which limits the test to what
    // identityJSON writes.
    r.sourceFileUnchanged = before && after && SFR::identityJSON(*before) == SFR::identityJSON(*after);
    r.windowStart = finite(sourceStart);
    r.windowDuration = finite(sourceDuration);
    // The sum is checked by itself because two finite numbers can add up to infinity.
    r.windowEnd = finite(sourceStart + sourceDuration);
    r.requestedSourceTime = ProvenanceTime::of(sample.requestedTime);
    r.actualSourceTime = ProvenanceTime::of(sample.actualTime);
    const SampleTime& a = sample.actualTime;
    const SampleTime& q = sample.requestedTime;
    // The same media-time arithmetic as the evidence check, which compares the doubles exactly.
    r.driftSourceSeconds = SFR::driftSeconds(a, q);
    r.usedToleranceFallback = sample.usedToleranceFallback;
    // An exact read used no tolerance: the zero time of time scale 1.
    r.usedTolerance = sample.usedToleranceFallback ? ProvenanceTime::of(sample.usedTolerance)
                                                   : ProvenanceTime{0, 1, 0, SFR::kTimeValid, 0.0};
    // Both tests take the raw arguments and not the optional copies above, so they give an answer
    // even where a window number is recorded as none.
    r.requestedInUsedWindow = SFR::isTime(q, sourceStart, sourceDuration);
    r.actualInUsedWindow = SFR::isTime(a, sourceStart, sourceDuration);
    r.imageFile = standardizedPath(still).string();
    r.imageIdentity = stillIdentity;
    return r;
}

JSONValue FreezeFrameProvenance::toJSON() const {
    return JSONValue::object({
        {"version", kVersion},
        {"scope", "upright_source"},
        {"source_clip_uuid", sourceClipID.toString()},
        {"source_file", sourceFile},
        {"source_file_identity", identityOrNull(sourceFileIdentity)},
        {"source_file_unchanged", sourceFileUnchanged},
        {"used_source_window", JSONValue::object({{"start", number(windowStart)},
                                                  {"duration", number(windowDuration)},
                                                  {"end", number(windowEnd)},
                                                  {"bounds", "half_open"}})},
        {"requested_source_time", timeJSON(requestedSourceTime)},
        {"actual_source_time", timeJSON(actualSourceTime)},
        {"drift_source_seconds", number(driftSourceSeconds)},
        {"used_tolerance_fallback", usedToleranceFallback},
        {"used_tolerance", timeJSON(usedTolerance)},
        {"requested_in_used_window", requestedInUsedWindow},
        {"actual_in_used_window", actualInUsedWindow},
        {"image", JSONValue::object({{"file", imageFile}, {"file_identity", identityOrNull(imageIdentity)}})},
    });
}

// Checks the form of a record, not whether its parts agree: drift, window end, seconds and the
// in-window flags are taken as written and not worked out again from the times.
FreezeFrameProvenance FreezeFrameProvenance::fromJSON(const JSONValue& record) {
    const Reader r{record, ""};
    r.onlyKeys({"version", "scope", "source_clip_uuid", "source_file", "source_file_identity", "source_file_unchanged",
                "used_source_window", "requested_source_time", "actual_source_time", "drift_source_seconds",
                "used_tolerance_fallback", "used_tolerance", "requested_in_used_window", "actual_in_used_window",
                "image"});
    FreezeFrameProvenance p;
    r.at("version").integer(kVersion, kVersion);
    r.at("scope").expectText("upright_source");
    const Reader uuid = r.at("source_clip_uuid");
    const std::string uuidText = uuid.text();
    const std::optional<platform::Uuid> id = platform::Uuid::fromString(uuidText);
    // The length check holds the text to the 36 characters of the hyphenated form, whatever other
    // spellings the parser may take.
    if (!id || uuidText.size() != 36) uuid.fail("expected a UUID");
    p.sourceClipID = *id;
    p.sourceFile = r.at("source_file").absolutePath();
    p.sourceFileIdentity = readIdentity(r.at("source_file_identity"));
    p.sourceFileUnchanged = r.at("source_file_unchanged").flag();
    const Reader window = r.at("used_source_window");
    window.onlyKeys({"start", "duration", "end", "bounds"});
    p.windowStart = window.at("start").realOrNull();
    p.windowDuration = window.at("duration").realOrNull();
    p.windowEnd = window.at("end").realOrNull();
    window.at("bounds").expectText("half_open");
    p.requestedSourceTime = readTime(r.at("requested_source_time"));
    p.actualSourceTime = readTime(r.at("actual_source_time"));
    p.driftSourceSeconds = r.at("drift_source_seconds").realOrNull();
    p.usedToleranceFallback = r.at("used_tolerance_fallback").flag();
    p.usedTolerance = readTime(r.at("used_tolerance"));
    p.requestedInUsedWindow = r.at("requested_in_used_window").flag();
    p.actualInUsedWindow = r.at("actual_in_used_window").flag();
    const Reader image = r.at("image");
    image.onlyKeys({"file", "file_identity"});
    p.imageFile = image.at("file").absolutePath();
    p.imageIdentity = readIdentity(image.at("file_identity"));
    return p;
}

}  // namespace tavlen
