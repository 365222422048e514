// The official shot plan on a project saved in a temporary folder, against a fake catalogue: what
// it is made of, its refusals, the deviations from the low-cost draft policy, the file stem's
// fallbacks and the reference count that frames mode never sends.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tests/ai/cloud/GenerateMediaToolTest.h"

#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/cloud/PellamReferenceAccess.h"
#include "Tavlen/ai/cloud/film/PellamOfficialGenerateTool.h"
#include "Tavlen/ai/cloud/film/PellamOfficialSources.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QCoreApplication>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
namespace Tool = PellamOfficialGenerateTool;
using mcpkit::JSONValue;
using Kind = PellamGenerationKind;

// Compared whole with a plan's deviations or a refusal's message, so a change of wording in the
// tool has to be repeated in these three constants.
const std::string kOtherModelText =
    "The selected model differs from the preferred draft model; this exact official quote requires approval under "
    "request mode.";
const std::string kHighestText = "Highest-quality model selection exceeds the low-cost draft policy.";
// Expected by three rows of the refusal table: the named model is not in the catalogue, the
// catalogue is empty, or the only model of the kind is outside the preferred list.
const std::string kNoModelText =
    "No offered model accepts this complete official shot request. Read get_status models=true; references and "
    "duration will not be dropped to make it fit.";

// Images: a cut-out model and the preferred draft. Text to video: the preferred draft, the first
// of the highest-quality list and one outside both lists. Image to video: one preferred model
// that takes a first and a last frame, and no prompt when it chooses the duration itself.
constexpr const char* kPlanCatalogue = R"({"models":[
    {"id":"ideogram-remove-background","kind":"image","title":"Ideogram Cut-out","operation":"remove_background"},
    {"id":"nano2","kind":"image","title":"Nano 2"},
    {"id":"minimax-h3","kind":"text_to_video","title":"MiniMax H3","defaults":{"duration":6}},
    {"id":"seedance-2-5","kind":"text_to_video","title":"Seedance 2.5","defaults":{"duration":6}},
    {"id":"odd-video","kind":"text_to_video","title":"Odd Video","defaults":{"duration":6}},
    {"id":"minimax-h3","kind":"image_to_video","title":"MiniMax H3","defaults":{"duration":6},
     "params":{"smart_duration":[true,false]},"inputs":{"modes":{"frames":{"max_images":2}}}}]})";

// Plans made through makePlan for a project saved on disk, with the base fixture's account
// standing in for the service. Members are public because the case tables' arrange functions
// change the fixture through a reference to it.
class OfficialPlan : public testing::GenerateMediaToolTest {
public:
    // The base SetUp goes first, since the folder, the project and the account used below belong
    // to it.
    void SetUp() override {
        GenerateMediaToolTest::SetUp();
        account.catalogue = *PellamCatalog::decode(JSONValue::decode(kPlanCatalogue));
        base = fs::path(folder.path().toStdString());
        // The save comes before the context and the scope: the scope names this file, and the
        // expected output folder lies beside it. A failed assertion here keeps the test body from
        // running.
        ASSERT_TRUE(project().saveAs(base / "Film.orvik"));
        context = AICallContext{std::string("A"), "AI", registry.shortID(project()), std::nullopt};
        // The services are plain pointers to members of the fixture, which therefore has to
        // outlive each plan being made.
        services.projects = &registry;
        services.workspace = &workspace;
        services.access = &access;
        services.account = &account;
        // Handed to makePlan ready-made and expected back unchanged in the plan; the path is the
        // one the project was just saved under.
        scope = {"acct-7", std::string(64, 'k'), (base / "Film.orvik").string(), 1};
    }

