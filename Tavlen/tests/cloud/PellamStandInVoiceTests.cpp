// The stand-in's voices, spoken to through the real client: the two voice models of its
// catalogue with their languages and limits, jobs that speak their prompt (judged by ffprobe),
// the refusals of a prompt it cannot take, the clone reference it needs uploaded, each billing
// scenario as the client reads it, and the watched file of each submission.
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/catalog/PellamCatalog.h"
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

namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;
using tavlen::PellamAPI;
using tavlen::PellamBilling;
using tavlen::PellamJobRequest;
using tavlen::PellamJobStatus;
using State = PellamJobStatus::State;

constexpr const char* kKey = cloudtest::kStandInKey;
constexpr const char* kPreset = "pellam-voice-1";
constexpr const char* kClone = "pellam-voice-clone-1";

class PellamStandInVoice : public cloudtest::StandInSuite {
protected:
    void SetUp() override {
        StandInSuite::SetUp();
        // A skip or fatal failure in the base only ends the base's function, so it has to be asked
        // for here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ORVIK_REQUIRE_TOOL("ffprobe");
        ORVIK_REQUIRE_TOOL("espeak-ng");
        out_ = ownFolder();
    }

    // The defaults make a request that is accepted, so a case changes only what it is about. The
    // key has no default: a repeated one would find the earlier job instead of making a new one.
    static PellamJobRequest voice(std::string prompt, std::string key, std::string language = "en",
                                  std::string voiceID = "aria") {
        PellamJobRequest r;
        r.kind = "voice";
        r.model = kPreset;
        r.prompt = std::move(prompt);
        r.params = {{"voice", voiceID}, {"language_code", language}};
        r.idempotencyKey = std::move(key);
        return r;
    }
    // This kind names its language parameter language, where the preset voice uses language_code.
    // Without a reference the input is left out entirely rather than sent empty, which the refusal
    // case needs.
    static PellamJobRequest clone(std::string prompt, std::string key, std::optional<std::string> reference,
                                  std::string language = "en_us") {
        PellamJobRequest r;
        r.kind = "voice_clone";
        r.model = kClone;
        r.prompt = std::move(prompt);
        r.params = {{"language", language}};
        if (reference) r.inputs.emplace("reference_audio_url", *reference);
        r.idempotencyKey = std::move(key);
        return r;
    }
    // A balance that is no number gives -1, a value no case expects, so it shows up as a failed
    // comparison.
    static double balance() {
        const auto reply = s().call("GET", s().baseURL() + "/me", nullptr, {{"Authorization", std::string("Bearer ") + kKey}});
        return JSONValue::decode(reply.body)["credits"]->operator[]("balance")->doubleValue().value_or(-1);
    }
    // A spoken reference, uploaded as the voice-over uploads its clip.
    std::string uploadedReference(const PellamAPI& api) const {
        // The clip is a six-second 200 Hz tone made on the spot, so the tests need no audio file
        // of their own.
        const fs::path wav = out_ / "reference.wav";
        EXPECT_EQ(referencetest::runTool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                                    "sine=frequency=200:sample_rate=16000:duration=6", "-c:a",
                                                    "pcm_s16le", wav.string()})
                      .status,
                  0);
        // The address returned is what clone() takes as its reference; an address that was never
        // uploaded is refused.
        return api.upload(wav, "audio/wav", "audio", kKey, [](double) {});
    }

    // Made anew in SetUp, it holds the reference, the downloads and the watched file.
    fs::path out_;
};

TEST_F(PellamStandInVoice, TheCatalogueOffersAPresetAndACloningVoiceWithTheirLanguagesAndLimits) {
    const tavlen::PellamCatalog catalog = standInAPI().models(kKey);
    const tavlen::PellamModel* preset = catalog.model(kPreset, "voice");
    const tavlen::PellamModel* cloning = catalog.model(kClone, "voice_clone");
    ASSERT_NE(preset, nullptr);
    ASSERT_NE(cloning, nullptr);
    EXPECT_EQ(preset->limit("max_characters"), 2500.0);
    EXPECT_EQ(preset->choices("voice"), (std::vector<std::string>{"aria", "basil", "cora"}));
    EXPECT_EQ(cloning->choices("language"),
              (std::vector<std::string>{"cmn", "de", "en_gb", "en_us", "es", "fr_fr", "pt_br"}));
    // The cloning voice has a limit for each language rather than a single one, so the member is
    // an object and is looked up directly instead of through limit().
    const auto limits = cloning->limits.find("max_characters_by_language");
    ASSERT_NE(limits, cloning->limits.end());
    const JSONValue* byLanguage = &limits->second;
    EXPECT_EQ((*byLanguage)["cmn"]->doubleValue(), 300.0);
    EXPECT_EQ((*byLanguage)["en_us"]->doubleValue(), 1000.0);
}

