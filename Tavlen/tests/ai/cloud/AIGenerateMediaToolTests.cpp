// generate_media's entry through the router on a fake account: the refusals before and after the
// idempotency claim (each leaves no reservation, no start and a free key), the stored answer of
// a repeated key, the hand-over of film calls to the official path, the model choice's refusals,
// the engine wait, and get_status's cloud part.
#include "Tavlen/tests/ai/cloud/GenerateMediaToolTest.h"

#include "Tavlen/ai/cloud/PellamVideoEngine.h"
#include "Tavlen/cloud/catalog/PellamCatalog.h"

#include <functional>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

// Adds nothing to the shared fixture; a type of its own gives these tests their group name and the
// table's functions a parameter type.
class AIGenerateMediaEntry : public testing::GenerateMediaToolTest {};

TEST_F(AIGenerateMediaEntry, RefusalsStartNothingAndLeaveTheKeyFree) {
    struct Case {
        std::string name;
        std::function<void(AIGenerateMediaEntry&)> arrange;
        JSONValue::Object arguments;
        std::string message;
        std::size_t quotes;  // price requests the refusal may have made
    };
    const std::string noKey = AIGenerateMediaTool::noKeyText;
    const std::string kScopeText =
        "Official film work requires a saved project and a verified Pellam account. Create or save your own "
        "background project first.";
    const std::string kOfficialKindText =
        "Official film preparation supports image, text_to_video or image_to_video only. Music and effects use "
        "ordinary generation without film.";
    // The rows also fix which refusal wins. Without a stored key the missing kind is not
    // mentioned, and prepare_references without a kind gets the official path's text, not "kind is
    // required". Only the row whose price request fails gets as far as asking for a price, so it
    // alone expects 1.
    const Case cases[] = {
        {"no key, even without kind", [](auto& t) { t.account.keyStored = false; }, {}, noKey, 0},
        {"no key with a kind", [](auto& t) { t.account.keyStored = false; }, {{"kind", "image"}}, noKey, 0},
        {"kind missing", {}, {{"prompt", "a cat"}},
         "kind is required: image, image_to_video, text_to_video, music, sound_effect, lipsync.", 0},
        // Film shots take the official path, which binds them to a saved project.
        {"film shots", {}, {{"kind", "text_to_video"}, {"film", JSONValue::object({})}}, kScopeText, 0},
        {"prepare_references true", {}, {{"prepare_references", true}}, kOfficialKindText, 0},
        {"a quote token", {}, {{"kind", "image"}, {"quote_token", "q"}}, kScopeText, 0},
        {"remove_background on video",
         {},
         {{"kind", "text_to_video"}, {"model", "ideogram-remove-background"}},
         AIGenerateMediaTool::operationText,
         0},
        {"operation on music", {}, {{"kind", "music"}, {"operation", "remove_background"}},
         AIGenerateMediaTool::operationText, 0},
        {"a blank idempotency key", {}, {{"kind", "image"}, {"idempotency_key", " \n\t "}},
         std::string(PellamGenerationRequests::badKeyText), 0},
        {"a named model the catalogue lacks", {}, {{"kind", "image"}, {"model", "dall-e"}},
         std::string(AIGenerateMediaTool::noOfferedModelText) + "ideogram-remove-background, nano2, seedream5-flash", 0},
        {"a video only a model outside the preferred list takes",
         [](auto& t) {
             // The model has the right kind but is not picked without being named. The refusal
             // therefore lists it, whereas the empty catalogue in the next row leaves the text
             // without a list.
             t.account.catalogue =
                 *PellamCatalog::decode(JSONValue::decode(R"({"models":[{"id":"odd-video","kind":"text_to_video"}]})"));
         },
         {{"kind", "text_to_video"}},
         std::string(AIGenerateMediaTool::noOfferedModelText) + "odd-video",
         0},
        {"no model of the kind at all",
         [](auto& t) { t.account.catalogue = PellamCatalog{}; },
         {{"kind", "music"}, {"prompt", "a tune"}},
         AIGenerateMediaTool::noOfferedModelText,
         0},
        {"the key cannot be read", [](auto& t) { t.account.keyProblem = "The Pellam key could not be read."; },
         {{"kind", "image"}}, "The Pellam key could not be read.", 0},
        {"the catalogue cannot be had", [](auto& t) { t.account.modelsFailure = "Could not reach Pellam: offline."; },
         {{"kind", "image"}}, "Could not reach Pellam: offline.", 0},
        {"the price cannot be had", [](auto& t) { t.account.quoteFailure = "Could not reach Pellam: timed out."; },
         {{"kind", "image"}, {"prompt", "a kite"}}, "Could not reach Pellam: timed out.", 1},
        {"a prompt the model needs", {}, {{"kind", "image"}, {"model", "nano2"}},
         "prompt is required for this model.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes back what the row before did to the account and empties its recorded quotes; the
        // catalogue is then set again, as some rows replace it.
        account = {};
        account.catalogue = *PellamCatalog::decode(JSONValue::decode(kCatalogue));
        if (c.arrange) c.arrange(*this);
        JSONValue::Object arguments = c.arguments;
        // A row that tests the key itself brings its own; the others get one made from their name,
        // so no two rows share a key.
        if (!arguments.contains("idempotency_key")) arguments["idempotency_key"] = "key-" + c.name;
        EXPECT_EQ(refused(arguments), c.message);
        EXPECT_EQ(account.quoted.size(), c.quotes);
        EXPECT_EQ(requests.size(), 0u) << "the key is free again";
        EXPECT_TRUE(started.empty());
        EXPECT_EQ(spentToday(), 0);
    }
}

TEST_F(AIGenerateMediaEntry, WithoutTheCloudTheToolIsNotAvailable) {
    // All three parts of the cloud are taken away. The fixture's account still exists, only
    // detached, which lets the key count below show that nobody reads it any more.
    tool.setCloud(nullptr, nullptr, nullptr);
    EXPECT_EQ(refused({{"kind", "image"}, {"prompt", "x"}}),
              AIToolRouter::notAvailable(mcpkit::MCPToolName::generateMedia).message());
    // An official film call says that there is no key, and changes nothing.
    EXPECT_EQ(refused({{"kind", "image"}, {"film", JSONValue::object({})}, {"idempotency_key", "k"}}), AIGenerateMediaTool::noKeyText);
    EXPECT_EQ(account.keyReads, 0);
    EXPECT_EQ(requests.size(), 0u);
}

TEST_F(AIGenerateMediaEntry, ArgumentsReadAsTheirReadersSay) {
    // Letter case of a choice does not matter; a null film argument is no film call.
    const JSONValue quoted =
        answered({{"kind", "IMAGE"}, {"quote_only", true}, {"film", nullptr}, {"prompt", "a red kite"}});
    // Quote-only is used throughout this test because the recorded price request shows how the
    // arguments were read, without a start.
    EXPECT_EQ(status(quoted), "quoted");
    ASSERT_EQ(account.quoted.size(), 1u);
    EXPECT_EQ(account.quoted[0].kind, "image");
    EXPECT_EQ(account.quoted[0].model, "nano2");
    EXPECT_EQ(account.quoted[0].prompt, "a red kite");
    // The quote is asked under a key of its own, never the AI's.
    EXPECT_EQ(account.quoted[0].idempotencyKey.size(), 36u);
    // Equal to its own lower-case copy, so the key has no capital letters.
    EXPECT_EQ(account.quoted[0].idempotencyKey, [&] {
        std::string lower = account.quoted[0].idempotencyKey;
        // The cast matters because tolower is undefined for negative values, which a plain char
        // can hold.
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return lower;
    }());

    // The asian image context puts seedream first; the cut-out model makes its own operation.
    answered({{"kind", "image"}, {"quote_only", true}, {"image_context", "Asian"}, {"prompt", "a kite"}});
    EXPECT_EQ(account.quoted.back().model, "seedream5-flash");
    // No prompt is given here: this model takes the call without one, while nano2 refuses it.
    answered({{"kind", "image"}, {"quote_only", true}, {"model", "ideogram-remove-background"}});
    EXPECT_EQ(account.quoted.back().model, "ideogram-remove-background");

    // A wrongly typed value is its reader's refusal.
    for (const JSONValue::Object& arguments :
         {JSONValue::Object{{"kind", 5}}, JSONValue::Object{{"kind", "image"}, {"quote_only", "yes"}},
          JSONValue::Object{{"kind", "image"}, {"approval_scope", "forever"}},
          JSONValue::Object{{"kind", "image"}, {"quality", "ultra"}}}) {
        // The list already holds the quotes made above, so the check is that it does not grow.
        const std::size_t before = account.quoted.size();
        // Only the refusal itself matters; refused() checks that, and the wording is left open.
        refused(arguments);
        EXPECT_EQ(account.quoted.size(), before);
        EXPECT_EQ(requests.size(), 0u);
    }
}

TEST_F(AIGenerateMediaEntry, TheSameKeyTwiceGetsTheStoredAnswer) {
    access.setMode(AIAccessMode::full);
    // The blanks and the line break around the key are trimmed, so it is stored and reported as
    // "once".
    const JSONValue::Object arguments{{"kind", "image"}, {"prompt", "a kite"}, {"idempotency_key", "  once \n"}};
    const JSONValue first = answered(arguments);
    ASSERT_EQ(status(first), "started");
    EXPECT_EQ(*first.stringMember("idempotency_key"), "once");
    // Only the confirm token may differ for the same identity.
    JSONValue::Object again = arguments;
    // The token has to stay out of the comparison: after a question the same call comes back under
    // the same key with the token added, and it must still count as the same request.
    again["confirm_token"] = "abc";
    const JSONValue second = answered(again);
    EXPECT_EQ(second, first);
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(account.quoted.size(), 1u) << "nothing is priced again";
    // The price of one start, so the repeat reserved nothing.
    EXPECT_EQ(spentToday(), 4.26);
    // The same key for another request is refused.
    JSONValue::Object other = arguments;
    other["prompt"] = "a boat";
    // Handing out the stored kite for a boat would be wrong, and starting a second run would break
    // the promise of one run per key, so the call is refused.
    EXPECT_EQ(refused(other), std::string(PellamGenerationRequests::otherInputsText));
    EXPECT_EQ(started.size(), 1u);
}

TEST_F(AIGenerateMediaEntry, ANamedModelThatRejectsTheRequestGivesItsProblem) {
    // The only video model takes 6 or 10 seconds and 30 are asked for. Because the model was
    // named, the refusal gives that model's own limits and not the general text about offered
    // models.
    account.catalogue = *PellamCatalog::decode(JSONValue::decode(R"({"models":[
        {"id":"minimax-h3","kind":"text_to_video","title":"MiniMax H3","params":{"duration_values":[6,10]}}]})"));
    EXPECT_EQ(refused({{"kind", "text_to_video"},
                       {"model", "minimax-h3"},
                       {"duration", 30},
                       {"quote_only", true},
                       {"prompt", "waves"}}),
              "MiniMax H3 accepts duration 6, 10 seconds.");
    // The limits come from the catalogue, so the request is turned down before a price is asked
    // for.
    EXPECT_TRUE(account.quoted.empty());
    EXPECT_EQ(requests.size(), 0u);
}

