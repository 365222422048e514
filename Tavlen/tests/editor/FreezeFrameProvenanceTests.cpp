// The freeze-frame provenance record: what one read becomes, its fixed JSON layout with no
// number that JSON cannot hold, and the strict reading back of what a client returns.
#include "Tavlen/editor/freeze/FreezeFrameProvenance.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavlen;
using namespace tavlen::testing;
using mcpkit::JSONValue;
namespace SFR = tavlen::SourceFrameReader;

namespace {

// Feeds hand-made frame samples through `FreezeFrameProvenance::make`, `toJSON` and `fromJSON`, so
// no movie is decoded and the paths need not exist. `sampleAt` and `identity` supply the inputs
// and `record` joins them into a provenance record. The tests then compare its fields, the exact
// encoded text, and the record read back from that text. For the refusals, `edited` damages one
// key of a good record at a time, which ties each error to the key it names.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Times go through `SampleTime::fromSeconds`, which counts in 1/600 s, so 1 s is stored as
// 600/600. The actual time's `rounded` mark is cleared by hand, leaving the requested time as the
// one that can carry the rounded flag.
NativeSourceFrameSample sampleAt(double requested, double actual, bool fallback) {
    NativeSourceFrameSample s;
    s.requestedTime = SampleTime::fromSeconds(requested);
    s.actualTime = SampleTime::fromSeconds(actual);
    s.actualTime.rounded = false;
    s.usedToleranceFallback = fallback;
    s.usedTolerance = fallback ? SampleTime::fromSeconds(0.02) : SampleTime::fromSeconds(0);
    return s;
}

// The order is path, device, inode, bytes, modified time. Two calls with different inodes stand
// for a file replaced under the same path.
SFR::FileIdentity identity(std::uint64_t inode) { return {"/m/a.mov", 2049, inode, 1024, 1.5}; }

// `before` and `after` are the source file's identity on either side of the read; left at their
// defaults they match, so the file counts as unchanged. The source path is deliberately untidy:
// `/m/./x/../a.mov` has to come out as `/m/a.mov`.
FreezeFrameProvenance record(double start, double duration, const NativeSourceFrameSample& sample,
                             std::optional<SFR::FileIdentity> before = identity(7),
                             std::optional<SFR::FileIdentity> after = identity(7)) {
    return FreezeFrameProvenance::make(platform::Uuid::random(), "/m/./x/../a.mov", start, duration, sample, before,
                                       after, "/p/a-freeze-00m01s00.png", SFR::FileIdentity{"/p/a.png", 1, 2, 3, 4});
}

// The record with one member replaced (or removed when `value` is none), by key path.
JSONValue edited(const JSONValue& v, std::vector<std::string> path, std::optional<JSONValue> value) {
    // Each level is copied, changed and rebuilt on the way back up, so the record passed in stays
    // intact for the next case. The path must not be empty, and all its keys but the last must
    // exist and hold objects. A last key that is absent is added, which is how the unknown-key
    // cases are made.
    JSONValue::Object o = *v.objectValue();
    const std::string key = path.front();
    if (path.size() == 1) {
        if (value) o[key] = *value;
        else o.erase(key);
    } else {
        path.erase(path.begin());
        o[key] = edited(o.at(key), path, value);
    }
    return JSONValue(std::move(o));
}

}  // namespace

