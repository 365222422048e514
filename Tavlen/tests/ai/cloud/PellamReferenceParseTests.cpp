// The reference arguments of a generate call read into picks: each row a kind, the arguments,
// and the mode with the roles, or the refusal the AI reads. The files exist in a folder of the
// test's own; the read-access question comes before anything tells whether a file exists.
#include "Tavlen/ai/access/AIAccessStore.h"
#include "Tavlen/ai/access/AIConfirmations.h"
#include "Tavlen/ai/access/AIReadGrants.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/cloud/PellamReferenceAccess.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/cloud/generation/PellamReferencePlan.h"
#include "model/timeline/SettingsStore.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using Kind = PellamGenerationKind;

class PellamReferenceParse : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = fs::temp_directory_path() / ("orvik-refparse-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "sub");
        for (const char* name : {"a.png", "b.png", "c.jpg", "v.mp4", "w.mov", "s.wav", "d.pdf", "sub/x.png"})
            std::ofstream(folder_ / name) << "x";
        ::mkfifo((folder_ / "pipe.png").c_str(), 0600);
        // A file the system makes up as it is read, named like a picture.
        fs::create_symlink("/proc/self/status", folder_ / "status.png");
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    static PellamReferencePicks parse(Kind kind, const std::string& arguments) {
        return PellamReferencePlan::parse(AIToolArguments{JSONValue::decode(arguments)}, kind,
                                          [](const std::string& path) { return resolvedFileURL(path, folder_); });
    }

    static inline fs::path folder_;
};

struct ParseCase {
    const char* name;
    Kind kind;
    const char* arguments;
    // The mode and "type:role" of each pick, or the refusal.
    std::string mode;
    std::vector<std::string> picks;
    std::optional<std::string> web;
    std::optional<std::string> refusal;
};

ParseCase accepted(const char* name, Kind kind, const char* arguments, std::string mode, std::vector<std::string> picks,
                   std::optional<std::string> web = {}) {
    return {name, kind, arguments, std::move(mode), std::move(picks), std::move(web), std::nullopt};
}
ParseCase refused(const char* name, Kind kind, const char* arguments, std::string refusal) {
    return {name, kind, arguments, {}, {}, {}, std::move(refusal)};
}

const std::string kLipsync =
    "lipsync requires exactly one image or video and one audio file; choose a matching model from /models.";
const std::string kMultimodal =
    "Multimodal mode takes reference_images/reference_videos/reference_audio. Do not mix them with image/last_image.";

