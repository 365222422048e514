/*
 * Checks how upscale tiers are read from catalogue JSON and how they are then used to size,
 * refuse, choose and name an upscale. Small JSON texts pass through the catalogue helpers into
 * UpscaleTier::fromModel and UpscaleTier::tiers, while the refusal and default-tier tests build
 * their tiers directly and need no catalogue. Malformed input is expected to drop a single value
 * or a whole tier without an error. The tests are independent of each other except for the
 * localized lookup, which one test installs and must clear again before it ends.
 */
#include "Tavlen/cloud/catalog/PellamCatalog.h"
#include "Tavlen/cloud/upscale/UpscaleTier.h"
#include "model/project/Localized.h"

#include "Tavlen/tests/cloud/catalog/CatalogTestSupport.h"

#include <gtest/gtest.h>

using namespace tavlen;
using tavlen::catalogtest::catalog;
using tavlen::catalogtest::model;

namespace {

using T = UpscaleTarget;

// A catalogue model whose members are the given JSON texts.
std::string modelText(const std::string& id, const std::string& kind, const std::string& params,
                      const std::string& price = "{}", const std::string& limits = "{}") {
    // The params, price and limits go in as raw JSON and the id and kind go between quotes without
    // escaping, so callers must pass text that is already valid there.
    return R"({"id":")" + id + R"(","kind":")" + kind + R"(","title":"Title of )" + id + R"(","price":)" + price +
           R"(,"params":)" + params + R"(,"limits":)" + limits + "}";
}

// Builds a tier without the catalogue. Limits left out stay nullopt, meaning no limit, and the
// price map and upload limit keep their defaults.
UpscaleTier tier(std::string id, std::vector<T> targets, std::optional<double> seconds = std::nullopt,
                 std::optional<double> fps = std::nullopt) {
    UpscaleTier t;
    t.id = std::move(id);
    t.title = t.id;
    t.targets = std::move(targets);
    t.maxSourceSeconds = seconds;
    t.maxSourceFPS = fps;
    return t;
}

}  // namespace

TEST(UpscaleTarget, KeysLabelsAndRawValues) {
    struct Case {
        T target;
        int raw;
        const char* key;
        const char* label;
    } cases[] = {{T::p1080, 1080, "1080p", "1080p"}, {T::p1440, 1440, "2K", "1440p"}, {T::p2160, 2160, "4K", "4K"}};
    // The catalogue key and the label are separate texts: 1440 is "2K" in the catalogue but
    // "1440p" on screen. Each key and raw value must also lead back to its target.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(rawValue(c.target), c.raw);
        EXPECT_EQ(upscaleTargetFromRaw(c.raw), c.target);
        EXPECT_EQ(catalogKey(c.target), c.key);
        EXPECT_EQ(upscaleTargetFromCatalogKey(c.key), c.target);
        EXPECT_EQ(label(c.target), c.label);
    }
    // Keys match exactly, so another letter case, a leading space, or the label "1440p" in place
    // of the key "2K" finds nothing.
    for (const char* other : {"4k", "1440p", "2160p", "8K", "", " 4K"})
        EXPECT_FALSE(upscaleTargetFromCatalogKey(other)) << other;
    for (int other : {0, 720, 1081, 4320}) EXPECT_FALSE(upscaleTargetFromRaw(other)) << other;
    // The order follows the pixel height. Ascending target lists and maps keyed by target rely on
    // it.
    EXPECT_LT(T::p1080, T::p1440);
    EXPECT_LT(T::p1440, T::p2160);
}