    // The plan of these arguments, the picks parsed as the entry parses them.
    Tool::PlanOutcome plan(const JSONValue::Object& arguments, Kind kind) {
        const AIToolArguments read{JSONValue(arguments)};
        // Parsed outside makePlan, so an exception thrown here would leave plan() instead of
        // becoming an outcome. The refusals the table expects for empty and unreadable images
        // therefore arrive through the callback.
        const PellamReferencePicks picks =
            PellamReferencePlan::parse(read, kind, PellamReferenceAccess::resolver(workspace, context));
        // Doubles as the sign that the answer has come: the loop below turns events until the
        // callback fills it. Waiting here also keeps the locals captured by reference alive while
        // the callback can still run.
        std::optional<Tool::PlanOutcome> outcome;
        int answers = 0;
        Tool::makePlan(services, read, kind, picks, scope, "key-1", std::string(64, 'a'), &project(), context,
                       [&](Tool::PlanOutcome made) {
                           ++answers;
                           outcome = std::move(made);
                       });
        while (!outcome) tavlen::testing::turnEvents(20);
        // One more round of events after the answer, so that a second answer already queued is
        // counted and fails the check below.
        QCoreApplication::processEvents();
        EXPECT_EQ(answers, 1);
        return std::move(*outcome);
    }
    // For cases that must succeed. A refusal is recorded as a failure with its text and an empty
    // plan is returned, so the caller goes on and its own expectations may fail as well; ASSERT
    // macros cannot be used in a function that returns a value.
    Tool::Plan made(const JSONValue::Object& arguments, Kind kind) {
        Tool::PlanOutcome outcome = plan(arguments, kind);
        if (std::holds_alternative<std::exception_ptr>(outcome)) {
            ADD_FAILURE() << refusal(outcome);
            return {};
        }
        return std::get<Tool::Plan>(std::move(outcome));
    }
    // The refusal's text, or "" when a plan was made, so a row that expects a refusal fails
    // visibly if the plan goes through.
    static std::string refusal(const Tool::PlanOutcome& outcome) {
        const auto* failure = std::get_if<std::exception_ptr>(&outcome);
        if (!failure) return "";
        try {
            // An exception_ptr can be read only by throwing it again. AIToolFailure is caught
            // first so that its message() is the text compared, and not what().
            std::rethrow_exception(*failure);
        } catch (const AIToolFailure& error) {
            return error.message();
        } catch (const std::exception& error) {
            return error.what();
        }
        // Reached by an exception that is not a std::exception; it equals none of the expected
        // messages.
        return "?";
    }
    // Puts a real, readable picture under the given name in the project's folder. Overwriting lets
    // a name be used again, as the rows of a table share one folder.
    fs::path still(const std::string& name) {
        const fs::path file = base / name;
        fs::copy_file(mediatest::fixtures().still, file, fs::copy_options::overwrite_existing);
        return file;
    }

    PellamOfficialServices services;
    Tool::Scope scope;
    AICallContext context;
    fs::path base;
};

// "WIDTHxHEIGHT" of the file's first video stream as ffprobe reads it.
std::string ffprobeSize(const fs::path& file) {
    std::string printed;
    // The csv options set "x" as the separator and drop the section name, so a stream of 640 by
    // 360 prints as 640x360. The quotes keep a path with spaces as one argument for the shell.
    const std::string command = "ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 '" +
                                file.string() + "'";
    // If the pipe cannot be opened the result stays empty, which matches no size and fails the
    // comparison.
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 128> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), pipe)) printed += buffer.data();
        ::pclose(pipe);
    }
    while (!printed.empty() && (printed.back() == '\n' || printed.back() == '\r')) printed.pop_back();
    return printed;
}

TEST_F(OfficialPlan, APlanHoldsTheModelTheImagesAndWhereTheResultGoes) {
    // ffprobeSize runs this program to get a reading of the image's size that does not depend on
    // the plan's own.
    ORVIK_REQUIRE_TOOL("ffprobe");
    const fs::path first = still("first.png");
    const Tool::Plan plan =
        made({{"image", "first.png"}, {"prompt", "A pilot turns a valve."}, {"name", "Valve, take 2"}},
             Kind::imageToVideo);
    EXPECT_EQ(plan.generation.kind, Kind::imageToVideo);
    EXPECT_EQ(plan.generation.prompt, "A pilot turns a valve.");
    EXPECT_EQ(plan.model.id, "minimax-h3");
    EXPECT_EQ(plan.model.kind, "image_to_video");
    // Fatal, because the lines after it index the first file.
    ASSERT_EQ(plan.references.files.size(), 1u);
    EXPECT_EQ(plan.references.mode, "frames");
    EXPECT_EQ(plan.references.files[0].file, first);
    EXPECT_EQ(plan.references.files[0].role, "first_frame");
    // Fatal, because both values are dereferenced next.
    ASSERT_TRUE(plan.references.files[0].width && plan.references.files[0].height);
    // Cast to int before printing: a floating 640 would come out of to_string as 640.000000 and
    // never match ffprobe's text.
    EXPECT_EQ(std::to_string(static_cast<int>(*plan.references.files[0].width)) + "x" +
                  std::to_string(static_cast<int>(*plan.references.files[0].height)),
              ffprobeSize(first))
        << "the inspected size is the file's";
    EXPECT_FALSE(plan.references.webURL);
    EXPECT_EQ(plan.sources, Tool::sourcesJSON(plan.references.files));
    EXPECT_EQ(plan.catalog, account.catalogue);
    EXPECT_EQ(plan.scope, scope);
    EXPECT_EQ(plan.key, "key-1");
    EXPECT_EQ(plan.argumentsDigest, std::string(64, 'a'));
    EXPECT_EQ(plan.folder, workspace.outputFolder(AIWorkspace::OutputKind::generated, &project(), context));
    EXPECT_EQ(plan.folder, base / "Orvik" / "Generated") << "the folder the call works in, computed, not made";
    EXPECT_FALSE(fs::exists(plan.folder));
    // The name wins over the prompt, and its comma is dropped: "Valve, take 2" becomes "Valve take
    // 2".
    EXPECT_EQ(plan.stem, "Valve take 2");
    // No model, quality or duration was asked for, so the preferred draft at its default of 6
    // seconds exceeds nothing.
    EXPECT_TRUE(plan.deviations.empty());
    EXPECT_EQ(account.catalogs, 1);
}

