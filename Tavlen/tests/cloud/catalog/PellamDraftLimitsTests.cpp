/*
 * Checks how a model's catalogue entry limits a draft and how generation requests are reduced to a
 * comparable key. Resolution names are first turned into line counts; the draft choice ranks a
 * model's resolutions by those counts, and the excess check sets a request's resolution and
 * duration against that choice and the model's default duration. The action key is separate: it
 * takes a whole job request and drops the parts that may differ between requests counted as equal.
 * Models are decoded from inline JSON, so each case shows the catalogue text its result comes
 * from.
 */
#include "Tavlen/cloud/catalog/PellamDraftLimits.h"
#include "Tavlen/cloud/catalog/PellamModel.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/tests/cloud/catalog/CatalogTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavlen {
namespace {

using catalogtest::model;

TEST(PellamDraftLimits, ResolutionSize) {
    // Letter case does not matter, and a bare number is taken as it stands. The k names map to
    // fixed sizes instead of being multiplied out: 4K is 2160, 2k is 1440 and 1K is 1024.
    const std::vector<std::pair<const char*, double>> cases{
        {"720p", 720}, {"720P", 720}, {"720px", 720}, {"4K", 2160}, {"2k", 1440}, {"1K", 1024}, {"1080", 1080},
        {"ppx1080", 1080}};
    for (const auto& [text, size] : cases) EXPECT_EQ(resolutionSize(text), size) << text;
    // Infinity marks a name that cannot be read. It compares above every finite size, which is why
    // such names sort last when a draft is chosen.
    for (const char* text : {"", " 720p", "720p!", "hd", "p", "px"}) EXPECT_TRUE(std::isinf(resolutionSize(text))) << text;
}

TEST(PellamDraftLimits, DraftResolutionByKindAndMode) {
    struct Case {
        const char* name;
        const char* model;
        const char* mode;
        // nullopt means the model sets no draft resolution at all.
        std::optional<std::string> draft;
    };
    // For video, 480p, 1080p and 720p leave 1080 and 720 at or above the 720 floor, and the
    // smaller wins. With 480p and 540p nothing reaches the floor, so the largest is taken. Images
    // have no floor: of 1440 and 1024 the smaller is chosen. In the last case hd and sd both count
    // as infinite, so they pass the floor that 480p misses, and the tie goes to the one listed
    // first.
    const Case cases[] = {
        {"video: the smallest of at least 720 lines",
         R"({"id":"v","kind":"text_to_video","inputs":{"modes":{"frames":{"resolution":["480p","1080p","720p"]}}}})",
         "frames", "720p"},
        {"video below 720: the largest",
         R"({"id":"v","kind":"text_to_video","inputs":{"modes":{"frames":{"resolution":["480p","540p"]}}}})", "frames",
         "540p"},
        {"image: the smallest", R"({"id":"i","kind":"image","inputs":{"modes":{"frames":{"resolution":["2k","1k"]}}}})",
         "frames", "1k"},
        {"the mode's list before the params' choices",
         R"({"id":"v","kind":"text_to_video","params":{"resolution":["1080p"]},
             "inputs":{"modes":{"multimodal":{"resolution":["720p"]}}}})",
         "multimodal", "720p"},
        {"a mode without its own list: the params' choices",
         R"({"id":"v","kind":"text_to_video","params":{"resolution":["1080p","4k"]}})", "frames", "1080p"},
        {"no choices: the default resolution", R"({"id":"i","kind":"image","defaults":{"resolution":"1k"}})", "text",
         "1k"},
        {"a default that is no text", R"({"id":"i","kind":"image","defaults":{"resolution":720}})", "text",
         std::nullopt},
        {"nothing", R"({"id":"i","kind":"image"})", "text", std::nullopt},
        {"unreadable names sort last, in their order",
         R"({"id":"v","kind":"image_to_video","params":{"resolution":["hd","sd","480p"]}})", "frames", "hd"},
    };
    for (const Case& c : cases) EXPECT_EQ(draftResolution(model(c.model), c.mode), c.draft) << c.name;
}