TEST(FreezeProvenance, AnExactReadOnTheGridWritesEveryKey) {
    const FreezeFrameProvenance r = record(0, 4, sampleAt(1, 1, false));
    const JSONValue j = r.toJSON();
    ASSERT_TRUE(j.objectValue());
    // The count catches a key added to the layout without a check here; a reader that refuses
    // unknown keys would refuse such a record too.
    EXPECT_EQ(j.objectValue()->size(), 15u);
    EXPECT_EQ(*j["version"], JSONValue(1));
    EXPECT_EQ(*j["scope"], JSONValue("upright_source"));
    EXPECT_EQ(*j["source_file"], JSONValue("/m/a.mov")) << "standardized";
    EXPECT_EQ(j["source_clip_uuid"]->stringValue()->size(), 36u);
    EXPECT_EQ(*j["drift_source_seconds"], JSONValue(0));
    EXPECT_EQ(*j["used_tolerance_fallback"], JSONValue(false));
    EXPECT_EQ(j["used_tolerance"]->encodedData(), R"({"epoch":"0","flags":1,"seconds":0,"timescale":1,"value":"0"})");
    EXPECT_EQ(j["requested_source_time"]->encodedData(),
              R"({"epoch":"0","flags":1,"seconds":1,"timescale":600,"value":"600"})");
    EXPECT_EQ(j["used_source_window"]->encodedData(), R"({"bounds":"half_open","duration":4,"end":4,"start":0})");
    EXPECT_EQ(*j["source_file_unchanged"], JSONValue(true));
    EXPECT_EQ(j["source_file_identity"]->encodedData(),
              R"({"bytes":"1024","device":"2049","inode":"7","modified":1.5,"path":"/m/a.mov"})");
    EXPECT_EQ(*(*j["image"])["file"], JSONValue("/p/a-freeze-00m01s00.png"));
    EXPECT_EQ(FreezeFrameProvenance::fromJSON(JSONValue::decode(j.encodedData())), r) << "round trip through text";
}

TEST(FreezeProvenance, WindowsToleranceAndIdentities) {
    struct Case {
        const char* what;
        double start, duration, requested, actual;
        bool fallback, requestedIn, actualIn;
    };
    // The window is half-open: start 1 and length 2 give [1, 3), so 2.99 is inside and 3 is not. A
    // negative start makes both answers false, although 0.5 lies between -1 and 3, and a length of
    // zero holds no time, not even its own start.
    const Case cases[] = {
        {"the first frame of the clip", 0, 4, 0, 0, false, true, true},
        {"a frame at the window's end", 1, 2, 2.99, 3, true, true, false},
        {"a negative start", -1, 4, 0.5, 0.5, false, false, false},
        {"no length", 1, 0, 1, 1, false, false, false},
    };
    for (const Case& c : cases) {
        const FreezeFrameProvenance r = record(c.start, c.duration, sampleAt(c.requested, c.actual, c.fallback));
        EXPECT_EQ(r.requestedInUsedWindow, c.requestedIn) << c.what;
        EXPECT_EQ(r.actualInUsedWindow, c.actualIn) << c.what;
        EXPECT_EQ(r.usedToleranceFallback, c.fallback) << c.what;
        EXPECT_EQ(r.usedTolerance.timescale, c.fallback ? 600 : 1) << c.what;
    }
    // 1.0001 s is 600.06 ticks of 1/600 s; it is stored as 600 and flagged as rounded. The
    // tolerance of 0.02 s is exactly 12 ticks, so its flags stay at 1, valid alone.
    const FreezeFrameProvenance rounded = record(0, 4, sampleAt(1.0001, 1, true));
    EXPECT_EQ(rounded.requestedSourceTime.flags, SFR::kTimeValid | SFR::kTimeRounded);
    EXPECT_EQ(rounded.usedTolerance, (ProvenanceTime{12, 600, 0, 1, 0.02}));

    EXPECT_FALSE(record(0, 4, sampleAt(1, 1, false), identity(7), identity(8)).sourceFileUnchanged) << "replaced";
    // With no identity from before the read, the file cannot be called unchanged even though the
    // later one is known. The identity written out is the earlier one, hence the null.
    const FreezeFrameProvenance unstatable = record(0, 4, sampleAt(1, 1, false), std::nullopt);
    EXPECT_FALSE(unstatable.sourceFileUnchanged);
    EXPECT_TRUE(unstatable.toJSON()["source_file_identity"]->isNull());
    EXPECT_FALSE(record(0, 4, sampleAt(1, 1, false), identity(7), std::nullopt).sourceFileUnchanged);
}

