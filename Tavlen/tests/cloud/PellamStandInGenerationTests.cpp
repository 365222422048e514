// The stand-in as the generation tool meets it, spoken to through the real client: its default
// catalogue takes a sensible ask of every kind, a job of every kind ends in a real file (judged
// by ffprobe and `file`), captions come at the size asked, and billing, failures and refusals
// decode as the client reads them.
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/catalog/PellamCatalog.h"
#include "Tavlen/cloud/generation/PellamGeneration.h"
#include "Tavlen/cloud/jobs/PellamCancel.h"
#include "Tavlen/cloud/jobs/PellamJobError.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/cloud/jobs/PellamJobStatus.h"
#include "Tavlen/cloud/jobs/PellamQuote.h"
#include "Tavlen/tests/cloud/StandInSuite.h"
#include "Tavlen/tests/cloud/generation/ReferenceTestTools.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;
using tavlen::PellamAPI;
using tavlen::PellamBilling;
using tavlen::PellamCatalog;
using tavlen::PellamGeneration;
using tavlen::PellamJobRequest;
using tavlen::PellamJobStatus;
using tavlen::PellamReference;
using tavlen::PellamReferencePlan;
using State = PellamJobStatus::State;

// Shared by the client calls and by balance(), so both see the same account.
constexpr const char* kKey = cloudtest::kStandInKey;

JSONValue parsed(const char* text) { return JSONValue::decode(text); }

// Tests run jobs through the client and judge the downloaded files with outside tools. Setup turns
// the generation service on before each test, and the exact balances asserted below count on an
// account that then holds 100 credits.
class PellamStandInGeneration : public cloudtest::StandInSuite {
protected:
    // The base setup may skip or fail without stopping this function, hence the check before the
    // tools are required and the service is switched over.
    void SetUp() override {
        StandInSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ORVIK_REQUIRE_TOOL("ffprobe");
        ORVIK_REQUIRE_TOOL("file");
        s().useGeneration();
        // The counter rises before it is used, so the first folder is out-1. Each test in the
        // process gets its own folder and can't meet a result left by another.
        out_ = folder_ / ("out-" + std::to_string(++counter_));
        fs::create_directories(out_);
    }

    // params has to be the text of a JSON object, since the decoded value is dereferenced at once.
    // Passing std::nullopt as the prompt sends none, which differs from leaving the argument out:
    // that sends the lighthouse text.
    static PellamJobRequest request(std::string kind, std::string model, const char* params, std::string key,
                                    std::optional<std::string> prompt = "A lighthouse at dusk") {
        PellamJobRequest r;
        r.kind = std::move(kind);
        r.model = std::move(model);
        r.prompt = std::move(prompt);
        r.params = *parsed(params).objectValue();
        r.idempotencyKey = std::move(key);
        return r;
    }
    // The caller picks the name, extension included; reusing one within a test would point two
    // downloads at the same path.
    fs::path fetch(const PellamAPI& api, const std::string& url, const std::string& name) const {
        const fs::path file = out_ / name;
        api.download(url, file, [](double) {});
        return file;
    }
    // ffprobe's streams and format as JSON.
    static JSONValue probe(const fs::path& file) {
        const referencetest::ToolRun run = referencetest::runTool(
            "ffprobe", {"-v", "error", "-show_entries",
                        "stream=codec_type,codec_name,width,height,pix_fmt:format=duration", "-of", "json",
                        file.string()});
        EXPECT_EQ(run.status, 0) << file;
        // On failure the caller gets a default JSONValue, and the expectation above has already
        // marked the test failed.
        return run.status == 0 ? JSONValue::decode(run.out) : JSONValue();
    }
    // Returns the first stream of the given type, or null if there is none. The pointer leads into
    // `probed`, so that value must be a named one that outlives it, not a temporary. ffprobe lists
    // a still picture as a "video" stream too, which is why image tests ask for that type.
    static const JSONValue* stream(const JSONValue& probed, std::string_view type) {
        const JSONValue* streams = probed["streams"];
        if (!streams || !streams->arrayValue()) return nullptr;
        for (const JSONValue& each : *streams->arrayValue())
            if (const std::string* kind = each.stringMember("codec_type"); kind && *kind == type) return &each;
        return nullptr;
    }
    // "--brief" leaves the file name out of the answer, so it can be compared with a bare type.
    static std::string mimeType(const fs::path& file) {
        return referencetest::runTool("file", {"--brief", "--mime-type", file.string()}).out;
    }
    // Read over raw HTTP, apart from the client's own billing fields. A balance that is not a
    // number becomes -1, which matches none of the amounts expected here.
    static double balance() {
        const auto reply = s().call("GET", s().baseURL() + "/me", nullptr, {{"Authorization", std::string("Bearer ") + kKey}});
        return JSONValue::decode(reply.body)["credits"]->operator[]("balance")->doubleValue().value_or(-1);
    }

