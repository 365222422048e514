// Source-frame evidence handed back from outside: the strict check of every field, the
// media-time arithmetic it shares with the freeze frame, and the check that the files are
// still the ones that were read.
#include "Tavlen/media/frames/SourceFrameEvidence.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using namespace tavlen;
using namespace tavlen::testing;
namespace SFR = tavlen::SourceFrameReader;
using mcpkit::JSONValue;

namespace {

// Sets the parts directly rather than through fromSeconds, so a case can hold an exact fraction
// such as 1001/24000 on its own scale. The valid flag has to be set by hand, because a default
// SampleTime counts as invalid.
SampleTime time(std::int64_t value, std::int32_t scale, bool rounded = false) {
    SampleTime t;
    t.value = value;
    t.timescale = scale;
    t.valid = true;
    t.rounded = rounded;
    return t;
}

// subtract gives the exact difference as a value on a scale, and driftSeconds the same difference
// in seconds. Both are checked for each pair, so the fraction and the number of seconds cannot
// drift apart unnoticed.
TEST(SourceFrameEvidence, DriftIsComputedOnTheCommonTimeScale) {
    struct Case {
        SampleTime actual, requested;
        std::int64_t value;
        std::int32_t scale;
        double seconds;
    };
    // 3/600 is 450/90000, so 3003/90000 less it leaves 2553/90000. 1/3 and 1/600 meet on 600, as
    // 200 - 1 = 199. An actual time before the requested one gives a negative drift, here 0/1 -
    // 600/600 = -600/600. The last pair shows that a result is not reduced: 7/7 - 1/1 stays on
    // scale 7 with value 0.
    const std::vector<Case> cases = {
        {time(612, 600), time(600, 600), 12, 600, 0.02},
        {time(1001, 24000), time(0, 600), 1001, 24000, 1001.0 / 24000},
        {time(3003, 90000), time(3, 600), 3003 - 450, 90000, (3003 - 450) / 90000.0},
        {time(1, 3), time(1, 600), 199, 600, 199.0 / 600},
        {time(0, 1), time(600, 600), -600, 600, -1},
        {time(7, 7), time(1, 1), 0, 7, 0},
    };
    for (const Case& c : cases) {
        const SampleTime d = SFR::subtract(c.actual, c.requested);
        EXPECT_TRUE(d.valid);
        EXPECT_EQ(d.value, c.value) << c.actual.value << "/" << c.actual.timescale;
        EXPECT_EQ(d.timescale, c.scale) << c.actual.value << "/" << c.actual.timescale;
        // Compared as doubles with no tolerance, so the seconds must come out as the very double
        // the expected division yields.
        EXPECT_EQ(SFR::driftSeconds(c.actual, c.requested), c.seconds);
    }
    // Scales whose common multiple does not fit go onto the finer one, rounded.
    const SampleTime coarse = SFR::subtract(time(1, 2147483647), time(1, 2147483629));
    EXPECT_TRUE(coarse.valid);
    // The finer scale is the larger number, here the largest a 32-bit timescale can hold. The
    // difference still counts as valid although its value had to be rounded.
    EXPECT_EQ(coarse.timescale, 2147483647);
    // A drift from an invalid time is absent, not zero; zero would read as a perfect hit.
    EXPECT_EQ(SFR::driftSeconds(SampleTime{}, time(1, 600)), std::nullopt);
}

// Keeps two real, nonempty files on disk and builds evidence that describes them. The tests start
// from that accepted evidence and alter a part of it, so an outcome can be put down to the
// alteration.
class Evidence : public ::testing::Test {
protected:
    void SetUp() override {
        source_ = writeFile(tmp_ / "movie.mov", "movie bytes");
        png_ = writeFile(tmp_ / "Frame.PNG", "png bytes");
    }
    // Reads the file as it is at the moment of the call. The result is dereferenced unchecked, so
    // the file must exist and be a nonempty regular file, as SetUp arranges for both.
    JSONValue identity(const std::filesystem::path& file) { return *SFR::fileIdentityJSON(file); }
    // A member, so a lambda has to capture this to call it; the lambdas below that capture nothing
    // use SFR::timeJSON with time() instead.
    JSONValue timeJSON(std::int64_t value, std::int32_t scale, bool rounded = false) {
        return SFR::timeJSON(time(value, scale, rounded));
    }
    // Complete, valid evidence of a frame at 1.02 s asked for at 1 s, in the window [0.5, 0.6 + 0.5).
    JSONValue::Object complete() {
        // The fields depend on one another: end is start plus duration (0.5 + 1.0 = 1.5), the
        // drift is 612/600 - 600/600 = 0.02, and the tolerance is 0/1 because no fallback was
        // used. A test that changes one of them must change its partners too, unless the
        // disagreement is what it wants refused.
        return JSONValue::Object{
            {"version", 1.0},
            {"scope", "upright_source"},
            {"source_clip_uuid", "8E1B6B2C-4B7A-4D55-9C53-0D1E2F3A4B5C"},
            {"source_file", source_.string()},
            {"source_file_identity", identity(source_)},
            {"source_file_unchanged", true},
            {"used_source_window",
             JSONValue::object({{"start", 0.5}, {"duration", 1.0}, {"end", 1.5}, {"bounds", "half_open"}})},
            {"requested_source_time", timeJSON(600, 600)},
            {"actual_source_time", timeJSON(612, 600)},
            {"drift_source_seconds", 0.02},
            {"used_tolerance_fallback", false},
            {"used_tolerance", timeJSON(0, 1)},
            {"requested_in_used_window", true},
            {"actual_in_used_window", true},
            {"image", JSONValue::object({{"file", png_.string()}, {"file_identity", identity(png_)}})},
        };
    }
    // The refusal's field and message, or "" for accepted evidence.
    std::pair<std::string, std::string> refusal(const JSONValue::Object& evidence) {
        // Turns the exception into a value, so that a table can compare it. The field passed in is
        // the prefix under which nested faults are reported, for example with ".source_file"
        // appended. An exception of another type is not caught here and fails the test.
        try {
            SFR::validateEvidence(JSONValue(evidence), "production.anchors.source_frame");
            return {"", ""};
        } catch (const PellamFilmError& error) {
            return {error.field, error.message()};
        }
    }
    TempFolder tmp_;
    std::filesystem::path source_, png_;
};

TEST_F(Evidence, CompleteEvidenceBecomesARecord) {
    // The short field name "f" plays no part in accepted evidence; it comes back only in the
    // refusal further down.
    const auto e = SFR::validateEvidence(JSONValue(complete()), "f");
    EXPECT_EQ(e.sourceFile, source_);
    EXPECT_EQ(e.sourceStart, 0.5);
    EXPECT_EQ(e.sourceDuration, 1.0);
    EXPECT_EQ(e.requested, time(600, 600));
    EXPECT_EQ(e.actual, time(612, 600));
    EXPECT_EQ(e.drift, 0.02);
    EXPECT_FALSE(e.usedFallback);
    EXPECT_EQ(e.imageFile, png_);
    // Has to run before the rewrite below: it shows that the same record passes while both files
    // are untouched, so the later refusal comes from the appended bytes.
    EXPECT_NO_THROW(SFR::requireUnchanged(e, "f"));
    // A rewritten source is another file.
    std::ofstream(source_, std::ios::app) << "more";
    // The temporary stream is closed at the end of its statement, so the bytes are on disk by now.
    // The source has grown from 11 to 15 bytes, which sets the two states apart even if the clock
    // gave both the same time.
    try {
        SFR::requireUnchanged(e, "f");
        ADD_FAILURE() << "a changed source passed";
    } catch (const PellamFilmError& error) {
        // The caller's field comes back unchanged, with no suffix saying which of the two files
        // differs; the message covers both.
        EXPECT_EQ(error.field, "f");
        EXPECT_EQ(error.message(), "The source or extracted PNG changed or is no longer a nonempty regular file; "
                                   "extract and prepare a fresh anchor.");
    }
}

// Pins field and message together, since callers see both. Faults in the top-level object are
// reported under the prefix itself, those in a nested part under the prefix plus its path.
TEST_F(Evidence, EachFaultIsRefusedUnderItsFieldWithItsMessage) {
    const std::string F = "production.anchors.source_frame";
    const std::string kWhole = "Use complete upright_source version 1 evidence from an unchanged native source file.";
    const std::string kWindow = "Use the exact positive half-open source window before freezing.";
    const std::string kInside =
        "Both native requested and actual timestamps must lie inside the used source window; its end is excluded.";
    using Change = std::function<void(JSONValue::Object&)>;
    // Builds a change to one member of a nested object: it copies that object, sets the member and
    // stores the copy back under the same key. A member that was not there is added, which is how
    // the image gets its extra key. The returned function captures by value because it runs after
    // this call has ended.
    auto inner = [](const char* key, const char* member, JSONValue value) -> Change {
        return [=](JSONValue::Object& e) {
            auto object = *e.at(key).objectValue();
            object[member] = value;
            e[key] = JSONValue(object);
        };
    };
    struct Case {
        const char* name;
        Change change;
        std::string field, message;
    };
    // The source holds 11 bytes, so "+11" and "011" name the right number and are refused for
    // their spelling alone. The long path is one slash plus 4096 letters, 4097 bytes. Flags of 2
    // mark a time as rounded but not as valid. A first-attempt tolerance has to be 0/1; 0/600 is
    // also zero seconds, yet it is refused.
    const std::vector<Case> cases = {
        {"an extra key", [](auto& e) { e["extra"] = 1.0; }, F, "Unknown fields: extra."},
        {"a missing key", [](auto& e) { e.erase("scope"); }, F, "Complete native source-frame evidence is required."},
        {"not an object", [](auto& e) { e.clear(); }, F, "Complete native source-frame evidence is required."},
        {"version as text", [](auto& e) { e["version"] = "1"; }, F, kWhole},
        {"a clip id that is no UUID", [](auto& e) { e["source_clip_uuid"] = "clip-1"; }, F, kWhole},
        {"a changed source", [](auto& e) { e["source_file_unchanged"] = false; }, F, kWhole},
        {"a dot-dot source path", [&](auto& e) { e["source_file"] = (tmp_.path() / ".." / tmp_.path().filename() / "movie.mov").string(); },
         F + ".source_file", "Use the exact standardized local file path."},
        {"a relative source path", [](auto& e) { e["source_file"] = "movie.mov"; }, F + ".source_file",
         "Use an absolute standardized local file path."},
        {"a path of 4097 bytes", [](auto& e) { e["source_file"] = "/" + std::string(4096, 'a'); }, F + ".source_file",
         "Use an absolute standardized local file path."},
        {"a control character in the path", [](auto& e) { e["source_file"] = "/tmp/a\x01.mov"; }, F + ".source_file",
         "Use an absolute standardized local file path."},
        {"a format character in the path", [](auto& e) { e["source_file"] = "/tmp/a\u200B.mov"; }, F + ".source_file",
         "Use an absolute standardized local file path."},
        {"zero bytes", inner("source_file_identity", "bytes", "0"), F + ".source_file_identity.bytes",
         "Use the complete native nonempty file stat identity."},
        {"bytes with a plus sign", inner("source_file_identity", "bytes", "+11"), F + ".source_file_identity.bytes",
         "Use the complete native nonempty file stat identity."},
        {"bytes with a leading zero", inner("source_file_identity", "bytes", "011"), F + ".source_file_identity.bytes",
         "Use the complete native nonempty file stat identity."},
        {"a device as a number", inner("source_file_identity", "device", 5.0), F + ".source_file_identity.device",
         "Use the complete native nonempty file stat identity."},
        {"an identity of another path", inner("source_file_identity", "path", "/tmp/other.mov"),
         F + ".source_file_identity", "File identity must name its exact standardized path."},
        {"a window start as text", inner("used_source_window", "start", "0.5"), F + ".used_source_window.start",
         "Expected a finite number."},
        {"a window that does not add up",
         [](auto& e) {
             // In doubles 0.1 + 0.2 is 0.30000000000000004, not 0.3, so this window fails although
             // it adds up on paper. The end has to be the exact double sum.
             e["used_source_window"] =
                 JSONValue::object({{"start", 0.1}, {"duration", 0.2}, {"end", 0.3}, {"bounds", "half_open"}});
         },
         F + ".used_source_window", kWindow},
        {"closed bounds", inner("used_source_window", "bounds", "closed"), F + ".used_source_window", kWindow},
        {"a null in the seconds", inner("requested_source_time", "seconds", JSONValue()),
         F + ".requested_source_time.seconds", "Seconds must agree with the original native rational timestamp."},
        {"seconds that disagree", inner("actual_source_time", "seconds", 1.0), F + ".actual_source_time.seconds",
         "Seconds must agree with the original native rational timestamp."},
        {"a negative value", inner("actual_source_time", "value", "-5"), F + ".actual_source_time",
         "Keep a numeric nonnegative native CMTime with exact decimal value/epoch and valid flags."},
        {"an epoch of 1", inner("actual_source_time", "epoch", "1"), F + ".actual_source_time",
         "Keep a numeric nonnegative native CMTime with exact decimal value/epoch and valid flags."},
        {"flags of 2", inner("actual_source_time", "flags", 2.0), F + ".actual_source_time",
         "Keep a numeric nonnegative native CMTime with exact decimal value/epoch and valid flags."},
        {"a requested time on another scale",
         [this](auto& e) {
             // 1000/1000 is the same second as 600/600 and the drift is still 0.02, so the scale
             // is the one thing that differs from accepted evidence.
             e["requested_source_time"] = timeJSON(1000, 1000);
             e["drift_source_seconds"] = 0.02;
         },
         F, kInside},
        {"a time at the window's end",
         [this](auto& e) {
             // 900/600 is 1.5 s, exactly the excluded end. The drift is moved along to 1.5 - 1 =
             // 0.5 so that the window check refuses the evidence and not the drift check.
             e["actual_source_time"] = timeJSON(900, 600);
             e["drift_source_seconds"] = 0.5;
         },
         F, kInside},
        {"a drift that disagrees", [](auto& e) { e["drift_source_seconds"] = 0.021; }, F,
         "Keep the native drift and explicit tolerance-fallback flag."},
        {"a fallback flag as text", [](auto& e) { e["used_tolerance_fallback"] = "no"; }, F,
         "Keep the native drift and explicit tolerance-fallback flag."},
        {"a zero tolerance on the 1/600 grid", [this](auto& e) { e["used_tolerance"] = timeJSON(0, 600); },
         F + ".used_tolerance", "A first-attempt frame reports zero native tolerance."},
        {"an image of another kind", inner("image", "file", (tmp_.path() / "Frame.jpg").string()), F + ".image.file",
         "Use the native extracted PNG."},
        {"an image object with an extra key", inner("image", "size", 3.0), F + ".image", "Unknown fields: size."},
    };
    for (const Case& c : cases) {
        // Built afresh for each case, so one case's fault cannot hide or cause the next one's.
        auto evidence = complete();
        c.change(evidence);
        const auto [field, message] = refusal(evidence);
        EXPECT_EQ(field, c.field) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
}

// The counterpart of the refusals: each change here moves all the fields that depend on one
// another together, and the evidence must still pass.
TEST_F(Evidence, AcceptedVariations) {
    using Change = std::function<void(JSONValue::Object&)>;
    const std::vector<std::pair<const char*, Change>> cases = {
        {"a window of 0.5 + 0.1",
         [](auto& e) {
             // In doubles 0.5 + 0.1 is exactly 0.6, unlike the 0.1 + 0.2 window refused above. The
             // request at 300/600 = 0.5 s lies right on the start, which belongs to the window.
             e["used_source_window"] =
                 JSONValue::object({{"start", 0.5}, {"duration", 0.1}, {"end", 0.6}, {"bounds", "half_open"}});
             e["actual_source_time"] = SFR::timeJSON(time(306, 600));
             // Taken from driftSeconds instead of typed in, so it is the same double the
             // arithmetic gives for 306/600 - 300/600.
             e["drift_source_seconds"] = *SFR::driftSeconds(time(306, 600), time(300, 600));
             e["requested_source_time"] = SFR::timeJSON(time(300, 600));
         }},
        {"a fallback with its tolerance",
         [](auto& e) {
             // The flag and the tolerance change together: 3/600 is a tolerance of 5 ms, which
             // goes with a fallback, while a first attempt has to report zero.
             e["used_tolerance_fallback"] = true;
             e["used_tolerance"] = SFR::timeJSON(time(3, 600, false));
         }},
        {"a rounded request", [](auto& e) {
             // A rounded time is still a valid one, so a request marked this way passes as long as
             // its value and seconds agree.
             e["requested_source_time"] = SFR::timeJSON(time(600, 600, true));
         }},
    };
    for (const auto& [name, change] : cases) {
        auto evidence = complete();
        change(evidence);
        EXPECT_EQ(refusal(evidence), (std::pair<std::string, std::string>{"", ""})) << name;
    }
}

// permissionImageFile reads image.file and leaves the rest unchecked: an object with nothing but
// that path is enough, where validateEvidence would refuse it. A missing image, or a file that is
// not text, gives no path instead of an exception.
TEST_F(Evidence, TheLenientViewFindsOnlyThePNG) {
    EXPECT_EQ(SFR::permissionImageFile(JSONValue(complete())), png_.string());
    EXPECT_EQ(SFR::permissionImageFile(JSONValue::object({{"image", JSONValue::object({{"file", "/x.png"}})}})), "/x.png");
    auto without = complete();
    without.erase("image");
    EXPECT_EQ(SFR::permissionImageFile(JSONValue(without)), std::nullopt);
    EXPECT_EQ(SFR::permissionImageFile(JSONValue::object({{"image", JSONValue::object({{"file", 3.0}})}})), std::nullopt);
}

}  // namespace
