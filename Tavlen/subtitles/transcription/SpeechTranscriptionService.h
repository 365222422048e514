#pragma once
// On-device recognition of one audio file into timed words, shifted by an offset so the words
// carry the times of the source the file was cut from; the preparation of a locale's model
// (support check, lease, installation) and the choice of an installed locale that matches the
// user's languages. One transcription at a time per service; `cancel` may come from any thread.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Tavlen/subtitles/transcription/SpeechEngine.h"
#include "core/tracks/TimedWord.h"

namespace tavlen {

class SpeechModelLeases;

// No candidate language was recognised confidently enough; callers test for it by its type.
class LanguageUndetectedError : public std::runtime_error {
public:
    LanguageUndetectedError();
};

class SpeechTranscriptionService {
public:
    class ServiceError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
    using VolatileCallback = std::function<void(const std::string&)>;
    using ProgressCallback = std::function<void(std::shared_ptr<SpeechInstallProgress>)>;

    // On the system's engine and the application's leases.
    SpeechTranscriptionService();
    SpeechTranscriptionService(SpeechEngine& engine, SpeechModelLeases& leases);

    // The file's words in recognition order, every time plus `offset`. The locale must be
    // prepared. Throws what opening or analysing the file throws.
    std::vector<TimedWord> transcribe(const std::string& file, const std::string& locale,
                                      const VolatileCallback& onVolatile, double offset);
    // Stops the transcription in progress, if any; returns at once.
    void cancel();
    bool isTranscribing() const;

    // Leaves the caller holding one lease on the locale, to give back with
    // leases().release(locale) after transcribing. Throws ServiceError for an unsupported
    // locale, or what the reservation or installation throws (then no lease is held).
    void prepare(const std::string& locale, const ProgressCallback& onProgress);
    // The first installed locale in the order of the user's languages, then the installed
    // identifiers sorted.
    std::optional<std::string> preferredInstalledLocale();
    // The preferred-language list is the locale environment's unless a test hands one in.
    void setPreferredLanguages(std::optional<std::vector<std::string>> languages);
    std::vector<std::string> preferredLanguageList() const;

    SpeechEngine& engine() { return engine_; }
    SpeechModelLeases& leases() { return leases_; }

    // Folds one result into the word list: a volatile result only reaches the callback; a
    // final one adds a word for every run with text and an audio time range.
    static void collect(const SpeechResult& result, const VolatileCallback& onVolatile, double offset,
                        std::vector<TimedWord>& words);

private:
    SpeechEngine& engine_;
    SpeechModelLeases& leases_;
    mutable std::mutex lock_;
    SpeechAnalysis* activeAnalyzer_ = nullptr;
    std::optional<std::vector<std::string>> preferred_;
};

}  // namespace tavlen