std::vector<ParseCase> parseCases() {
    return {
        accepted("imageKindAlwaysImages", Kind::image, R"({"image": "a.png", "input_mode": "multimodal"})", "images",
                 {"image:reference_image"}),
        accepted("imageKindList", Kind::image, R"({"reference_images": ["a.png", "sub/x.png"]})", "images",
                 {"image:reference_image", "image:reference_image"}),
        accepted("backgroundRemovalByOperation", Kind::image, R"({"image": "a.png", "operation": "remove_background"})",
                 "images", {"image:image_url"}),
        accepted("backgroundRemovalByModel", Kind::image, R"({"image": "a.png", "model": "ideogram-remove-background"})",
                 "images", {"image:image_url"}),
        accepted("operationCaseCounts", Kind::image, R"({"image": "a.png", "operation": "Remove_Background"})", "images",
                 {"image:reference_image"}),
        accepted("firstAndLastFrames", Kind::imageToVideo, R"({"image": "a.png", "last_image": "b.png"})", "frames",
                 {"image:first_frame", "image:last_frame"}),
        refused("lastAloneImageToVideo", Kind::imageToVideo, R"({"last_image": "b.png"})",
                "image is required for image_to_video in frames mode."),
        refused("lastAloneTextToVideo", Kind::textToVideo, R"({"last_image": "b.png"})",
                "Use image_to_video for first/last frames."),
        refused("lastAloneImage", Kind::image, R"({"last_image": "b.png"})", "Image generation takes image references only."),
        refused("imageKindDocument", Kind::image, R"({"document": "d.pdf"})", "Image generation takes image references only."),
        refused("imageKindWeb", Kind::image, R"({"image": "a.png", "web_url": "https://example.com/page"})",
                "Image operations do not accept webpage inputs."),
        accepted("referencesMakeMultimodal", Kind::imageToVideo, R"({"reference_images": ["a.png"]})", "multimodal",
                 {"image:reference_image"}),
        refused("referencesInFramesMode", Kind::imageToVideo, R"({"reference_images": ["a.png"], "input_mode": "frames"})",
                "Reference arrays require input_mode=multimodal."),
        accepted("inputModeAnyCase", Kind::textToVideo, R"({"reference_videos": ["v.mp4"], "input_mode": "MultiModal"})",
                 "multimodal", {"video:reference_video"}),
        refused("inputModeUnknown", Kind::textToVideo, R"({"input_mode": "both"})",
                "input_mode must be one of: frames, multimodal."),
        accepted("webAloneMultimodal", Kind::textToVideo, R"({"web_url": "https://Example.com/a?b=1"})", "multimodal", {},
                 "https://Example.com/a?b=1"),
        accepted("documentMultimodal", Kind::textToVideo, R"({"document": "d.pdf", "reference_audio": ["s.wav"]})",
                 "multimodal", {"document:file_url", "audio:reference_audio"}),
        refused("webFtp", Kind::textToVideo, R"({"web_url": "ftp://example.com/x"})",
                "web_url must be a public HTTP(S) page without login."),
        refused("webNoHost", Kind::textToVideo, R"({"web_url": "https:///x"})",
                "web_url must be a public HTTP(S) page without login."),
        refused("webUserName", Kind::textToVideo, R"({"web_url": "https://anna@example.com/x"})",
                "web_url must be a public HTTP(S) page without login."),
        refused("webPassword", Kind::textToVideo, R"({"web_url": "https://anna:secret@example.com/x"})",
                "web_url must be a public HTTP(S) page without login."),
        accepted("webAtInPath", Kind::textToVideo, R"({"web_url": "https://example.com/@anna"})", "multimodal", {},
                 "https://example.com/@anna"),
        refused("webNotText", Kind::textToVideo, R"({"web_url": ["https://example.com"]})", "web_url must be a string."),
        accepted("lipsyncImageAudio", Kind::lipsync, R"({"image": "a.png", "audio": "s.wav"})", "lipsync",
                 {"image:image_url", "audio:audio_url"}),
        accepted("lipsyncVideoAudio", Kind::lipsync, R"({"video": "w.mov", "audio": "s.wav", "input_mode": "nonsense"})",
                 "lipsync", {"video:video_url", "audio:audio_url"}),
        refused("lipsyncAudioAlone", Kind::lipsync, R"({"audio": "s.wav"})", kLipsync),
        refused("lipsyncWithReference", Kind::lipsync, R"({"image": "a.png", "audio": "s.wav", "reference_images": ["b.png"]})",
                kLipsync),
        refused("lipsyncWithoutAudio", Kind::lipsync, R"({"image": "a.png", "video": "v.mp4"})", kLipsync),
        refused("lipsyncWeb", Kind::lipsync, R"({"image": "a.png", "audio": "s.wav", "web_url": "https://example.com"})",
                kLipsync),
        refused("videoNeedsLipsync", Kind::imageToVideo, R"({"video": "v.mp4"})",
                "video/audio inputs require kind=lipsync; use reference arrays for multimodal video."),
        refused("videoNotText", Kind::imageToVideo, R"({"video": {"path": "v.mp4"}})", "video must be a string."),
        refused("audioNotText", Kind::imageToVideo, R"({"audio": true})", "audio must be a string."),
        refused("musicWithFile", Kind::music, R"({"reference_audio": ["s.wav"]})",
                "Reference media apply only to image and video generation."),
        accepted("musicWebAlone", Kind::music, R"({"web_url": "http://example.com"})", "frames", {}, "http://example.com"),
        accepted("soundNothing", Kind::soundEffect, R"({})", "frames", {}),
        refused("emptyEntry", Kind::textToVideo, R"({"reference_videos": [""]})", "reference_videos must contain file paths."),
        refused("numberEntry", Kind::textToVideo, R"({"reference_videos": [3]})", "reference_videos must contain file paths."),
        refused("singleText", Kind::textToVideo, R"({"reference_videos": "v.mp4"})", "reference_videos must be a list."),
        accepted("nullListSkipped", Kind::textToVideo, R"({"reference_videos": null, "reference_images": []})", "frames", {}),
        refused("multimodalMixedWithFrame", Kind::imageToVideo, R"({"image": "a.png", "reference_images": ["b.png"]})",
                kMultimodal),
        refused("multimodalNothing", Kind::textToVideo, R"({"input_mode": "multimodal"})", kMultimodal),
        refused("missingFileFirst", Kind::textToVideo, R"({"image": "nowhere/x.png", "reference_videos": "v.mp4"})",
                "There is no reference file at nowhere/x.png."),
        refused("folderIsNoFile", Kind::imageToVideo, R"({"image": "sub"})", "There is no reference file at sub."),
        refused("pipeIsNoFile", Kind::imageToVideo, R"({"image": "pipe.png"})", "There is no reference file at pipe.png."),
        refused("systemFileIsNoFile", Kind::imageToVideo, R"({"image": "status.png"})",
                "There is no reference file at status.png."),
        refused("nulByteIsNoFile", Kind::imageToVideo, R"({"image": "a.png\u0000.txt"})",
                "There is no reference file at a.png\\0.txt."),
        refused("wrongTypeStops", Kind::image, R"({"operation": 5.5, "image": "a.png", "model": ["x"]})",
                "model must be a string."),
    };
}

std::vector<std::string> shown(const PellamReferencePicks& picks) {
    std::vector<std::string> out;
    for (const auto& pick : picks.picks) out.push_back(pick.type + ":" + pick.role);
    return out;
}

TEST_F(PellamReferenceParse, ModesRolesAndRefusals) {
    for (const ParseCase& row : parseCases()) {
        SCOPED_TRACE(row.name);
        if (row.refusal) {
            try {
                parse(row.kind, row.arguments);
                ADD_FAILURE() << "accepted";
            } catch (const AIToolError& error) {
                EXPECT_EQ(std::string(error.what()), *row.refusal);
                EXPECT_FALSE(error.details);
            }
            continue;
        }
        const PellamReferencePicks picks = parse(row.kind, row.arguments);
        EXPECT_EQ(picks.mode, row.mode);
        EXPECT_EQ(shown(picks), row.picks);
        EXPECT_EQ(picks.webURL, row.web);
    }
}

TEST_F(PellamReferenceParse, PicksAreResolvedInArgumentOrder) {
    const PellamReferencePicks picks = parse(
        Kind::textToVideo, R"({"reference_audio": ["s.wav"], "reference_images": ["sub/../a.png"], "document": "d.pdf"})");
    ASSERT_EQ(picks.picks.size(), 3u);
    EXPECT_EQ(picks.picks[0].file, folder_ / "d.pdf");
    EXPECT_EQ(picks.picks[1].file, folder_ / "a.png");
    EXPECT_EQ(picks.picks[2].file, folder_ / "s.wav");
    // An absolute path is taken as it is.
    const std::string absolute = (folder_ / "c.jpg").string();
    EXPECT_EQ(parse(Kind::image, R"({"image": ")" + absolute + "\"}").picks.at(0).file, folder_ / "c.jpg");
}

TEST_F(PellamReferenceParse, BoundsOfListsAndPaths) {
    std::string many = "[";
    for (int i = 0; i < 101; ++i) many += std::string(i ? "," : "") + "\"a.png\"";
    many += "]";
    try {
        parse(Kind::textToVideo, R"({"reference_images": )" + many + "}");
        ADD_FAILURE() << "accepted";
    } catch (const AIToolError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "reference_images holds 101 entries; at most 100 reference files can be given in one list.");
    }
    const std::string longPath(5000, 'p');
    try {
        parse(Kind::imageToVideo, R"({"image": ")" + longPath + "\"}");
        ADD_FAILURE() << "accepted";
    } catch (const AIToolError& error) {
        const std::string text = error.what();
        EXPECT_TRUE(text.starts_with("There is no reference file at ppp"));
        EXPECT_LT(text.size(), 400u);
    }
}