TEST_F(AIGenerateMediaEntry, OnlyPaidPicturesWaitForTheVideoEngine) {
    // The lookup reports a missing engine each time, so waiting would not help and the paid calls
    // are refused.
    MediaToolchain missing{[] { return FFmpegRuntime::Lookup{FFmpegRuntime::Missing{}}; }};
    tool.setToolchain(&missing);
    access.setMode(AIAccessMode::full);
    EXPECT_EQ(refused({{"kind", "text_to_video"}, {"prompt", "waves"}}), kPellamVideoEngineUnavailable);
    EXPECT_EQ(refused({{"kind", "image"}, {"prompt", "waves"}}), kPellamVideoEngineUnavailable);
    // The engine is checked before the price and before a claim on the key is kept, so the same
    // call can be repeated later.
    EXPECT_TRUE(account.quoted.empty());
    EXPECT_EQ(requests.size(), 0u);
    // A quote makes no file, so it does not need the engine.
    EXPECT_EQ(status(answered({{"kind", "text_to_video"}, {"quote_only", true}, {"prompt", "waves"}})), "quoted");
    EXPECT_EQ(status(answered({{"kind", "music"}, {"prompt", "waves"}})), "started");
    EXPECT_EQ(status(answered({{"kind", "sound_effect"}, {"prompt", "waves"}})), "started");
    // The music and the sound effect; the quote is not a start.
    ASSERT_EQ(started.size(), 2u);
    EXPECT_FALSE(started[0].inputs.ffmpeg);

    // Puts the fixture's toolchain back. The tool holds a pointer, and the local one ends with
    // this test while the tool lives on in the fixture.
    tool.setToolchain(&toolchain);
    EXPECT_EQ(status(answered({{"kind", "text_to_video"}, {"prompt", "waves"}})), "started");
    EXPECT_EQ(started.back().inputs.ffmpeg, std::filesystem::path("/opt/engine/ffmpeg"));
}

