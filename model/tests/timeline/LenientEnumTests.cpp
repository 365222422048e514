// The twelve saved enumerations that read leniently: every stored string gives its case, any
// other string the enumeration's own fallback case (which the next save writes), and a value
// that is not a string fails. Checked on each enumeration alone and through a record that holds it.
#include "model/timeline/CanvasRatio.h"
#include "model/timeline/ClipMarker.h"
#include "model/timeline/ClipPresetAnimation.h"
#include "model/timeline/ClipTransition.h"
#include "model/timeline/EditClip.h"
#include "model/timeline/FilterClip.h"
#include "model/timeline/JsonRead.h"
#include "model/timeline/KeyframeEasing.h"
#include "model/timeline/MarkerColor.h"
#include "model/timeline/NumberRoll.h"
#include "model/timeline/ShapeAnimation.h"
#include "model/timeline/ShapeAnnotation.h"
#include "model/timeline/ShapeKind.h"
#include "model/timeline/TextAnimation.h"
#include "model/timeline/TextStyle.h"
#include "model/timeline/TimelineState.h"

#include "core/coding/LenientCodableEnumJson.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace tavlen;
using json::Json;

// One enumeration with its type erased, so that a single loop can check all of them. The two
// functions take different decoding routes, and both must agree with the stored strings.
struct EnumRow {
    const char* name;
    std::vector<std::string> stored;  // every case's stored string, in case order
    std::string fallback;             // the fallback case's stored string
    std::function<std::string(const Json&)> read;   // the stored string of what `v` reads as
    std::function<std::string(const Json&)> again;  // read and written back
};

// E appears only in the return value's lambdas, so it has to be named at the call, as in
// row<MarkerColor>. The stored strings and the fallback are given by hand rather than taken from
// the enumeration, which lets a renamed case show up as a failure.
template <class E>
EnumRow row(const char* name, std::vector<std::string> stored, std::string fallback) {
    // The first lambda reads through json::lenientEnum and asks the case for its raw value. The
    // second decodes and encodes through the coding helpers, so it also shows what a save would
    // write.
    return {name, std::move(stored), std::move(fallback),
            [](const Json& v) { return std::string(rawValue(json::lenientEnum<E>(v))); },
            [](const Json& v) { return coding::lenientEncode(coding::lenientDecode<E>(v)).template get<std::string>(); }};
}

// The cases and fallbacks as the saved documents hold them.
std::vector<EnumRow> rows() {
    // These strings are the saved format: changing one here to make a test pass would mean that
    // existing documents read as the fallback. The fallback is not always the first case:
    // ShapeKind, TextBlockAlignment and FilterPreset fall back to their second.
    return {
        row<CanvasRatio>("CanvasRatio", {"auto", "wide16x9", "tall9x16", "standard4x3", "tall3x4", "square"}, "auto"),
        row<ClipPresetKind>("ClipPresetKind", {"none", "fade", "rise", "pop", "zoom", "wipe"}, "none"),
        row<MarkerColor>("MarkerColor", {"red", "orange", "yellow", "green", "blue", "purple"}, "red"),
        row<KeyframeEasing>("KeyframeEasing",
                            {"linear", "easeIn", "easeOut", "easeInOut", "snap", "overshoot", "spring"}, "linear"),
        row<ClipTransition>("ClipTransition",
                            {"none", "crossFade", "blackFade", "whiteFade", "pushLeft", "pushRight", "pushUp",
                             "pushDown", "wipeLeft", "wipeRight", "wipeUp", "wipeDown"},
                            "none"),
        row<ShapeAnimationKind>("ShapeAnimationKind", {"none", "fade", "pop", "wipe", "draw"}, "none"),
        row<ShapeKind>("ShapeKind", {"line", "rectangle", "square", "circle", "arc", "blur", "mosaic"}, "rectangle"),
        row<NumberRollStyle>("NumberRollStyle", {"count", "odometer"}, "count"),
        row<TextBlockAlignment>("TextBlockAlignment", {"leading", "center", "trailing"}, "center"),
        row<TextAnimationKind>("TextAnimationKind",
                               {"none", "fade", "rise", "pop", "typewriter", "cascade", "blur", "focus", "wipe",
                                "strokeDraw"},
                               "none"),
        row<TextEmphasisKind>("TextEmphasisKind", {"none", "breathe"}, "none"),
        row<FilterPreset>("FilterPreset",
                          {"tealOrange", "coldIron", "warmSun", "flatGrey", "nightGold", "fadedFilm", "coldWhite",
                           "mistBlue", "inkShadow", "neon"},
                          "coldIron"),
    };
}