TEST(FreezeProvenance, NumbersThatJSONCannotHoldBecomeNull) {
    NativeSourceFrameSample invalid = sampleAt(1, 1, false);
    invalid.requestedTime = SampleTime::fromSeconds(kNaN);
    // A NaN start and an infinite length leave the end without a finite value as well, so all
    // three window numbers are written as null while the bounds text stays.
    const FreezeFrameProvenance r = record(kNaN, std::numeric_limits<double>::infinity(), invalid);
    const JSONValue j = r.toJSON();
    std::string text;
    ASSERT_NO_THROW(text = j.encodedData());
    EXPECT_EQ(j["used_source_window"]->encodedData(),
              R"({"bounds":"half_open","duration":null,"end":null,"start":null})");
    EXPECT_TRUE(j["drift_source_seconds"]->isNull());
    EXPECT_EQ(j["requested_source_time"]->encodedData(),
              R"({"epoch":"0","flags":0,"seconds":null,"timescale":0,"value":"0"})");
    EXPECT_FALSE(r.requestedInUsedWindow);
    // The nulls must read back to a record equal to the first. A NaN left in a plainly compared
    // field would fail here, since NaN does not equal itself.
    EXPECT_EQ(FreezeFrameProvenance::fromJSON(JSONValue::decode(text)), r);
}

TEST(FreezeProvenance, ReadingIsStrictAndNamesTheKey) {
    const JSONValue good = record(0, 4, sampleAt(1, 1, false)).toJSON();
    struct Case {
        std::vector<std::string> path;
        std::optional<JSONValue> value;
        const char* message;
    };
    // Most rows break a type or a range: the file's inode, device and bytes are decimal strings,
    // so the number 7 is refused as an inode, as are "-1" for the device and "0" for the bytes.
    // The rows with no value drop the key, and the last two add one the layout does not have.
    const Case cases[] = {
        {{"version"}, JSONValue(2), "version:"},
        {{"scope"}, JSONValue("timeline"), "scope:"},
        {{"drift_source_seconds"}, std::nullopt, "drift_source_seconds: missing"},
        {{"source_clip_uuid"}, JSONValue("not-a-uuid"), "source_clip_uuid:"},
        {{"source_file"}, JSONValue("m/a.mov"), "source_file:"},
        {{"source_file_unchanged"}, JSONValue("yes"), "source_file_unchanged:"},
        {{"source_file_identity", "inode"}, JSONValue(7), "source_file_identity.inode:"},
        {{"source_file_identity", "device"}, JSONValue("-1"), "source_file_identity.device:"},
        {{"source_file_identity", "bytes"}, JSONValue("0"), "source_file_identity.bytes:"},
        {{"used_source_window", "bounds"}, JSONValue("closed"), "used_source_window.bounds:"},
        {{"used_source_window", "start"}, JSONValue("0"), "used_source_window.start:"},
        {{"actual_source_time", "timescale"}, JSONValue(-1), "actual_source_time.timescale:"},
        {{"actual_source_time", "value"}, JSONValue("1.5"), "actual_source_time.value:"},
        {{"image", "file_identity", "path"}, std::nullopt, "image.file_identity.path: missing"},
        {{"image", "extra"}, JSONValue(1), "image.extra: unknown key"},
        {{"production"}, JSONValue(1), "production: unknown key"},
    };
    for (const Case& c : cases) {
        try {
            FreezeFrameProvenance::fromJSON(edited(good, c.path, c.value));
            ADD_FAILURE() << "accepted " << c.message;
        } catch (const FreezeProvenanceError& e) {
            // `rfind` from position 0 is a prefix test: the message has to begin with the full key
            // path, while the wording after it may change.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
    EXPECT_THROW(FreezeFrameProvenance::fromJSON(JSONValue("record")), FreezeProvenanceError);
    // Null where the layout allows it.
    EXPECT_NO_THROW(FreezeFrameProvenance::fromJSON(edited(good, {"image", "file_identity"}, JSONValue())));
    // An engaged optional holding an empty `JSONValue` writes null, whereas `std::nullopt` removes
    // the key. The drift may be null but, as the cases above require, not missing.
    EXPECT_NO_THROW(FreezeFrameProvenance::fromJSON(edited(good, {"drift_source_seconds"}, JSONValue())));
}