// Each job is followed through its price, its content type and the file itself. ffprobe looks at
// the downloaded bytes, so a file that merely carries the right label would not pass.
TEST_F(PellamStandInVoice, AVoiceJobSpeaksItsPromptIntoMP3AndAClonedOneIntoWAV) {
    const PellamAPI api = standInAPI();
    const std::string reference = uploadedReference(api);
    const std::string prompt = "The morning train was late again.\nWe waited on the platform.";
    struct Case {
        const char* name;
        PellamJobRequest request;
        const char* contentType;
        const char* codec;
    };
    const std::vector<Case> cases{
        {"preset", voice(prompt, "preset-1"), "audio/mpeg", "mp3"},
        {"another preset voice", voice(prompt, "preset-2", "en", "basil"), "audio/mpeg", "mp3"},
        {"clone", clone(prompt, "clone-1", reference), "audio/wav", "pcm_s16le"},
        {"clone in Mandarin", clone("早上好，我们去河边走走。", "clone-2", reference, "cmn"), "audio/wav", "pcm_s16le"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read before the submission, because that is when the credits are taken.
        const double before = balance();
        const PellamJobStatus done = finishedJob(api, api.submit(c.request, kKey).jobID);
        ASSERT_EQ(done.state, State::done);
        ASSERT_TRUE(done.result);
        EXPECT_EQ(done.result->contentType, c.contentType);
        // Counts characters, not bytes: in UTF-8 the bytes after the first of a character have the
        // form 10xxxxxx and are skipped. The Mandarin prompt has 12 characters in 36 bytes.
        const std::size_t scalars = [&] {
            std::size_t n = 0;
            for (unsigned char ch : *c.request.prompt) n += (ch & 0xC0) != 0x80;
            return n;
        }();
        // The English prompt has 60 characters: 0.60 credits for a preset voice, 1.20 for a clone.
        // The Mandarin one costs 12 x 0.02 = 0.24.
        const double per = c.request.kind == "voice" ? 0.01 : 0.02;
        EXPECT_NEAR(before - balance(), std::round(scalars * per * 1e4) / 1e4, 1e-9) << "priced by characters";

        const fs::path file = out_ / (std::string(c.name) + (c.request.kind == "voice" ? ".mp3" : ".wav"));
        api.download(done.result->url, file, [](double) {});
        const referencetest::ToolRun probe = referencetest::runTool(
            "ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,channels,sample_rate:format=duration", "-of",
                        "json", file.string()});
        ASSERT_EQ(probe.status, 0);
        const JSONValue facts = JSONValue::decode(probe.out);
        const JSONValue& stream = (*facts["streams"]->arrayValue())[0];
        EXPECT_EQ(*stream.stringMember("codec_name"), c.codec);
        EXPECT_EQ(stream["channels"]->intValue(), 1);
        // ffprobe writes the sample rate and the duration as strings but the channel count as a
        // number, hence the different ways of reading them.
        EXPECT_EQ(*stream.stringMember("sample_rate"), "24000");
        // Two spoken sentences last seconds, not a blip.
        EXPECT_GT(std::stod(*facts["format"]->stringMember("duration")), 1.5);
    }
}

// Each refusal must reach the client as a 400 with its code, prove that nothing was charged, and
// leave the balance alone.
TEST_F(PellamStandInVoice, APromptTheModelCannotTakeIsRefusedUnchargedBeforeAnyJob) {
    const PellamAPI api = standInAPI();
    const std::string reference = uploadedReference(api);
    struct Case {
        const char* name;
        PellamJobRequest request;
        const char* code;
        bool quoteRefuses;  // a quote carries no inputs, so only the reference passes it
    };
    // The long prompts are one character past their limits of 1000, 300 and 2500. A prompt of
    // blanks counts as none. The 300 characters quoted at the end are still allowed and cost 300 x
    // 0.02 = 6 credits.
    const std::vector<Case> cases{
        {"clone without a reference", clone("Hello there.", "r1", std::nullopt), "invalid_request", false},
        {"clone with a reference never uploaded", clone("Hello there.", "r2", s().url("/originals/0123456789abcdef/reference.wav")),
         "invalid_request", false},
        {"clone in a language it lacks", clone("Konnichiwa.", "r3", reference, "ja"), "unsupported_language", true},
        {"clone past its English limit", clone(std::string(1001, 'a'), "r4", reference), "prompt_too_long", true},
        {"clone past its Mandarin limit", clone(std::string(301, 'a'), "r5", reference, "cmn"), "prompt_too_long", true},
        {"preset in a language it lacks", voice("Hallo.", "r6", "nl"), "unsupported_language", true},
        {"preset past its limit", voice(std::string(2501, 'a'), "r7"), "prompt_too_long", true},
        {"preset without a prompt", voice("   ", "r8"), "invalid_request", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            api.submit(c.request, kKey);
            ADD_FAILURE() << "a job was made";
        } catch (const tavlen::PellamFailure& refusal) {
            // Checked first and fatally, as the server error is read from the failure right after.
            ASSERT_EQ(refusal.kind(), tavlen::PellamFailure::Kind::server);
            EXPECT_EQ(refusal.serverError().status, 400);
            const tavlen::PellamJobError error = tavlen::PellamJobError::request(refusal);
            const std::optional<tavlen::PellamJobFailure> failure = error.failure();
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->code, c.code);
            EXPECT_TRUE(error.provesNothingCharged(true));
        }
        // Still the full starting balance after each case, so the uploaded reference cost nothing
        // either.
        EXPECT_EQ(balance(), 100.0);
        // Both reference cases pass the quote and fail only on submission, so a good quote does
        // not promise that the job will be taken.
        if (c.quoteRefuses) {
            EXPECT_THROW(api.quote(c.request, kKey), tavlen::PellamFailure) << "the quote refuses it too";
        } else {
            EXPECT_NO_THROW(api.quote(c.request, kKey));
        }
    }
    // At the limit it is taken.
    EXPECT_EQ(api.quote(clone(std::string(300, 'a'), "r9", reference, "cmn"), kKey).credits, 6.0);
}