TEST(UpscaleTarget, OutputSizesAreEvenAndReachTheShortSide) {
    struct Case {
        MediaSize source;
        T target;
        MediaSize output;
    } cases[] = {
        {{1920, 1080}, T::p2160, {3840, 2160}},
        {{1080, 1920}, T::p1440, {1440, 2560}},
        {{1280, 720}, T::p1080, {1920, 1080}},
        {{1440, 1080}, T::p2160, {2880, 2160}},
        {{853, 480}, T::p1080, {1920, 1080}},   // 1919.25 rounds to the even 1920
        {{0, 0}, T::p1080, {2, 2}},             // no picture size: at least 2 a side
        {{0.5, 0.25}, T::p1440, {720, 360}},    // the short side counts as at least 1
    };
    // Both sides are multiplied by the target over the short side, then made even. For 853×480 at
    // 1080 the factor is 2.25. For 0.5×0.25 the short side counts as 1, so the factor is 1440 and
    // the result is 720×360, which stays below the target.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.source.width) + "x" + std::to_string(c.source.height));
        EXPECT_EQ(outputSize(c.target, c.source), c.output);
    }
}

TEST(UpscaleTier, ReadFromACatalogueModel) {
    // Good and bad values are mixed on purpose: one bad entry must cost only itself and not the
    // whole tier.
    const PellamModel m = model(modelText(
        "topaz-starlight", "upscale", R"({"target":["4K", 7, "1080p", "8K"]})",
        R"({"credits_by_target":{"2K":3.5,"1080p":"2","8K":1,"4K":2}})",
        R"({"max_source_seconds":30.5,"max_source_fps":"60","max_upload_bytes":524288000.0})"));
    const auto t = UpscaleTier::fromModel(m);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->id, "topaz-starlight");
    EXPECT_EQ(t->title, "Title of topaz-starlight");
    EXPECT_EQ(t->targets, (std::vector<T>{T::p1080, T::p2160})) << "ascending, unknown choices skipped";
    EXPECT_EQ(t->creditsPerSecond, (std::map<T, double>{{T::p1440, 3.5}, {T::p2160, 2}}))
        << "a price for a target the model does not offer still reads; a string price does not";
    EXPECT_EQ(t->maxSourceSeconds, 30.5);
    EXPECT_FALSE(t->maxSourceFPS) << "a limit given as a string is absent";
    // Written as 524288000.0 in the JSON, so a whole number in decimal form is still read as a
    // byte count.
    EXPECT_EQ(t->maxUploadBytes, 524288000);

    // Each text is wrong in one way that leaves no usable tier. The kind is compared exactly, with
    // letter case and spaces included.
    struct Case {
        const char* name;
        std::string text;
    } none[] = {
        {"no known target", modelText("a", "upscale", R"({"target":["8K","720p"]})")},
        {"no target choices", modelText("b", "upscale", R"({"resolution":["4K"]})")},
        {"targets that are no array", modelText("c", "upscale", R"({"target":"4K"})")},
        {"another kind", modelText("d", "image", R"({"target":["4K"]})")},
        {"the kind in capitals", modelText("e", "Upscale", R"({"target":["4K"]})")},
        {"the kind with a space", modelText("f", "upscale ", R"({"target":["4K"]})")},
    };
    for (const Case& c : none) EXPECT_FALSE(UpscaleTier::fromModel(model(c.text))) << c.name;

    const auto bare = UpscaleTier::fromModel(model(modelText("g", "upscale", R"({"target":["2K"]})", R"({"credits_by_target":5})")));
    ASSERT_TRUE(bare);
    // The price here is a plain number where a map by target is expected. That leaves the prices
    // empty but keeps the tier, since only the targets and the kind decide whether there is one.
    EXPECT_TRUE(bare->creditsPerSecond.empty());
    EXPECT_FALSE(bare->maxSourceSeconds);
    EXPECT_FALSE(bare->maxUploadBytes);
}