TEST_F(AIGenerateMediaEntry, AnUnreadableReferenceIsAskedAboutBeforeAnythingSaysWhetherItExists) {
    // Outside every opened folder and grant: the question comes, not "no such file".
    const JSONValue question = answered({{"kind", "image_to_video"}, {"image", "/srv/elsewhere/none.png"}});
    EXPECT_EQ(status(question), "needs_confirmation");
    // The wording is searched as well, since a hint about the file would tell the AI what lies in
    // a folder the user has not opened.
    EXPECT_EQ(question.encodedString().find("exist"), std::string::npos) << question.encodedString();
    // The question about the file comes before the price, so no price request is made for a file
    // that may not be read.
    EXPECT_TRUE(account.quoted.empty());
    EXPECT_EQ(requests.size(), 0u) << "the AI can repeat the call with the same key";
}

TEST_F(AIGenerateMediaEntry, StatusShowsTodaysCreditsToOneDecimal) {
    struct Case {
        double spent;
        double shown;
    };
    // Halves go up: 0.25 is an exact half and must give 0.3, not the 0.2 of rounding to even. 7.05
    // is stored as a double slightly below that value, yet has to show 7.1, so cutting or rounding
    // the raw binary value would fail here.
    for (const Case c : {Case{0, 0}, Case{12.34, 12.3}, Case{0.25, 0.3}, Case{7.05, 7.1}, Case{3, 3}}) {
        // New settings and a new store for each row, so the amounts do not add up from one row to
        // the next.
        InMemorySettingsStore settings;
        PellamSpendStore store(settings);
        store.setDailyLimit(250);
        // For 0 nothing is recorded, which checks a day without any entry.
        if (c.spent > 0) store.record(c.spent, PellamSpendStore::Clock::now());
        tool.setCloud(&account, &store, &services);
        const std::optional<JSONValue> status = tool.pellamStatusJSON();
        ASSERT_TRUE(status);
        // Compared as a whole, so a member added to the cloud part of the status fails here until
        // it is listed.
        EXPECT_EQ(*status, JSONValue::object({{"provider", "Pellam"},
                                               {"daily_limit_credits", 250},
                                               {"spent_today_credits", c.shown},
                                               {"models_hint", AIGenerateMediaTool::modelsHint}}))
            << c.spent;
    }
    account.keyStored = false;
    // Without a stored key there is no cloud part at all, rather than one with zeros; the same
    // holds below when no cloud is set.
    EXPECT_FALSE(tool.pellamStatusJSON());
    tool.setCloud(nullptr, nullptr, nullptr);
    EXPECT_FALSE(tool.pellamStatusJSON());
}

}  // namespace
}  // namespace tavlen