    fs::path out_;
    // Static, so the parameterised fixture derived from this class counts on in the same series.
    static inline int counter_ = 0;
};

// ---- the catalogue ----

PellamReference measured(std::string type, std::string role, std::string contentType, std::optional<double> seconds = {}) {
    // Builds a reference as if its file had been measured, without needing one. Only images get a
    // width and height; the length is whatever the caller gives, as with the three seconds of the
    // lip sync audio.
    PellamReference made;
    made.type = std::move(type);
    made.role = std::move(role);
    made.bytes = 40000;
    made.contentType = std::move(contentType);
    made.duration = seconds;
    if (made.type == "image") {
        made.width = 800;
        made.height = 600;
    }
    return made;
}

// One ask put to the catalogue, with the model it should settle on. An empty `model` leaves the
// choice to the catalogue, while a named one must itself fit the ask.
struct ChoiceCase {
    const char* name;
    const char* kind;
    std::optional<std::string> model;  // named by the AI
    const char* imageContext;
    const char* quality;
    PellamGeneration::Ask ask;
    std::string prompt;
    PellamReferencePlan plan;
    std::optional<std::string> chosen;  // none: no model takes it
};

// The real catalogue is fetched through the client, then each row goes through chooseModel with
// the reference and parameter checks attached.
TEST_F(PellamStandInGeneration, TheDefaultCatalogueTakesASensibleAskOfEveryKind) {
    const PellamCatalog catalog = standInAPI().models(kKey);
    // This operation is what the two background removal rows share; they differ in whether the
    // picture is there.
    PellamGeneration::Ask removal;
    removal.operation = "remove_background";
    PellamGeneration::Ask captioned;
    captioned.duration = 12;
    captioned.controls["enable_caption"] = true;
    const PellamReferencePlan noFrames{"frames", {}, std::nullopt};
    // Several rows stand against a near twin to show where a limit lies. Seedance-2-pro takes 12
    // seconds but not 13, lip sync works with a face and audio but not with audio alone, and the
    // image context "asian" turns the choice from nano2 to seedream5-flash.
    const std::vector<ChoiceCase> cases{
        {"image", "image", {}, "other", "standard", {}, "A red kite over dunes", {"images", {}, {}}, "nano2"},
        {"asian image", "image", {}, "asian", "standard", {}, "A tea house in Kyoto", {"images", {}, {}}, "seedream5-flash"},
        {"background removal", "image", {}, "other", "standard", removal, "",
         {"images", {measured("image", "image_url", "image/png")}, {}}, "ideogram-remove-background"},
        {"background removal without its picture", "image", "ideogram-remove-background", "other", "standard", removal,
         "", {"images", {}, {}}, std::nullopt},
        {"text to video", "text_to_video", {}, "other", "standard", {.duration = 6}, "Waves on a pebble beach", noFrames,
         "minimax-h3"},
        {"image to video", "image_to_video", {}, "other", "standard", {}, "The kite rises",
         {"frames", {measured("image", "first_frame", "image/jpeg")}, {}}, "minimax-h3"},
        {"a captioned long video by name", "text_to_video", "seedance-2-pro", "other", "standard", captioned,
         "A city at night", noFrames, "seedance-2-pro"},
        {"a duration the model does not offer", "text_to_video", "veo-fast", "other", "standard", {.duration = 5},
         "Rain on a window", noFrames, std::nullopt},
        {"past the longest video", "text_to_video", "seedance-2-pro", "other", "standard", {.duration = 13},
         "Rain on a window", noFrames, std::nullopt},
        {"an aspect ratio the model lacks", "text_to_video", "veo-fast", "other", "standard",
         {.duration = 6, .aspectRatio = "1:1"}, "Rain", noFrames, std::nullopt},
        {"music", "music", {}, "other", "standard", {.duration = 20}, "A calm piano piece", {"frames", {}, {}}, "music-1"},
        {"sound effect", "sound_effect", {}, "other", "standard", {.duration = 2}, "A door slams", {"frames", {}, {}},
         "sfx-1"},
        {"lip sync", "lipsync", {}, "other", "standard", {}, "",
         {"lipsync", {measured("image", "image_url", "image/png"), measured("audio", "audio_url", "audio/wav", 3.0)}, {}},
         "lipsync-1"},
        {"lip sync without a face", "lipsync", {}, "other", "standard", {}, "",
         {"lipsync", {measured("audio", "audio_url", "audio/wav", 3.0)}, {}}, std::nullopt},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, because the parameter check is built from that row's plan.
        tavlen::PellamModelChecks checks;
        checks.references = &PellamReferencePlan::make;
        checks.parameters = PellamGeneration::parameterCheck(c.plan);
        const auto model = catalog.chooseModel(c.kind, c.model, c.imageContext, c.quality, c.ask, c.plan, c.prompt, checks);
        // Compares only whether there is a model, and ends the test on a mismatch. After the
        // `continue` below for rows that expect none, both optionals are known to hold a value and
        // can be dereferenced.
        ASSERT_EQ(model.has_value(), c.chosen.has_value()) << (model ? model->id : "no model");
        if (!model) continue;
        EXPECT_EQ(model->id, *c.chosen);
        EXPECT_NE(model->title, model->id) << "every default model has its own title";
        EXPECT_FALSE(model->price.empty()) << "and a price hint";
    }
    // The caption limit the run compares against sits on one model.
    const tavlen::PellamModel* captioning = catalog.model("seedance-2-pro", "text_to_video");
    ASSERT_NE(captioning, nullptr);
    // The caption test pads to this number and to one byte more, so a change to the limit has to
    // be made there as well.
    EXPECT_EQ(captioning->limit("max_caption_bytes"), 4096.0);
}