// Needs a string with at least one character. The cast to unsigned char matters because
// std::toupper is undefined for negative values other than EOF.
std::string capitalised(std::string s) {
    s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

TEST(LenientEnum, StoredStringsReadAsTheirCasesOthersAsTheFallback) {
    const auto all = rows();
    // Stops the test if a row is added or dropped without the count being updated, since a lost
    // row would otherwise go unnoticed.
    ASSERT_EQ(all.size(), 12U);
    for (const auto& r : all) {
        for (const auto& s : r.stored) {
            EXPECT_EQ(r.read(Json(s)), s) << r.name;
            EXPECT_EQ(r.again(Json(s)), s) << r.name;
        }
        // Near misses show that matching is exact, with no case folding and no trimming. For
        // CanvasRatio, "Auto", " square" and "square " must all read as "auto", although "auto"
        // and "square" are stored strings.
        const std::string unknown[] = {"", "hexagon", capitalised(r.stored.front()), " " + r.stored.back(),
                                       r.stored.back() + " ", "UNKNOWN", "\xE2\x9C\x93"};
        for (const auto& s : unknown) {
            EXPECT_EQ(r.read(Json(s)), r.fallback) << r.name << " \"" << s << "\"";
            EXPECT_EQ(r.again(Json(s)), r.fallback) << r.name << " \"" << s << "\"";
        }
    }
}

TEST(LenientEnum, ValuesThatAreNotStringsFail) {
    // Null counts as a wrong type here, not as a missing value, and an array is refused even when
    // it holds a string that some enumerations know.
    const Json notStrings[] = {Json(3), Json(0.5), Json(true), Json(nullptr), Json::object(), Json::array({"fade"})};
    for (const auto& r : rows())
        for (const auto& v : notStrings) {
            EXPECT_THROW(r.read(v), json::DecodingError) << r.name << " " << v.dump();
            EXPECT_THROW(r.again(v), json::DecodingError) << r.name << " " << v.dump();
        }
}

// A record holding one of the enumerations: what it reads `value` under `key` as, written back.
struct HolderRow {
    // Used only in failure messages, to tell which record went wrong.
    const char* name;
    const char* key;
    std::string fallback;
    std::function<Json(const Json&)> readWrite;
    Json base = Json::object();      // the rest of a record the holder reads
};

// R cannot be deduced, so each holder names it. An exception from fromJson passes straight
// through, which the number check below relies on.
template <class R>
std::function<Json(const Json&)> through() {
    return [](const Json& j) { return R::fromJson(j).toJson(); };
}

TEST(LenientEnum, HoldingRecordsTakeTheFallbackAndWriteIt) {
    // Eight of the ten records can be read from an object holding nothing but the tested key.
    // ClipMarker and EditClip get a base object with one more field.
    const HolderRow holders[] = {
        {"ShapeAnnotation", "kind", "rectangle", through<ShapeAnnotation>()},
        {"TextStyle", "alignment", "center", through<TextStyle>()},
        {"FilterClip", "preset", "coldIron", through<FilterClip>()},
        {"ClipPresetAnimation", "entrance", "none", through<ClipPresetAnimation>()},
        {"ShapeAnimation", "exit", "none", through<ShapeAnimation>()},
        {"TextAnimation", "emphasis", "none", through<TextAnimation>()},
        {"NumberRoll", "style", "count", through<NumberRoll>()},
        {"ClipMarker", "color", "red", through<ClipMarker>(), Json{{"sourceTime", 1.0}}},
        {"EditClip", "transitionAfter", "none", through<EditClip>(), Json{{"sourceURL", "file:///tmp/a.mov"}}},
        {"TimelineState", "canvasRatio", "auto", through<TimelineState>()},
    };
    for (const auto& h : holders) {
        // Copies the base for every call, so a value set for one check cannot leak into the next.
        auto with = [&](Json value) {
            Json j = h.base;
            j[h.key] = std::move(value);
            return j;
        };
        // Written keys only: a record may leave a value at its default out.
        const Json back = h.readWrite(with("Fade"));
        // Reads the fallback's own string, to compare with the record that was given "Fade". That
        // spelling is unknown to every enumeration here, although "fade" is a stored string of
        // some.
        const Json same = h.readWrite(with(h.fallback));
        // If the fallback is also the default, both records may leave the key out, and then equal
        // presence is all that can be compared. The value is looked up only once the key is known
        // to be there, because back is const.
        EXPECT_EQ(back.contains(h.key), same.contains(h.key)) << h.name;
        if (back.contains(h.key)) {
            EXPECT_EQ(back[h.key], h.fallback) << h.name;
        }
        // Written out by hand instead of with EXPECT_THROW because the error's key path is
        // examined too. Reaching ADD_FAILURE means that the number was accepted.
        try {
            h.readWrite(with(4));
            ADD_FAILURE() << h.name << " read a number";
        } catch (const json::DecodingError& e) {
            // A substring is enough, so the path may hold more than the key. It must name the
            // field, so that a bad document can be traced to it.
            EXPECT_NE(e.keyPath().find(h.key), std::string::npos) << h.name << ": " << e.what();
        }
    }
}

}  // namespace