TEST_F(PellamStandInVoice, EachBillingScenarioEndsAndBillsAsItsWordSays) {
    // Each new job takes the next word of the list. The sixth job finds the list used up and ends
    // like a charged one.
    s().useVoiceScenarios({"not_charged", "uncertain", "refunded", "review", "charged"});
    const PellamAPI api = standInAPI();
    struct Case {
        const char* scenario;
        State state;
        std::optional<double> confirmed;  // PellamBilling::confirmedCharge of the last answer
        double kept;                      // credits the stand-in keeps
    };
    // 100 characters: 1 credit each job.
    const std::string prompt(100, 'a');
    // An empty confirmed charge means the billing settles no amount: for uncertain and review the
    // credit is kept, yet the client may not report it as a sure charge.
    const std::vector<Case> cases{
        {"not_charged", State::failed, 0.0, 0},
        {"uncertain", State::failed, std::nullopt, 1},
        {"refunded", State::done, 0.0, 0},
        {"review", State::done, std::nullopt, 1},
        {"charged", State::done, 1.0, 1},
        {"past the list", State::done, 1.0, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        const double before = balance();
        // The counter gives each job a fresh key; a repeated one would return an earlier job and
        // use up no scenario.
        const PellamJobStatus end = finishedJob(api, api.submit(voice(prompt, "scenario-" + std::to_string(++n)), kKey).jobID);
        ASSERT_EQ(end.state, c.state);
        // A failed job carries its billing inside its failure, a finished one directly in the
        // status.
        const std::optional<PellamBilling> billing =
            end.state == State::failed ? end.failure()->billing : end.billing;
        ASSERT_TRUE(billing);
        EXPECT_EQ(PellamBilling::confirmedCharge(*billing), c.confirmed);
        // A refund is given back on the poll that first shows it.
        EXPECT_NEAR(before - balance(), c.kept, 1e-9);
    }
}

// The file changes between submissions, and each record must hold the text of its own moment. This
// lets a test prove that something was written to disk before a request went out.
TEST_F(PellamStandInVoice, EachSubmissionRecordsTheWatchedFileAsItWasWhenItArrived) {
    const fs::path watched = out_ / "voiceover-recovery.json";
    s().watchFile(watched);
    const PellamAPI api = standInAPI();
    // The watched file does not exist yet at this point.
    api.submit(voice("One.", "w1"), kKey);
    // The stream is a temporary, closed at the end of the statement, so the text is in the file
    // before the next submission leaves.
    std::ofstream(watched) << R"({"submitted":[0]})";
    api.submit(voice("Two.", "w2"), kKey);
    std::ofstream(watched) << R"({"submitted":[0,1]})";
    api.submit(voice("Three.", "w3"), kKey);
    const auto posts = s().received("POST", "/api/orvik/v1/jobs");
    ASSERT_EQ(posts.size(), 3u);
    // The member is there but null: the file was looked for and not found, which differs from not
    // having been watched.
    EXPECT_TRUE(posts[0]["watched"] && posts[0]["watched"]->isNull());
    EXPECT_EQ(*posts[1].stringMember("watched"), R"({"submitted":[0]})");
    EXPECT_EQ(*posts[2].stringMember("watched"), R"({"submitted":[0,1]})");
}

}  // namespace