TEST_F(PellamStandInGeneration, QuotesFollowThePriceTableUntilTheQuoteSwitchOverridesThem) {
    const PellamAPI api = standInAPI();
    // Veo-fast costs 12 credits for 4 seconds and 24 for 8, so 3 a second, while its typical time
    // stays 90 for both. Lip sync has no duration parameter and is priced by audio_seconds, 3
    // credits for 3 seconds.
    struct Case {
        const char* kind;
        const char* model;
        const char* params;
        double credits;
        double typical;
    };
    // Per job, and per second of the asked length.
    for (const Case c : {Case{"image", "nano2", "{}", 2, 20}, Case{"text_to_video", "veo-fast", R"({"duration":4})", 12, 90},
                         Case{"text_to_video", "veo-fast", R"({"duration":8})", 24, 90},
                         Case{"music", "music-1", R"({"duration":30})", 3, 45},
                         Case{"lipsync", "lipsync-1", R"({"audio_seconds":3})", 3, 60}}) {
        SCOPED_TRACE(std::string(c.model) + " " + c.params);
        // The same key serves for each quote, as nothing is submitted under it.
        const tavlen::PellamQuote quote = api.quote(request(c.kind, c.model, c.params, "q"), kKey);
        EXPECT_EQ(quote.credits, c.credits);
        EXPECT_EQ(quote.typicalSeconds, c.typical);
    }
    // The switch goes last because it would override the table prices checked above. The same
    // nano2 request that cost 2 now costs 0.5.
    s().control(JSONValue::object({{"quote", JSONValue::object({{"credits", 0.5}})}}));
    EXPECT_EQ(api.quote(request("image", "nano2", "{}", "q"), kKey).credits, 0.5);
}

