// The standard services of a cloud voice-over run: the key read from the keyring (each key
// problem given as the AI tool's text), the transcription locale refused in words that name this
// computer's English speech model, and a transcription that is stopped before it starts.
#include "Tavlen/ai/cloud/voice/PellamVoiceServices.h"

#include "Tavlen/ai/cloud/voice/PellamVoiceRunErrors.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/key/KeychainSecretCache.h"
#include "Tavlen/tests/cloud/account/AccountTestSupport.h"
#include "Tavlen/tests/cloud/key/KeyProblemCases.h"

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

}  // namespace
}  // namespace tavlen::testing
