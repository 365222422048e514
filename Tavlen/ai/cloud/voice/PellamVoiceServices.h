#pragma once
// What a cloud voice-over run reaches the outside world through: the service client, the
// user's key, the speech model's locale for a language and on-device transcription. One
// replaceable record, so that tests drive a run with their own. Every function blocks and is
// called on the run's worker thread.
#include "Tavlen/cloud/api/PellamAPI.h"
#include "core/tracks/TimedWord.h"

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace tavlen {

class KeychainSecretCache;

struct PellamVoiceServices {
    PellamAPI api;
    // The key, read fresh from the keyring. A key problem (none set, the keyring refusing or
    // failing) throws AIToolError with the problem's tool message.
    std::function<std::string()> key;
    // The transcription locale of a language code; throws AIToolError when this computer has no
    // speech model for it.
    std::function<std::string(const std::string& language)> locale;
    // The words of a voice file, seconds from its start; throws on failure, and
    // PellamVoiceCancelled once `stop` is triggered.
    std::function<std::vector<TimedWord>(const std::filesystem::path& file, const std::string& locale, std::stop_token stop)>
        transcribe;

    // The service from the process environment with the three standard functions below.
    static PellamVoiceServices standard();
    static std::string standardKey();
    // The same from another key cache (tests hand in a keyring of their own).
    static std::string standardKey(KeychainSecretCache& cache);
    static std::string standardLocale(const std::string& language);
    static std::vector<TimedWord> standardTranscribe(const std::filesystem::path& file, const std::string& locale,
                                                     std::stop_token stop);
};

}  // namespace tavlen
