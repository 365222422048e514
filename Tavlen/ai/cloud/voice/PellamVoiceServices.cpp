/*
 * Supplies the working defaults for what a voice-over run calls outside itself; standard() binds
 * each function field to its static counterpart. Key problems leave here as AIToolError and a
 * stopped transcription as PellamVoiceCancelled, so the run can tell a stop from a failure. The
 * functions share no state beyond the key cache.
 */
#include "Tavlen/ai/cloud/voice/PellamVoiceServices.h"

#include "Tavlen/ai/cloud/voice/PellamVoiceAlignment.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceRunErrors.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/cloud/key/KeychainSecretCache.h"
#include "Tavlen/cloud/key/PellamKey.h"

#include <memory>
#include <variant>

namespace tavlen {

PellamVoiceServices PellamVoiceServices::standard() {
    PellamVoiceServices services;
    services.api = PellamAPI::standard();
    services.key = [] { return standardKey(); };
    services.locale = [](const std::string& language) { return standardLocale(language); };
    services.transcribe = [](const std::filesystem::path& file, const std::string& locale, std::stop_token stop) {
        return standardTranscribe(file, locale, std::move(stop));
    };
    return services;
}

std::string PellamVoiceServices::standardKey() { return standardKey(KeychainSecretCache::shared()); }

std::string PellamVoiceServices::standardKey(KeychainSecretCache& cache) {
    PellamKeyRead read = readPellamKey(cache, true);
    if (const auto* problem = std::get_if<PellamKeyUnavailable>(&read)) throw AIToolError(problem->toolMessage());
    std::string key = std::get<std::string>(std::move(read));
    // What the keyring holds is outside input: a stored text that could not be sent as a key is none.
    if (!pellamKeyUsable(key)) throw AIToolError(PellamKeyUnavailable{}.toolMessage());
    return key;
}

std::string PellamVoiceServices::standardLocale(const std::string& language) { return voiceTranscriptionLocale(language); }

std::vector<TimedWord> PellamVoiceServices::standardTranscribe(const std::filesystem::path& file,
                                                               const std::string& locale, std::stop_token stop) {
    if (stop.stop_requested()) throw PellamVoiceCancelled();
    const auto stopper = std::make_shared<VoiceTranscriptionStop>();
    // Links the stop token to the recogniser's own stop object, which the callback co-owns. If the
    // stop comes between the test above and this line, the constructor runs the callback at once,
    // so it is not lost. As a local, the callback is unregistered when the function ends.
    const std::stop_callback onStop(stop, [stopper] { stopper->stop(); });
    try {
        return transcribeVoiceFile(file, locale, stopper);
    } catch (...) {
        // A stopped recogniser ends with its own cancellation, or with whatever it broke off in.
        if (stop.stop_requested()) throw PellamVoiceCancelled();
        throw;
    }
}

}  // namespace tavlen