TEST(UpscaleTier, TiersOfACatalogueKeepItsOrder) {
    const PellamCatalog c = catalog(R"({"models":[)" + modelText("b", "upscale", R"({"target":["1080p"]})") + "," +
                                    modelText("x", "image", R"({"target":["4K"]})") + "," +
                                    modelText("broken", "upscale", R"({"target":["8K"]})") + "," +
                                    modelText("a", "upscale", R"({"target":["4K","2K"]})") + "]}");
    const auto tiers = UpscaleTier::tiers(c);
    // Two of the four models drop out: "x" is of another kind and "broken" has no known target.
    // "b" stays before "a", so the tiers are not sorted by id, although the targets inside each
    // one are sorted.
    ASSERT_EQ(tiers.size(), 2u);
    EXPECT_EQ(tiers[0].id, "b");
    EXPECT_EQ(tiers[1].id, "a");
    EXPECT_EQ(tiers[1].targets, (std::vector<T>{T::p1440, T::p2160}));

    const PellamCatalog unusable =
        catalog(R"({"models":[)" + modelText("broken", "upscale", R"({"target":[]})") + "]}");
    EXPECT_TRUE(UpscaleTier::tiers(unusable).empty());
}

TEST(UpscaleTier, RefusalsInTheirOrder) {
    // Limited to 10 s and 60 fps, without 1440p, so a 1440p request of 99 s at 120 fps breaks all
    // three limits and shows which is reported first.
    const UpscaleTier limited = tier("t", {T::p1080, T::p2160}, 10, 60);
    using R = UpscaleRefusal;
    struct Case {
        const char* name;
        UpscaleTier tier;
        T target;
        double seconds, fps;
        std::optional<R> refusal;
    } cases[] = {
        {"within every limit", limited, T::p2160, 9, 30, std::nullopt},
        {"60.005 fps is taken", limited, T::p1080, 5, 60.005, std::nullopt},
        {"60.02 fps is too fast", limited, T::p1080, 5, 60.02, R{R::FrameRateTooHigh{60}}},
        {"10.0005 s is taken", limited, T::p1080, 10.0005, 30, std::nullopt},
        {"10.002 s is too long", limited, T::p1080, 10.002, 30, R{R::TooLong{10}}},
        {"the target first, whatever else", limited, T::p1440, 99, 120, R{R::TargetNotOffered{{T::p1080, T::p2160}}}},
        {"the frame rate before the length", limited, T::p1080, 99, 120, R{R::FrameRateTooHigh{60}}},
        {"an unknown frame rate is never too fast", limited, T::p1080, 5, 0, std::nullopt},
        {"no limits", tier("u", {T::p1440}), T::p1440, 3600, 240, std::nullopt},
    };
    // Both limits have a small tolerance for measured values: 60.005 fps and 10.0005 s pass, 60.02
    // fps and 10.002 s do not. A frame rate of 0 means unknown and is not refused.
    for (const Case& c : cases) EXPECT_EQ(c.tier.refusal(c.target, c.seconds, c.fps), c.refusal) << c.name;
}

TEST(UpscaleTier, RefusalTexts) {
    using R = UpscaleRefusal;
    // Each refusal has a long message and a short label. Limits are cut to whole numbers, not
    // rounded, so 30.9 reads as 30 and 59.94 as 59. A limit of 1e300 stops at the largest 64-bit
    // integer, because converting a double that is out of range is undefined in C++.
    struct Case {
        R refusal;
        const char* message;
        const char* label;
    } cases[] = {
        {R{R::TooLong{30.9}},
         "Pellam upscales at most 30 s at a time (handles included); split the clip and upscale the parts.",
         "At most 30 s at a time: split the clip first"},
        {R{R::FrameRateTooHigh{59.94}}, "Pellam upscales video up to 59 fps; this source is faster.",
         "Up to 59 fps only"},
        {R{R::TargetNotOffered{{T::p1080, T::p2160}}}, "This model offers only 1080p, 2160p.",
         "Not offered at this resolution"},
        {R{R::TargetNotOffered{{T::p1440}}}, "This model offers only 1440p.", "Not offered at this resolution"},
        {R{R::TooLong{1e300}},
         "Pellam upscales at most 9223372036854775807 s at a time (handles included); split the clip and upscale the "
         "parts.",
         "At most 9223372036854775807 s at a time: split the clip first"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.refusal.message(), c.message);
        EXPECT_EQ(c.refusal.label(), c.label);
    }
}