TEST_F(OfficialPlan, RefusalsPassThroughBeforeAnythingIsPrepared) {
    struct Case {
        const char* name;
        // May be left empty when the arguments alone cause the refusal; the loop tests it before
        // calling.
        std::function<void(OfficialPlan&)> arrange;
        JSONValue::Object arguments;
        Kind kind;
        std::string message;
        int catalogs;  // catalogue loads before the refusal
    };
    // Ordered by how far the plan gets. The rows with 0 are refused on the arguments or the local
    // files, before the catalogue is loaded; the rows with 1 need it, and the unknown quality and
    // image context are also refused only after that load.
    const Case cases[] = {
        {"background removal", [](OfficialPlan& t) { t.still("cut.png"); },
         {{"image", "cut.png"}, {"operation", "remove_background"}}, Kind::image,
         "Official film does not support background removal or lip sync.", 0},
        {"a generation argument of the wrong kind", {}, {{"prompt", "sea"}, {"generate_audio", "loud"}},
         Kind::textToVideo, "generate_audio must be true or false.", 0},
        {"an empty image", [](OfficialPlan& t) { std::ofstream(t.base / "empty.png"); }, {{"image", "empty.png"}},
         Kind::imageToVideo, "Reference file is empty: empty.png.", 0},
        {"no image in an image file", [](OfficialPlan& t) { std::ofstream(t.base / "text.png") << "not a picture"; },
         {{"image", "text.png"}}, Kind::imageToVideo, "Reference is not a readable image: text.png.", 0},
        {"the catalogue cannot be had", [](OfficialPlan& t) { t.account.modelsFailure = "Could not reach Pellam: offline."; },
         {{"prompt", "sea"}}, Kind::textToVideo, "Could not reach Pellam: offline.", 1},
        {"a named model the catalogue lacks", {}, {{"prompt", "sea"}, {"model", "dall-e"}}, Kind::textToVideo,
         kNoModelText, 1},
        {"no model of the kind", [](OfficialPlan& t) { t.account.catalogue = PellamCatalog{}; }, {{"prompt", "sea"}},
         Kind::textToVideo, kNoModelText, 1},
        {"a model outside the preferred list is never chosen by itself",
         [](OfficialPlan& t) {
             // The catalogue now offers nothing but odd-video. The same model is accepted in the
             // deviations test below, where it is asked for by name.
             t.account.catalogue = *PellamCatalog::decode(
                 JSONValue::decode(R"({"models":[{"id":"odd-video","kind":"text_to_video"}]})"));
         },
         {{"prompt", "sea"}}, Kind::textToVideo, kNoModelText, 1},
        {"an unknown quality", {}, {{"prompt", "sea"}, {"quality", "best"}}, Kind::textToVideo,
         "quality must be one of: standard, highest.", 1},
        {"an unknown image context", {}, {{"prompt", "sea"}, {"image_context", "north"}}, Kind::image,
         "image_context must be one of: asian, other.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier rows replace the catalogue or make its load fail, so both are restored and the
        // count cleared before arrange; doing it afterwards would undo the row's own change.
        account.catalogue = *PellamCatalog::decode(JSONValue::decode(kPlanCatalogue));
        account.modelsFailure.reset();
        account.catalogs = 0;
        if (c.arrange) c.arrange(*this);
        EXPECT_EQ(refusal(plan(c.arguments, c.kind)), c.message);
        EXPECT_EQ(account.catalogs, c.catalogs);
        // No refused plan got as far as asking the account for a quote.
        EXPECT_TRUE(account.quoted.empty());
    }
}

// What goes beyond the draft policy, in the order found: the parameters' excess, the quality,
// then a named model that is not the preferred draft.
TEST_F(OfficialPlan, DeviationsNameWhatExceedsTheDraftPolicy) {
    struct Case {
        const char* name;
        JSONValue::Object arguments;
        std::string model;
        std::vector<std::string> deviations;
    };
    // The catalogue's default is 6 seconds, so 10 and 8 exceed it. Highest quality alone picks
    // seedance-2-5 without the other-model text, because no model was named; with odd-video named
    // as well, the named model is used and all three texts appear.
    const Case cases[] = {
        {"the preferred draft", {}, "minimax-h3", {}},
        {"the preferred draft named", {{"model", "minimax-h3"}}, "minimax-h3", {}},
        {"another offered model named", {{"model", "odd-video"}}, "odd-video", {kOtherModelText}},
        {"a longer duration", {{"duration", 10}}, "minimax-h3", {"Duration 10.0s exceeds the default 6.0s."}},
        {"the highest quality in capitals", {{"quality", "Highest"}}, "seedance-2-5", {kHighestText}},
        {"all three, in order", {{"quality", "highest"}, {"model", "odd-video"}, {"duration", 8}}, "odd-video",
         {"Duration 8.0s exceeds the default 6.0s.", kHighestText, kOtherModelText}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JSONValue::Object arguments = c.arguments;
        // Added to each row's copy, so the rows list only what may deviate.
        arguments["prompt"] = "A storm over the harbour.";
        const Tool::Plan plan = made(arguments, Kind::textToVideo);
        EXPECT_EQ(plan.model.id, c.model);
        // Comparing whole vectors checks the order and the absence of extra texts too.
        EXPECT_EQ(plan.deviations, c.deviations);
    }
}

TEST_F(OfficialPlan, TheStemComesFromTheNameThenThePromptThenTheKind) {
    struct Case {
        const char* name;
        JSONValue::Object arguments;
        Kind kind;
        std::string stem;
    };
    still("first.png");
    // Only a model that chooses the duration itself takes a shot without a prompt.
    const JSONValue::Object noPrompt{{"image", "first.png"}, {"smart_duration", true}};
    // The long prompt is cut to its first five words. A name that is given but leaves nothing
    // usable does not fall back to the prompt: "?!/" with "a kite" gives "image". From
    // "../../etc/passwd" no dot or separator survives, only "etc passwd".
    const Case cases[] = {
        {"the name", {{"name", "Harbour at dusk"}, {"prompt", "A storm."}}, Kind::textToVideo, "Harbour at dusk"},
        {"the prompt", {{"prompt", "A storm over the harbour at dusk, seen from the pier"}}, Kind::textToVideo,
         "A storm over the harbour"},
        {"neither, for a video", noPrompt, Kind::imageToVideo, "video"},
        {"a prompt of punctuation only, for an image", {{"prompt", "?!"}}, Kind::image, "image"},
        {"a name of punctuation only", {{"name", "?!/"}, {"prompt", "a kite"}}, Kind::image, "image"},
        {"a name with a path in it", {{"name", "../../etc/passwd"}, {"prompt", "a kite"}}, Kind::image, "etc passwd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(made(c.arguments, c.kind).stem, c.stem);
    }
}

// Frames mode sends its images as frames: "reference_image_count" is 0 whatever was asked; an
// image counts the references it sends.
TEST_F(OfficialPlan, FramesModeSendsNoReferenceImageCount) {
    still("first.png");
    still("last.png");
    struct Case {
        const char* name;
        JSONValue::Object arguments;
        Kind kind;
        JSONValue count;
    };
    // Each row asks for 3. The video rows expect 0, even with two frames or no image at all, while
    // the image row expects 1, the number of files it really sends.
    const Case cases[] = {
        {"a first frame", {{"image", "first.png"}}, Kind::imageToVideo, JSONValue(0)},
        {"first and last frames", {{"image", "first.png"}, {"last_image", "last.png"}}, Kind::imageToVideo,
         JSONValue(0)},
        {"text only", {}, Kind::textToVideo, JSONValue(0)},
        {"an image counts its reference", {{"image", "first.png"}}, Kind::image, JSONValue(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JSONValue::Object arguments = c.arguments;
        arguments["prompt"] = "A pilot turns a valve.";
        // More than any row supplies, so a count passed through as asked would be noticed.
        arguments["reference_image_count"] = 3;
        const Tool::Plan plan = made(arguments, c.kind);
        const auto found = plan.generation.params.find("reference_image_count");
        // The parameter has to be present with its value, not left out when it is 0; being fatal,
        // this also guards the dereference below.
        ASSERT_NE(found, plan.generation.params.end());
        EXPECT_EQ(found->second.encodedString(), c.count.encodedString());
    }
}

}  // namespace
}  // namespace tavlen