// ---- real files ----

struct FileCase {
    // Used as the suffix of the gtest name and as the job's idempotency key. It must therefore be
    // unique and made of letters, digits or underscores.
    const char* name;
    const char* kind;
    const char* model;
    const char* params;
    const char* videoFormat;  // switch "video_format", or null
    // What the service declares, which can differ from what `file` finds in the bytes: music is
    // declared audio/mp4 but detected as audio/x-m4a, and a WAV is audio/wav against audio/x-wav.
    const char* contentType;
    const char* mime;         // `file --mime-type`
    const char* extension;    // what the run names the file
    const char* videoCodec;   // null: no video stream
    const char* audioCodec;   // null: no audio stream
    int width, height;        // 0: not a picture
    double seconds;           // 0: no length
};

// Adding WithParamInterface to the existing fixture keeps its setup and helpers while giving each
// test a FileCase.
class PellamStandInFiles : public PellamStandInGeneration, public ::testing::WithParamInterface<FileCase> {};

// Three accounts of the same file have to agree with the row: what the job's result states, what
// `file` detects and what ffprobe measures.
TEST_P(PellamStandInFiles, ADoneJobDeliversARealFileOfItsKind) {
    const FileCase& c = GetParam();
    if (c.videoFormat) s().control(JSONValue::object({{"video_format", c.videoFormat}}));
    const PellamAPI api = standInAPI();
    // Lip sync rows go without a prompt; the other kinds share one text.
    const std::optional<std::string> prompt =
        std::string_view(c.kind) == "lipsync" ? std::nullopt : std::optional<std::string>("A lighthouse at dusk");
    const PellamJobStatus submitted = api.submit(request(c.kind, c.model, c.params, c.name, prompt), kKey);
    const PellamJobStatus done = finishedJob(api, submitted.jobID);
    ASSERT_EQ(done.state, State::done);
    ASSERT_TRUE(done.result);
    EXPECT_EQ(done.result->contentType, c.contentType);
    // The extension comes from the same function a real run uses, given the declared type, the
    // link and the kind. A kind in the table that fromWire doesn't know would leave nothing to
    // dereference.
    const std::string extension = PellamGeneration::fileExtension(done.result->contentType, done.result->url,
                                                                  *tavlen::PellamGenerationKinds::fromWire(c.kind));
    EXPECT_EQ(extension, c.extension);

    const fs::path file = fetch(api, done.result->url, std::string("result.") + extension);
    EXPECT_EQ(mimeType(file), c.mime);
    const JSONValue probed = probe(file);
    const JSONValue* video = stream(probed, "video");
    const JSONValue* audio = stream(probed, "audio");
    // Checked in both directions, so a clip without sound fails, and so does a sound file that
    // carries a picture stream. These are fatal because the checks below assume that the streams
    // match the row.
    ASSERT_EQ(video != nullptr, c.videoCodec != nullptr) << probed.encodedString();
    ASSERT_EQ(audio != nullptr, c.audioCodec != nullptr) << probed.encodedString();
    if (video) {
        EXPECT_EQ(*video->stringMember("codec_name"), c.videoCodec);
        EXPECT_EQ((*video)["width"]->intValue(), c.width);
        EXPECT_EQ((*video)["height"]->intValue(), c.height);
        // The size the job states must equal the row's too, so it can't drift from the size
        // measured in the file.
        EXPECT_EQ(done.result->width, c.width);
        EXPECT_EQ(done.result->height, c.height);
    }
    if (audio) {
        EXPECT_EQ(*audio->stringMember("codec_name"), c.audioCodec);
    }
    if (c.seconds > 0) {
        const std::string* length = probed["format"] ? probed["format"]->stringMember("duration") : nullptr;
        ASSERT_NE(length, nullptr) << probed.encodedString();
        // The measured length may be off by 0.1 seconds, since encoders work in whole frames. The
        // length the job states is a plain number and has to match almost exactly.
        EXPECT_NEAR(std::stod(*length), c.seconds, 0.1);
        ASSERT_TRUE(done.result->duration);
        EXPECT_NEAR(*done.result->duration, c.seconds, 1e-9);
    }
    // Needs both a codec and a length: a still has a codec but no length, and a sound has a length
    // but no video codec.
    if (c.videoCodec && c.seconds > 0) {
        EXPECT_EQ(done.result->fps, 24.0);
    }
    EXPECT_FALSE(done.result->captionFile) << "nothing asked for a caption";
}