TEST(UpscaleTier, TheDefaultTierForATarget) {
    const UpscaleTier pro = tier("bytedance-upscaler-pro", {T::p1080, T::p2160});
    const UpscaleTier starlight = tier("topaz-starlight", {T::p1080});
    const UpscaleTier wide = tier("flux-precise", {T::p1440});
    // A tier offering the target wins over one that does not, which is how 1440p goes to the third
    // tier. When none offers it, a tier still comes back and its refusal can then be shown. For
    // 1080p the second tier wins although the first offers it too, so list order alone does not
    // decide.
    struct Case {
        std::vector<UpscaleTier> tiers;
        T target;
        std::optional<std::string> id;
    } cases[] = {
        {{pro, starlight}, T::p2160, "bytedance-upscaler-pro"},
        {{pro, starlight}, T::p1440, "bytedance-upscaler-pro"},
        {{pro, starlight}, T::p1080, "topaz-starlight"},
        {{pro, starlight, wide}, T::p1440, "flux-precise"},
        {{}, T::p1080, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto chosen = UpscaleTier::preferred(c.tiers, c.target);
        // Only the ids are compared, and an empty tier list must give no choice at all.
        EXPECT_EQ(chosen ? std::optional<std::string>(chosen->id) : std::nullopt, c.id) << rawValue(c.target);
    }
}

TEST(UpscaleTier, DisplayTitlesOfStoredIDs) {
    struct Case {
        const char* id;
        const char* title;
    } cases[] = {
        {"topaz-starlight", "Topaz Starlight"},
        {"bytedance-upscaler-pro", "ByteDance Upscaler Pro"},
        {"topaz-precision", "Topaz precision · Proteus"},
        {"topaz-generative", "Topaz generative · Starlight Precise 2.6"},
        {"flux-precise", "FLUX video upscale · precise"},
        {"flux-creative", "FLUX video upscale · creative"},
        {"bytedance-standard", "ByteDance upscaler · standard"},
        {"bytedance-pro", "ByteDance upscaler · pro"},
        {"Topaz-Starlight", "Topaz-Starlight"},
        {"some-new-tier", "some-new-tier"},
        {"", ""},
    };
    // An id that isn't known exactly, including one in other letter case or an empty one, comes
    // back unchanged, so a stored id from an unknown tier still has something to show.
    for (const Case& c : cases) EXPECT_EQ(UpscaleTier::displayTitle(c.id), c.title);
}

TEST(UpscaleTier, RefusalLabelsAreLookedUpBeforeTheNumberGoesIn) {
    // The lookup matches the English text with its placeholder still in it. If the number went in
    // first, "Up to 120 fps only" would match neither entry and the label would stay English.
    setLocalizedLookup([](std::string_view english) -> std::string {
        if (english == "Up to %d fps only") return "Solo hasta %d fps";
        if (english == "At most %@ s at a time: split the clip first") return "Como máximo %@ s cada vez";
        return std::string(english);
    });
    using R = UpscaleRefusal;
    EXPECT_EQ(R{R::FrameRateTooHigh{120.5}}.label(), "Solo hasta 120 fps");
    EXPECT_EQ(R{R::TooLong{60}}.label(), "Como máximo 60 s cada vez");
    EXPECT_EQ(R{R::TooLong{60}}.message(),
              "Pellam upscales at most 60 s at a time (handles included); split the clip and upscale the parts.")
        << "texts for the AI stay English";
    // The lookup outlives this test, so it is cleared for the tests that expect English. The
    // checks above are EXPECT and not ASSERT, so a failed one does not skip this line.
    setLocalizedLookup({});
}
