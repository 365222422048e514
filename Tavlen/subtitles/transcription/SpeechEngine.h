#pragma once
// The on-device recogniser behind the speech transcription service: which locales it can
// transcribe and has installed, the reservation of a locale's model, and the analysis of one
// audio file into results. Results come as the recogniser reports them: interim (volatile)
// texts, then final results whose runs carry the audio time range and confidence of a word.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/tracks/TranscriptLedger.h"

namespace tavlen {

struct SpeechRun {
    std::string text;
    std::optional<SourceRange> audioTimeRange;  // seconds of the analysed file
    std::optional<double> confidence;
};

struct SpeechResult {
    bool isFinal = false;
    std::string text;             // the whole text (what a volatile result shows)
    std::vector<SpeechRun> runs;  // final results only
};

// One analysis of one file; `cancel` may come from any thread and makes `analyze` end early
// with what was recognised so far.
class SpeechAnalysis {
public:
    virtual ~SpeechAnalysis() = default;
    // Reports every result in order; throws when the analysis fails.
    virtual void analyze(const std::function<void(const SpeechResult&)>& onResult) = 0;
    virtual void cancel() = 0;
};

// How far an installation of a model has come; written by the installer, read by any thread.
struct SpeechInstallProgress {
    std::atomic<double> fractionCompleted{0};
};

// A model the engine can install, with the progress of that installation.
class SpeechInstallation {
public:
    virtual ~SpeechInstallation() = default;
    virtual std::shared_ptr<SpeechInstallProgress> progress() const = 0;
    virtual void downloadAndInstall() = 0;  // throws on failure
};

class SpeechEngine {
public:
    enum class AssetStatus { unsupported, supported, downloading, installed };

    virtual ~SpeechEngine() = default;
    // Identifiers of the locales whose models are installed.
    virtual std::vector<std::string> installedLocales() = 0;
    // The supported locale that stands for `identifier`, or nullopt.
    virtual std::optional<std::string> supportedLocale(const std::string& identifier) = 0;
    virtual AssetStatus status(const std::string& locale) = 0;
    // Keeps the locale's model ready until it is given back; throws when it cannot.
    virtual void reserve(const std::string& locale) = 0;
    virtual void releaseReservation(const std::string& locale) = 0;
    // What to install for the locale; nullptr when nothing needs installing. Throws on failure.
    virtual std::unique_ptr<SpeechInstallation> installationRequest(const std::string& locale) = 0;
    // An analysis of the file with the locale's model; throws when the file cannot be opened.
    virtual std::unique_ptr<SpeechAnalysis> openAnalysis(const std::string& file, const std::string& locale) = 0;
};

// The user's preferred languages from the locale environment (LANGUAGE, then LC_ALL,
// LC_MESSAGES or LANG), as BCP 47 identifiers in order.
std::vector<std::string> preferredLanguages();

}  // namespace tavlen
