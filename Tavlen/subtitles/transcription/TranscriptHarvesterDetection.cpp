/*
 * Guesses the spoken language by transcribing one short window with several locales and comparing
 * the results. detectLanguage first probes the clips for a window with speech, then gathers
 * candidate locales from the file's declared language, the user's preferences and the installed
 * models. Each candidate transcribes that same window, and the collected words decide the winner.
 * Every successful prepare is paired with a release, also when transcription throws.
 */
#include <algorithm>
#include <set>

#include "model/project/Localized.h"
#include "Tavlen/media/audio/AudioWindowReader.h"
#include "Tavlen/subtitles/transcription/SpeechModelLeases.h"
#include "Tavlen/subtitles/transcription/TranscriptHarvester.h"
#include "Tavlen/subtitles/transcription/TranscriptHarvesterFolder.h"
#include "core/tracks/SubtitleLanguageDetection.h"
#include "platform/media/AudioLanguageTag.h"

namespace tavlen {

namespace fs = std::filesystem;

std::optional<std::string> TranscriptHarvester::declaredLanguage(const std::vector<SoundClip>& clips) const {
    for (const auto& clip : clips) {
        const auto tag = languageTagOf ? languageTagOf(clip.url) : platform::media::firstAudioLanguageTag(clip.url);
        if (tag && !tag->empty() && *tag != "und") return tag;
    }
    return std::nullopt;
}

std::string TranscriptHarvester::detectLanguage(const std::vector<SoundClip>& clips) const {
    postStage(TranscriptionStage::detectingLanguage());
    checkCancelled();
    postProgress(0.01);
    // The folder has to live until the last candidate has run, because the probed file in it is
    // transcribed again by each of them.
    const HarvestFolder work;
    const std::optional<std::string> fallback = service->preferredInstalledLocale();

    const auto readClip = [&](const SoundClip& clip, double start, double end) {
        return read(clip.url, start, end, work.path());
    };
    const auto hasSpeech = [&](const SoundClip&, const fs::path& file, double start, double) {
        // Without an installed locale there is nothing to test with, so the first window that can
        // be read is accepted.
        if (!fallback) return true;
        service->prepare(*fallback, {});
        std::vector<TimedWord> words;
        try {
            words = service->transcribe(file.string(), *fallback, {}, start);
        } catch (...) {
            service->leases().release(*fallback);
            throw;
        }
        service->leases().release(*fallback);
        // One or two words are not taken as speech; it needs at least three.
        return words.size() > 2;
    };
    // The probe needs a token by reference, so a run without one gets a token that is never
    // cancelled.
    const ExportCancellationToken never;
    const auto selection = SubtitleAudibleClips::probe(clips, readClip, hasSpeech, token ? *token : never, probeSeconds);
    checkCancelled();
    if (!selection)
        throw HarvestError(localized("None of the audio sources could be read. Relink the missing media and try again."));
    if (!selection->skipped.empty()) {
        std::vector<std::string> names;
        for (const auto& s : selection->skipped) names.push_back(s.name);
        postSkipped(std::move(names));
    }
    checkCancelled();

    SpeechEngine& engine = service->engine();
    std::vector<SubtitleLanguageDetection::CandidateSource> sources;
    // The probed clip goes first, so its own tag is preferred to those of the other clips. A
    // declared locale only has to be supported, while the ones added below must also be installed.
    if (const auto declared = declaredLanguage(SubtitleAudibleClips::putFirst(selection->clip, clips)))
        if (const auto supported = engine.supportedLocale(*declared)) sources.push_back({*supported, true});
    std::vector<std::string> installed = engine.installedLocales();
    const std::set<std::string> installedSet(installed.begin(), installed.end());
    // Sorting makes the order of candidates independent of the order in which the engine lists its
    // models.
    std::sort(installed.begin(), installed.end());
    std::vector<std::string> toTry = service->preferredLanguageList();
    toTry.insert(toTry.end(), installed.begin(), installed.end());
    for (const auto& identifier : toTry)
        if (const auto supported = engine.supportedLocale(identifier); supported && installedSet.contains(*supported))
            sources.push_back({*supported, false});

    const auto candidates = SubtitleLanguageDetection::selectCandidates(sources, SubtitleLanguageDetection::maximumCandidates);
    if (candidates.empty())
        throw HarvestError(localized("Couldn't detect the spoken language \u2014 no speech model is installed. Pick the "
                                     "language manually so its model can be downloaded."));

    std::vector<SubtitleLanguageDetection::Candidate> results;
    for (const auto& candidate : candidates) {
        checkCancelled();
        const std::string& locale = candidate.localeIdentifier;
        try {
            service->prepare(locale, {});
        } catch (...) {
            if (cancelled()) throw AudioWindowReader::CancellationError();
            // A candidate whose model can't be prepared is left out and the others still compete,
            // whereas a failed transcription below ends the detection.
            continue;
        }
        std::vector<TimedWord> words;
        try {
            // The window's start is passed as the offset, as in the probe, so word times are in
            // source seconds.
            words = service->transcribe(selection->file.string(), locale, {}, selection->range.start);
        } catch (...) {
            service->leases().release(locale);
            if (cancelled()) throw AudioWindowReader::CancellationError();
            throw;
        }
        results.push_back({locale, std::move(words)});
        service->leases().release(locale);
    }
    checkCancelled();
    // The verdict counts only if it names one of the candidates tried; otherwise the language is
    // reported as undetected.
    if (const auto verdict = SubtitleLanguageDetection::pick(results))
        for (const auto& candidate : candidates)
            if (candidate.localeIdentifier == verdict->localeIdentifier) return candidate.localeIdentifier;
    throw LanguageUndetectedError();
}

}  // namespace tavlen
