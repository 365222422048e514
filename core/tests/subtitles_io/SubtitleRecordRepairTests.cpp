// Numbers that are not finite in subtitle records: writing puts the field's default in
// their place, so the strict reader always takes back what was written, and the repair
// functions change the records in place.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <nlohmann/json.hpp>

#include "SubtitleTestSupport.h"
#include "core/subtitles/BurnInStyle.h"
#include "core/subtitles/SubtitleDecodingError.h"
#include "core/subtitles/SubtitleDocumentModel.h"
#include "core/subtitles/SubtitleLayout.h"
#include "core/subtitles/SubtitleWordHighlight.h"

using namespace tavlen;
using subtitle_test::cue;
using Json = nlohmann::ordered_json;

namespace {
// NaN equals nothing, itself included, so the equality checks below can pass only once the value
// is gone.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
}  // namespace

// Damages one number per case, then takes the document both ways, through JSON text and through
// repairNonFinite, which must end at the same defaults.
TEST(SubtitleRecordRepair, WrittenDocumentsReadBackWhateverNumberWasDamaged) {
    struct Case {
        const char* what;
        std::function<void(SubtitleDocumentModel&)> damage;
        std::function<double(const SubtitleDocumentModel&)> field;
        double expected;
    };
    // The default belongs to the field, not to the kind of damage: times go to 0, the font size to
    // 48, the scale to 100 and the outline to 2. An end of +inf also becomes 0, though the cue
    // starts at 1; it is not clamped to some large time.
    const std::vector<Case> cases = {
        {"cue start NaN", [](auto& d) { d.cues[0].start = kNaN; }, [](const auto& d) { return d.cues[0].start; }, 0},
        {"cue end +inf", [](auto& d) { d.cues[0].end = kInf; }, [](const auto& d) { return d.cues[0].end; }, 0},
        {"word start -inf", [](auto& d) { (*d.cues[0].words)[0].start = -kInf; },
         [](const auto& d) { return (*d.cues[0].words)[0].start; }, 0},
        {"style font size", [](auto& d) { d.styles[0].fontSize = kNaN; }, [](const auto& d) { return d.styles[0].fontSize; }, 48},
        {"style scale", [](auto& d) { d.styles[0].scaleY = kInf; }, [](const auto& d) { return d.styles[0].scaleY; }, 100},
        {"style outline", [](auto& d) { d.styles[0].outline = kNaN; }, [](const auto& d) { return d.styles[0].outline; }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Start 1 and end 2 differ from the default 0, so an untouched value can't pass for a
        // repaired one.
        SubtitleDocumentModel d({cue(1, 2, "hello")});
        // Words are optional on a cue and must be set before damage runs, because the word case
        // dereferences them.
        d.cues[0].words = std::vector<SubtitleCueWord>{SubtitleCueWord{0, 5, 0.1, 0.5}};
        c.damage(d);
        // Through text, as a file would carry it.
        const std::string text = d.toJson().dump();
        SubtitleDocumentModel back;
        // nlohmann's dump writes NaN and infinities as null, so a number that toJson left as it
        // was would reach the strict reader as null.
        ASSERT_NO_THROW(back = SubtitleDocumentModel::fromJson(Json::parse(text)));
        EXPECT_EQ(c.field(back), c.expected);

        // True means that something was changed; the second call below finds only finite numbers
        // and returns false.
        EXPECT_TRUE(repairNonFinite(d));
        EXPECT_EQ(c.field(d), c.expected);
        EXPECT_FALSE(repairNonFinite(d));
        EXPECT_EQ(d, back);
    }
}

TEST(SubtitleRecordRepair, StylesLayoutsAndHighlightsRepairToTheirDefaults) {
    // The fallbacks here differ from those of a document style: font size 56 instead of 48,
    // outline 3 instead of 2.
    BurnInStyle b = BurnInStyle::defaultStyle();
    b.fontSize = kNaN;
    b.outlineWidth = kInf;
    b.shadowColor.opacity = kNaN;
    b.lineSpacing = -kInf;
    const BurnInStyle back = BurnInStyle::fromJson(Json::parse(b.toJson().dump()));
    EXPECT_EQ(back.fontSize, 56);
    EXPECT_EQ(back.outlineWidth, 3);
    EXPECT_EQ(back.shadowColor.opacity, 1);
    EXPECT_EQ(back.lineSpacing, 1);
    EXPECT_TRUE(repairNonFinite(b));
    EXPECT_EQ(b, back);

    SubtitleLayout layout;
    layout.fontScale = kNaN;
    EXPECT_EQ(SubtitleLayout::fromJson(Json::parse(layout.toJson().dump())).fontScale, 1);
    EXPECT_TRUE(repairNonFinite(layout));
    EXPECT_EQ(layout.fontScale, 1);

    SubtitleWordHighlight h;
    h.scale = kInf;
    h.color.green = kNaN;
    const SubtitleWordHighlight hb = SubtitleWordHighlight::fromJson(Json::parse(h.toJson().dump()));
    // The fallback differs within a colour too: green goes to 0, while the opacity above goes to
    // 1.
    EXPECT_EQ(hb.scale, SubtitleWordHighlight::defaultScale);
    EXPECT_EQ(hb.color.green, 0);
}

// Line spacing may be missing and then reads as 1; a missing font size is refused.
TEST(SubtitleRecordRepair, BurnInStyleWithoutLineSpacingReadsSingleSpacing) {
    Json j = BurnInStyle::defaultStyle().toJson();
    j.erase("lineSpacing");
    EXPECT_EQ(BurnInStyle::fromJson(j).lineSpacing, 1);
    j = BurnInStyle::defaultStyle().toJson();
    j.erase("fontSize");
    EXPECT_THROW(BurnInStyle::fromJson(j), SubtitleDecodingError);
    j = BurnInStyle::defaultStyle().toJson();
    j["position"] = 11;
    try {
        // The second argument is the path of the object being read; the error adds the failing key
        // to it, giving "/style/position".
        BurnInStyle::fromJson(j, "/style");
        ADD_FAILURE() << "read an unknown position";
    } catch (const SubtitleDecodingError& e) {
        EXPECT_EQ(e.keyPath(), "/style/position");
    }
}
