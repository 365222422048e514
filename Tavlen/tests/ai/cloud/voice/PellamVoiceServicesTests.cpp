// The standard services of a cloud voice-over run: the key read from the keyring (each key
// problem given as the AI tool's text), the transcription locale refused in words that name this
// computer's English speech model, the on-device transcription's words, and a transcription
// that is stopped before it starts.
#include "Tavlen/ai/cloud/voice/PellamVoiceServices.h"

#include "Tavlen/ai/cloud/voice/PellamVoiceAlignment.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceRunErrors.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/key/KeychainSecretCache.h"
#include "Tavlen/subtitles/transcription/PocketSphinxEngine.h"
#include "Tavlen/tests/cloud/account/AccountTestSupport.h"
#include "Tavlen/tests/cloud/key/KeyProblemCases.h"
#include "Tavlen/tests/cloud/voice/VoiceCheckpointFixture.h"
#include "Tavlen/tests/media/MediaFixtures.h"

#include <gtest/gtest.h>

namespace tavlen::testing {
namespace {

struct VoiceKeyring {
    std::shared_ptr<accounttest::MemoryKeyStore> keys = std::make_shared<accounttest::MemoryKeyStore>();
    KeychainSecretCache cache{KeychainSecret{"com.tavlen.Tavlen.pellam", "api-key", "Orvik Pellam API key",
                                             "pellam-key", keys}};
};

std::string keyRefusal(KeychainSecretCache& cache) {
    try {
        PellamVoiceServices::standardKey(cache);
    } catch (const AIToolError& error) {
        return error.what();
    }
    return "<a key was given>";
}

TEST(PellamVoiceServices, AKeyProblemIsTheToolTextOfThatProblem) {
    for (const cloudtest::KeyProblemCase& c : cloudtest::keyProblemCases()) {
        SCOPED_TRACE(c.name);
        VoiceKeyring keyring;
        keyring.keys->put(c.stored);
        keyring.keys->readStatus = c.readStatus;
        EXPECT_EQ(keyRefusal(keyring.cache), c.text);
    }
    // The keyring is asked without ever prompting the user, and a stored key is given as it is.
    VoiceKeyring keyring;
    const std::string key = "pk_abcdefghijABCDEFGHIJ0123456789";
    keyring.keys->put(key);
    EXPECT_TRUE(PellamVoiceServices::standardKey(keyring.cache) == key);
    EXPECT_EQ(keyring.keys->reads.load(), 1);
}

TEST(PellamVoiceServices, TheLocaleRefusalNamesThisComputersEnglishModelAndTheRecoveryAdvice) {
    for (const std::string language : {"fr", "zh-Hans", "de-DE"}) {
        try {
            PellamVoiceServices::standardLocale(language);
            ADD_FAILURE() << language << " was accepted";
        } catch (const AIToolError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Splitting several cloned lines needs this computer's speech transcription model for " + language +
                          ", and its only on-device speech model is PocketSphinx's US English one. For a failed "
                          "voiceover, keep its recovery_file and existing audio; do not generate it again.");
        }
    }
}

TEST(PellamVoiceServices, TheStandardRecordCarriesTheThreeStandardFunctionsAndTheServicesClient) {
    const PellamVoiceServices services = PellamVoiceServices::standard();
    EXPECT_EQ(services.api.base, PellamAPI::standard().base);
    EXPECT_EQ(services.api.version, PellamAPI::appVersion());
    ASSERT_TRUE(services.key && services.locale && services.transcribe);
    EXPECT_THROW(services.locale("fr"), AIToolError);
    // A stopped run never starts the recogniser, whatever the file.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(services.transcribe("/nonexistent/voice.wav", "en-US", stop.get_token()), PellamVoiceCancelled);
}

// The words are the on-device transcription's own, unchanged (that transcription is judged by
// the command-line recogniser in its own tests).
TEST(PellamVoiceServices, TheStandardTranscriptionGivesTheOnDeviceWordsUnchanged) {
    ORVIK_REQUIRE_TOOL("espeak-ng");
    ORVIK_REQUIRE_JUDGE(!PocketSphinxEngine().installedLocales().empty(), "the pocketsphinx-en-us model");
    VoiceScratch scratch;
    const fs::path wav = scratch.root() / "batch-0.wav";
    ASSERT_EQ(mediatest::runTool({"espeak-ng", "-v", "en-us", "-s", "140", "-w", wav.string(),
                                  "The morning train was late. We waited on the platform."})
                  .exitCode,
              0);
    const std::string locale = PellamVoiceServices::standardLocale("en-GB");
    std::stop_source running;
    const std::vector<TimedWord> words = PellamVoiceServices::standardTranscribe(wav, locale, running.get_token());
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words, transcribeVoiceFile(wav, locale));
}

}  // namespace
}  // namespace tavlen::testing