TEST(PellamDraftLimits, ExcessReasons) {
    // The two modes give different drafts. Frames offers just 1080p, while multimodal drops 480p
    // for being under 720 and ends at 4k, so the same 1080p request is at the limit in one mode
    // and below it in the other.
    const PellamModel hd =
        model(R"({"id":"v","kind":"text_to_video","inputs":{"modes":{"frames":{"resolution":["1080p"]},
                   "multimodal":{"resolution":["480p","4k"]}}},"defaults":{"duration":5}})");
    struct Case {
        const char* name;
        const char* params;
        std::vector<std::string> reasons;
    };
    const Case cases[] = {
        {"both, resolution first", R"({"resolution":"4k","duration":10})",
         {"Resolution 4k exceeds this model's draft setting 1080p.", "Duration 10.0s exceeds the default 5.0s."}},
        {"the draft in other capitals, a duration as text", R"({"resolution":"1080P","duration":"10"})", {}},
        {"a fraction", R"({"duration":7.5})", {"Duration 7.5s exceeds the default 5.0s."}},
        {"the default itself", R"({"duration":5})", {}},
        {"the params' mode picks the draft", R"({"mode":"multimodal","resolution":"1080p"})", {}},
        {"the params' mode, at its draft", R"({"mode":"multimodal","resolution":"4k"})", {}},
        {"no mode reads as frames", R"({"resolution":"2K"})", {"Resolution 2K exceeds this model's draft setting 1080p."}},
    };
    for (const Case& c : cases) {
        const mcpkit::JSONValue params = catalogtest::json(c.params);
        // Whole vectors are compared, so the number of reasons and their order count as well as
        // their wording.
        EXPECT_EQ(draftLimitExcess(*params.objectValue(), hd), c.reasons) << c.name;
    }
    // This model has neither resolutions nor a default duration, so there is nothing to exceed and
    // even 4k passes.
    EXPECT_TRUE(draftLimitExcess({{"resolution", "4k"}, {"duration", 10}}, model(R"({"id":"m","kind":"music"})")).empty());
}

TEST(PellamDraftLimits, ActionKeyIgnoresWhatVariesBetweenEqualRequests) {
    const auto request = [](std::string prompt, mcpkit::JSONValue::Object params) {
        PellamJobRequest made;
        made.kind = "video";
        made.model = "m1";
        made.prompt = std::move(prompt);
        made.params = std::move(params);
        return made;
    };
    // The look of both requests equals the prompt of the first, so the key has to leave out the
    // prompt by its field and not by its text.
    PellamJobRequest a = request("sea", {{"look", "sea"}, {"seed", 1}});
    PellamJobRequest b = request("sky", {{"seed", 2}, {"look", "sea"}});
    b.inputs["image_url"] = "https://files.example/a.png";
    b.references.push_back(mcpkit::JSONValue::object({{"type", "image"}}));
    b.params["reference_image_count"] = 1;
    b.params["reference_video_count"] = 2;
    b.params["reference_video_seconds"] = 4.5;
    b.params["reference_audio_count"] = 1;
    EXPECT_EQ(generationActionKey(a), generationActionKey(b));
    // The exact text rules out two keys that match merely because both are empty. It also fixes
    // the member order, which must not depend on the order in which params were written.
    EXPECT_EQ(generationActionKey(a), R"({"kind":"video","model":"m1","params":{"look":"sea"}})");

    // Each copy changes one field of the first request, so a key that lost the look, the model or
    // the kind would fail here.
    PellamJobRequest otherLook = a;
    otherLook.params["look"] = "sky";
    PellamJobRequest otherModel = a;
    otherModel.model = "m2";
    PellamJobRequest otherKind = a;
    otherKind.kind = "image";
    for (const PellamJobRequest* other : {&otherLook, &otherModel, &otherKind})
        EXPECT_NE(generationActionKey(a), generationActionKey(*other));
}

}  // namespace
}  // namespace tavlen