// The expected seconds are not always those asked for. A null duration gives 5, a request for 12
// is delivered as 10, and lip sync takes its length from audio_seconds. The 1.5 second effect
// shows that fractions are kept.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, PellamStandInFiles,
    ::testing::Values(
        FileCase{"image", "image", "nano2", R"({"aspect_ratio":"1:1"})", nullptr, "image/png", "image/png", "png", "png",
                 nullptr, 1024, 1024, 0},
        FileCase{"wideImage", "image", "seedream5-flash", R"({"aspect_ratio":"16:9"})", nullptr, "image/png", "image/png",
                 "png", "png", nullptr, 1024, 576, 0},
        FileCase{"cutout", "image", "ideogram-remove-background", "{}", nullptr, "image/png", "image/png", "png", "png",
                 nullptr, 1024, 1024, 0},
        FileCase{"textToVideo", "text_to_video", "minimax-h3", R"({"duration":6})", nullptr, "video/webm", "video/webm",
                 "webm", "vp9", "opus", 721, 405, 6},
        FileCase{"imageToVideo", "image_to_video", "veo-fast", R"({"duration":4})", nullptr, "video/webm", "video/webm",
                 "webm", "vp9", "opus", 721, 405, 4},
        FileCase{"defaultLength", "text_to_video", "seedance-2-pro", R"({"duration":null})", nullptr, "video/webm",
                 "video/webm", "webm", "vp9", "opus", 721, 405, 5},
        FileCase{"cappedLength", "text_to_video", "seedance-2-pro", R"({"duration":12})", nullptr, "video/webm",
                 "video/webm", "webm", "vp9", "opus", 721, 405, 10},
        FileCase{"mp4", "text_to_video", "veo-fast", R"({"duration":4})", "mp4", "video/mp4", "video/mp4", "mp4", "h264",
                 "aac", 722, 406, 4},
        FileCase{"lipsync", "lipsync", "lipsync-1", R"({"audio_seconds":3,"resolution":"720p"})", nullptr, "video/webm",
                 "video/webm", "webm", "vp9", "opus", 721, 405, 3},
        FileCase{"music", "music", "music-1", R"({"duration":4,"instrumental":true})", nullptr, "audio/mp4", "audio/x-m4a",
                 "m4a", nullptr, "aac", 0, 0, 4},
        FileCase{"musicMp3", "music", "music-1", R"({"duration":3,"audio_format":"mp3"})", nullptr, "audio/mpeg",
                 "audio/mpeg", "mp3", nullptr, "mp3", 0, 0, 3},
        FileCase{"soundEffect", "sound_effect", "sfx-1", R"({"duration":2,"audio_format":"wav"})", nullptr, "audio/wav",
                 "audio/x-wav", "wav", nullptr, "pcm_s16le", 0, 0, 2},
        FileCase{"soundEffectMp3", "sound_effect", "sfx-1", R"({"duration":1.5,"audio_format":"mp3"})", nullptr,
                 "audio/mpeg", "audio/mpeg", "mp3", nullptr, "mp3", 0, 0, 1.5}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// The cutout row in the table above would pass for an opaque PNG of the right size, so
// transparency is checked here, once as the job's metadata claims it and once in the pixel format.
TEST_F(PellamStandInGeneration, ACutoutHasAnAlphaChannel) {
    const PellamAPI api = standInAPI();
    const PellamJobStatus done =
        finishedJob(api, api.submit(request("image", "ideogram-remove-background", "{}", "cut", std::nullopt), kKey).jobID);
    ASSERT_TRUE(done.result);
    EXPECT_EQ(done.result->metadata.at("has_alpha"), JSONValue(true));
    // Kept in a named value because the stream pointer below leads into it.
    const JSONValue probed = probe(fetch(api, done.result->url, "cutout.png"));
    const JSONValue* picture = stream(probed, "video");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(*picture->stringMember("pix_fmt"), "rgba");
}

// ---- captions ----

TEST_F(PellamStandInGeneration, ACaptionComesWhenAskedForAtTheSizeAsked) {
    const PellamAPI api = standInAPI();
    // Runs one captioned or plain job to its end and returns the caption's text, or nothing if the
    // result names no caption file. The key has to be new on each call, as it identifies the job
    // and also names the downloaded file.
    const auto captionOf = [&](const char* params, const std::string& key) -> std::optional<std::string> {
        const PellamJobStatus done = finishedJob(api, api.submit(request("text_to_video", "seedance-2-pro", params, key), kKey).jobID);
        EXPECT_EQ(done.state, State::done);
        if (!done.result || !done.result->captionFile) return std::nullopt;
        EXPECT_TRUE(done.result->captionFile->starts_with("https://127.0.0.1:")) << *done.result->captionFile;
        EXPECT_EQ(done.result->captionStatus, "ready");
        const fs::path file = fetch(api, *done.result->captionFile, key + ".srt");
        // Binary mode keeps line endings as they were sent, so the string's size is the file's
        // size in bytes.
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // An explicit false must give no caption at all, not an empty one.
    EXPECT_FALSE(captionOf(R"({"duration":3,"enable_caption":false})", "plain"));

    const std::optional<std::string> asked = captionOf(R"({"duration":3,"enable_caption":true})", "asked");
    ASSERT_TRUE(asked);
    // The single cue spans the whole clip, from zero to the three seconds asked for.
    EXPECT_EQ(*asked, "1\n00:00:00,000 --> 00:00:03,000\nA stand-in caption.\n\n");

    // The switch captions every video, padded to the catalogue's limit and one byte past it.
    for (const int size : {4096, 4097}) {
        SCOPED_TRACE(size);
        // The request that follows doesn't mention captions, so the switch alone brings them.
        s().control(JSONValue::object({{"caption", true}, {"caption_bytes", size}}));
        const std::optional<std::string> padded = captionOf(R"({"duration":3})", "padded-" + std::to_string(size));
        ASSERT_TRUE(padded);
        // Unpadded, this cue is 53 bytes: 2 for its number line, 30 for the times, 19 for the text
        // and 2 for the closing newlines. Reaching 4096 therefore takes 4043 more bytes.
        EXPECT_EQ(padded->size(), static_cast<std::size_t>(size));
        // The padding starts as spaces right after the text, and the blank line still closes the
        // cue, so the longer file keeps its SRT form.
        EXPECT_TRUE(padded->starts_with("1\n00:00:00,000 --> 00:00:03,000\nA stand-in caption.   ")) << *padded;
        EXPECT_TRUE(padded->ends_with("\n\n"));
    }
    // The caption switch is still on at this point, which is what gives the missing caption its
    // meaning.
    const PellamJobStatus picture = finishedJob(api, api.submit(request("image", "nano2", "{}", "picture"), kKey).jobID);
    ASSERT_TRUE(picture.result);
    EXPECT_FALSE(picture.result->captionFile) << "only videos have captions";
}

// ---- billing and endings ----

TEST_F(PellamStandInGeneration, TheChargeOnDoneIsRefundedOnALaterPoll) {
    // Replaces the plain setup with a billing script that later polls walk through: the poll that
    // finds the job done sees "charged", the next one "refunded", and the last entry then repeats.
    s().useGeneration({JSONValue("charged"), JSONValue("refunded")});
    const PellamAPI api = standInAPI();
    // Four seconds of veo-fast cost 12 credits by the price table, so the balance drops to 88 and
    // returns to 100 after the refund.
    const double quoted = api.quote(request("text_to_video", "veo-fast", R"({"duration":4})", "late"), kKey).credits;
    const PellamJobStatus done =
        finishedJob(api, api.submit(request("text_to_video", "veo-fast", R"({"duration":4})", "late"), kKey).jobID);
    ASSERT_EQ(done.state, State::done);
    ASSERT_TRUE(done.billing);
    EXPECT_EQ(*done.billing->json.stringMember("status"), "charged");
    EXPECT_EQ(PellamBilling::confirmedCharge(*done.billing), quoted);
    EXPECT_EQ(done.creditsCharged, quoted);
    EXPECT_EQ(balance(), 100 - quoted);

    // One more poll moves the script to its second entry. The job stays done with its result; only
    // the billing changes.
    const PellamJobStatus later = api.jobStatus(done.jobID, kKey);
    EXPECT_EQ(later.state, State::done);
    ASSERT_TRUE(later.billing);
    EXPECT_EQ(*later.billing->json.stringMember("status"), "refunded");
    // A refund confirms a charge of zero, which is a known amount. The review at the end of this
    // test has no confirmed charge at all, so callers must keep zero and empty apart.
    EXPECT_EQ(PellamBilling::confirmedCharge(*later.billing), 0.0);
    EXPECT_EQ(later.billing->json["credits_refunded"]->doubleValue(), quoted);
    EXPECT_EQ(later.creditsCharged, 0.0);
    EXPECT_TRUE(later.result) << "the result stays";
    api.jobStatus(done.jobID, kKey);  // the refund repeats and is given back once
    EXPECT_EQ(balance(), 100.0);

    // One job's billing set apart: a review after the charge.
    s().control(JSONValue::object({{"job_set", JSONValue::object({{"id", done.jobID},
                                                                  {"billing_script", JSONValue::array({"pending_review"})}})}}));
    // The script set for this one job takes over from the refund already reported.
    const PellamJobStatus review = api.jobStatus(done.jobID, kKey);
    ASSERT_TRUE(review.billing);
    EXPECT_TRUE(PellamBilling::needsReview(*review.billing));
    EXPECT_FALSE(PellamBilling::confirmedCharge(*review.billing));
}

// The failure is switched on before the submission, then followed from the wire into the client's
// types. Code and message come from the switch's own members, and the reason from its nested
// fields.
TEST_F(PellamStandInGeneration, AFailedJobIsNotChargedAndItsFailureDecodes) {
    s().control(JSONValue::object({{"fail", JSONValue::object({{"code", "content_policy"}, {"message", "The prompt was refused."},
                                                               {"fields", JSONValue::object({{"reason", "policy"}})}})}}));
    const PellamAPI api = standInAPI();
    const PellamJobStatus failed = finishedJob(api, api.submit(request("image", "nano2", "{}", "fails"), kKey).jobID);
    ASSERT_EQ(failed.state, State::failed);
    EXPECT_FALSE(failed.result);
    // The failure also carries the job's id and billing, so an error built from it can show by
    // itself that nothing was charged.
    const std::optional<tavlen::PellamJobFailure> failure = failed.failure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, "The prompt was refused.");
    EXPECT_EQ(failure->code, "content_policy");
    EXPECT_EQ(failure->reason, "policy");
    EXPECT_EQ(failure->jobID, failed.jobID);
    ASSERT_TRUE(failure->billing);
    EXPECT_EQ(*failure->billing->json.stringMember("status"), "not_charged");
    const tavlen::PellamJobError error = tavlen::PellamJobError::failed(*failure);
    EXPECT_TRUE(error.provesNothingCharged(false));
    EXPECT_EQ(balance(), 100.0) << "the reservation came back";
}

// Eight seconds of veo-fast cost 24 credits against a balance of 3, so the submission itself is
// refused with status 402, before there is a job to poll.
TEST_F(PellamStandInGeneration, WithoutCreditsTheSubmissionIsRefusedWithTheRechargeLink) {
    s().control(JSONValue::object({{"balance", 3}}));
    const PellamAPI api = standInAPI();
    // The submission has to throw. If it returns, FAIL ends the test, and an exception of another
    // type is not caught here and fails the test through gtest.
    try {
        api.submit(request("text_to_video", "veo-fast", R"({"duration":8})", "poor"), kKey);
        FAIL() << "a job was made without credits";
    } catch (const tavlen::PellamFailure& refusal) {
        // Fatal, because the server error is read on the next line and belongs to this kind of
        // failure.
        ASSERT_EQ(refusal.kind(), tavlen::PellamFailure::Kind::server);
        EXPECT_EQ(refusal.serverError().status, 402);
        const tavlen::PellamJobError error = tavlen::PellamJobError::request(refusal);
        const std::optional<tavlen::PellamJobFailure> failure = error.failure();
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, "insufficient_credits");
        EXPECT_EQ(failure->rechargeURL, s().url("/recharge"));
        EXPECT_EQ(failure->balance, 3.0);
        EXPECT_EQ(failure->needed, 24.0);
        EXPECT_TRUE(error.provesNothingCharged(true));
        EXPECT_EQ(error.noChargeCode(), "insufficient_credits");
    }
    // The refused submission is counted too. Exactly one also shows that the client did not send
    // it again after the refusal.
    EXPECT_EQ(s().submissions("poor"), 1u);
    EXPECT_EQ(balance(), 3.0);
}