// The question about files outside the opened folder comes first; only once the user agreed
// does the parse say that one of them does not exist.
TEST_F(PellamReferenceParse, ReadAccessIsAskedBeforeExistenceIsTold) {
    InMemorySettingsStore store;
    AIAccessStore access(store);
    AIReadGrants grants({}, "/home/nobody", [](const std::vector<std::string>&) {});
    AIConfirmations confirmations;
    AIWorkspace workspace(grants, access, confirmations);
    const std::optional<AICallContext> context = AICallContext{std::string("S"), "AI", {}, {}};
    workspace.open(folder_ / "sub", context);
    const PellamReferenceFiles::Resolver resolve = PellamReferenceAccess::resolver(workspace, context);

    const std::string outsideMissing = (folder_ / "secret-missing.png").string();
    const std::string outsideThere = (folder_ / "a.png").string();
    const JSONValue call = JSONValue::object({{"image", outsideMissing},
                                              {"reference_images", JSONValue::array({"x.png", outsideThere})},
                                              {"last_image", JSONValue::array({})}});
    const AIToolArguments plain{call};
    EXPECT_EQ(PellamReferenceAccess::namedPaths(plain), (std::vector<std::string>{outsideMissing, "x.png", outsideThere}));

    const auto asked = PellamReferenceAccess::requireReadAccess(plain, workspace, nullptr, context);
    ASSERT_TRUE(asked);
    EXPECT_EQ(*asked->payload.stringMember("status"), "needs_confirmation");
    const std::string question = *asked->payload.stringMember("question");
    EXPECT_NE(question.find("secret-missing.png"), std::string::npos) << question;
    EXPECT_NE(question.find("a.png"), std::string::npos) << question;
    EXPECT_EQ(question.find("x.png"), std::string::npos) << question;  // inside the opened folder

    JSONValue::Object agreed = *call.objectValue();
    agreed["confirm_token"] = *asked->payload.stringMember("confirm_token");
    const AIToolArguments withToken{JSONValue(agreed)};
    EXPECT_FALSE(PellamReferenceAccess::requireReadAccess(withToken, workspace, nullptr, context));
    try {
        PellamReferencePlan::parse(withToken, Kind::image, resolve);
        ADD_FAILURE() << "accepted";
    } catch (const AIToolError& error) {
        EXPECT_EQ(std::string(error.what()), "There is no reference file at " + outsideMissing + ".");
    }

    // Inside the opened folder nothing is asked, and a missing file is told at once.
    const AIToolArguments inside{JSONValue::object({{"image", "nothing-here.png"}})};
    EXPECT_FALSE(PellamReferenceAccess::requireReadAccess(inside, workspace, nullptr, context));
    EXPECT_THROW(PellamReferencePlan::parse(inside, Kind::image, resolve), AIToolError);

    // In full access the user's own choice stands for the question.
    access.setMode(AIAccessMode::full);
    EXPECT_FALSE(PellamReferenceAccess::requireReadAccess(plain, workspace, nullptr, context));
}

}  // namespace
}  // namespace tavlen
