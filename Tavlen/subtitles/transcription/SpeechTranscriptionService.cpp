/*
 * Turns an audio file into timed words by running a speech engine's analysis and folding its
 * results into a list. A caller settles on a locale, calls prepare to take a lease on its model,
 * then transcribe, and gives the lease back itself. While an analysis runs, activeAnalyzer_ points
 * at it under lock_, which is how cancel and isTranscribing see it from other threads. transcribe
 * keeps ownership, so it clears the pointer before the analysis is destroyed.
 */
#include "Tavlen/subtitles/transcription/SpeechTranscriptionService.h"

#include <algorithm>
#include <set>

#include "model/project/Localized.h"
#include "Tavlen/subtitles/transcription/PocketSphinxEngine.h"
#include "Tavlen/subtitles/transcription/SpeechModelLeases.h"
#include "platform/text/Spaces.h"

namespace tavlen {

LanguageUndetectedError::LanguageUndetectedError()
    : std::runtime_error(
          localized("Couldn't confidently detect the spoken language. Pick it in the panel and generate again.")) {}

SpeechTranscriptionService::SpeechTranscriptionService()
    : SpeechTranscriptionService(PocketSphinxEngine::system(), SpeechModelLeases::shared()) {}

SpeechTranscriptionService::SpeechTranscriptionService(SpeechEngine& engine, SpeechModelLeases& leases)
    : engine_(engine), leases_(leases) {}

void SpeechTranscriptionService::collect(const SpeechResult& result, const VolatileCallback& onVolatile, double offset,
                                         std::vector<TimedWord>& words) {
    if (!result.isFinal) {
        if (onVolatile) onVolatile(result.text);
        return;
    }
    for (const auto& run : result.runs) {
        if (platform::text::trimWhiteSpace(run.text).empty()) continue;
        if (!run.audioTimeRange) continue;
        // Times move from the cut file to its source: a run at 1.5 to 2.0 s with offset 10 becomes
        // a word at 11.5 to 12.0 s. The text keeps its surrounding spaces.
        words.push_back(TimedWord{run.text, run.audioTimeRange->start + offset, run.audioTimeRange->end + offset,
                                  run.confidence});
    }
}

std::vector<TimedWord> SpeechTranscriptionService::transcribe(const std::string& file, const std::string& locale,
                                                              const VolatileCallback& onVolatile, double offset) {
    std::unique_ptr<SpeechAnalysis> analysis = engine_.openAnalysis(file, locale);
    {
        // The lock covers only the pointer change; held through analyze, it would make cancel wait
        // until the analysis was over.
        std::lock_guard guard(lock_);
        activeAnalyzer_ = analysis.get();
    }
    std::vector<TimedWord> words;
    try {
        analysis->analyze([&](const SpeechResult& r) { collect(r, onVolatile, offset, words); });
    } catch (...) {
        // Cleared before the rethrow unwinds the stack, or cancel could call an analysis that is
        // already destroyed.
        std::lock_guard guard(lock_);
        activeAnalyzer_ = nullptr;
        throw;
    }
    std::lock_guard guard(lock_);
    activeAnalyzer_ = nullptr;
    return words;
}

void SpeechTranscriptionService::cancel() {
    // The analysis lives until transcribe() has cleared it under the same lock.
    std::lock_guard guard(lock_);
    if (activeAnalyzer_) activeAnalyzer_->cancel();
}

bool SpeechTranscriptionService::isTranscribing() const {
    std::lock_guard guard(lock_);
    return activeAnalyzer_ != nullptr;
}

void SpeechTranscriptionService::prepare(const std::string& locale, const ProgressCallback& onProgress) {
    const auto status = engine_.status(locale);
    if (status == SpeechEngine::AssetStatus::unsupported)
        throw ServiceError(localizedFormat("Speech transcription doesn't support \u201c%@\u201d on this computer.", locale));
    // Taken outside the try block: if this throws, no lease was counted and there is none to give
    // back.
    leases_.acquire(locale);
    if (status == SpeechEngine::AssetStatus::installed) return;
    std::unique_ptr<SpeechInstallation> request;
    try {
        request = engine_.installationRequest(locale);
        // Having nothing to install counts as prepared, so the lease stays with the caller.
        if (!request) return;
        if (onProgress) onProgress(request->progress());
        request->downloadAndInstall();
    } catch (...) {
        leases_.release(locale);
        throw;
    }
}

void SpeechTranscriptionService::setPreferredLanguages(std::optional<std::vector<std::string>> languages) {
    preferred_ = std::move(languages);
}

std::vector<std::string> SpeechTranscriptionService::preferredLanguageList() const {
    return preferred_ ? *preferred_ : preferredLanguages();
}

std::optional<std::string> SpeechTranscriptionService::preferredInstalledLocale() {
    std::vector<std::string> installed = engine_.installedLocales();
    const std::set<std::string> installedSet(installed.begin(), installed.end());
    std::sort(installed.begin(), installed.end());
    std::vector<std::string> candidates = preferredLanguageList();
    candidates.insert(candidates.end(), installed.begin(), installed.end());
    // The engine maps each candidate to its own identifier before the lookup, so a preferred "de"
    // can match an installed "de-DE". Sorting the installed ones makes the fallback the same on
    // every run.
    for (const auto& c : candidates) {
        const auto supported = engine_.supportedLocale(c);
        if (supported && installedSet.contains(*supported)) return supported;
    }
    return std::nullopt;
}

}  // namespace tavlen