// Sends one request twice under the same key, polls it while it runs, cancels it, and then
// compares the submission counts per key.
TEST_F(PellamStandInGeneration, ASlowJobRunsUntilItIsCancelledAndEachKeyIsCounted) {
    // Twenty running polls are more than the fifteen made below, so the job can't finish before it
    // is cancelled.
    s().control(JSONValue::object({{"running_polls", 20}}));
    const PellamAPI api = standInAPI();
    const PellamJobRequest slow = request("text_to_video", "minimax-h3", R"({"duration":6})", "slow-1");
    const PellamJobStatus submitted = api.submit(slow, kKey);
    // Both submissions must lead to the same job. The balance of 88 further down confirms that the
    // 12 credits were taken once, not twice.
    EXPECT_EQ(api.submit(slow, kKey).jobID, submitted.jobID) << "the same key is the same job";
    // The first poll finds the job queued and the later ones find it running, so this check has to
    // come before the loop.
    EXPECT_EQ(api.jobStatus(submitted.jobID, kKey).state, State::queued);
    for (int poll = 0; poll < 15; ++poll) ASSERT_EQ(api.jobStatus(submitted.jobID, kKey).state, State::running) << poll;
    EXPECT_EQ(balance(), 88.0);

    // Cancelling gives back the full 12 credits, although the job had already been running for
    // fifteen polls.
    const tavlen::PellamCancel cancel = api.cancelJob(submitted.jobID, kKey);
    EXPECT_EQ(cancel.kind, tavlen::PellamCancel::Kind::cancelled);
    EXPECT_EQ(cancel.refunded, 12.0);
    EXPECT_EQ(api.jobStatus(submitted.jobID, kKey).state, State::cancelled);
    EXPECT_EQ(balance(), 100.0);

    api.submit(request("image", "nano2", "{}", "other key"), kKey);
    // Counts submissions received, not jobs made: the repeated key gives 2 for its single job. A
    // key that was never sent counts as 0.
    EXPECT_EQ(s().submissions("slow-1"), 2u);
    EXPECT_EQ(s().submissions("other key"), 1u);
    EXPECT_EQ(s().submissions("never sent"), 0u);
}

}  // namespace
