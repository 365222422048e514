/*
 * Fills in the missing parts of each source's transcript and returns the completed entries.
 * harvest settles the locale and prepares its model, then hands over to transcribeSources, which
 * loads the cached entries and plans every window before it reads the first. Each window is then
 * read, transcribed, trimmed, merged and saved in turn. Cancellation is polled between these steps
 * and leaves as an exception, whereas a source that can't be read is skipped and the run goes on.
 */
#include "Tavlen/subtitles/transcription/TranscriptHarvester.h"

#include <algorithm>

#include "model/project/Localized.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/audio/AudioWindowReader.h"
#include "Tavlen/subtitles/transcription/SpeechModelLeases.h"
#include "Tavlen/subtitles/transcription/TranscriptHarvesterFolder.h"
#include "Tavlen/subtitles/transcription/TranscriptSidecarStore.h"

namespace tavlen {

namespace fs = std::filesystem;

namespace {

constexpr const char* noSourcesMessage = "None of the audio sources could be read. Relink the missing media and try again.";

struct PlannedSource {
    std::string fingerprint;
    fs::path url;
    std::string name;
    TranscriptLedger::Ranges windows;
};

// A file that can't be deleted must not end the run, so the error is dropped.
void removeQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

}  // namespace

bool TranscriptHarvester::cancelled() const { return token && token->isCancelled(); }

void TranscriptHarvester::checkCancelled() const {
    if (cancelled()) throw AudioWindowReader::CancellationError();
}

// The cancellation check is handed to the reader as well, so that it can be polled during a long
// read and not just between windows.
fs::path TranscriptHarvester::read(const fs::path& url, double start, double end, const fs::path& folder) const {
    const std::function<bool()> isCancelled = [this] { return cancelled(); };
    if (readWindow) return readWindow(url, start, end, folder, isCancelled);
    return AudioWindowReader::read(url, start, end, folder, isCancelled);
}

// This and the other post methods copy the hook and its value into the posted call, so the call
// needs nothing from the harvester when it runs later. An unset hook posts nothing.
void TranscriptHarvester::postStage(const TranscriptionStage& stage) const {
    if (hooks.stage) MainThread::post([f = hooks.stage, stage] { f(stage); });
}
void TranscriptHarvester::postProgress(double value) const {
    if (hooks.progress) MainThread::post([f = hooks.progress, value] { f(value); });
}
void TranscriptHarvester::postVolatile(std::optional<std::string> text) const {
    if (hooks.volatileText) MainThread::post([f = hooks.volatileText, text = std::move(text)] { f(text); });
}
void TranscriptHarvester::postSkipped(std::vector<std::string> names) const {
    if (hooks.skipped) MainThread::post([f = hooks.skipped, names = std::move(names)] { f(names); });
}
void TranscriptHarvester::postInstalling(std::shared_ptr<SpeechInstallProgress> progress) const {
    if (hooks.installing) MainThread::post([f = hooks.installing, progress = std::move(progress)] { f(progress); });
}

// With nothing covered, a clip using 10 to 20 of a 300 second source is planned as 9.5 to 20.5.
// The padding is applied before the cut into windows, so it widens the gaps and not each window.
TranscriptLedger::Ranges TranscriptHarvester::plannedWindows(const std::vector<SoundClip>& group,
                                                             const TranscriptLedger::Ranges& covered) {
    TranscriptLedger::Ranges desired;
    std::optional<double> known;
    double desiredEnd = 0;
    for (const auto& clip : group) {
        desired.push_back({clip.sourceStart, clip.sourceStart + clip.sourceDuration});
        desiredEnd = std::max(desiredEnd, clip.sourceStart + clip.sourceDuration);
        if (clip.knownAssetDuration) known = std::max(known.value_or(*clip.knownAssetDuration), *clip.knownAssetDuration);
    }
    // The longest known duration is the limit, so padding can't run past the end of the file.
    // Without one the limit is the furthest point a clip uses, which leaves no padding after it.
    const double bound = known.value_or(desiredEnd);
    return TranscriptLedger::windows(
        TranscriptLedger::padded(TranscriptLedger::gaps(desired, covered), paddingSeconds, SourceRange{0, bound}),
        maxWindowSeconds);
}

TranscriptHarvester::Harvest TranscriptHarvester::harvest(const std::vector<SoundClip>& clips,
                                                          const std::string& language) const {
    std::string locale;
    if (language == "auto") {
        locale = detectLanguage(clips);
    } else {
        const auto supported = service->engine().supportedLocale(language);
        if (!supported)
            throw HarvestError(localizedFormat("Speech transcription doesn't support \u201c%@\u201d on this computer.", language));
        locale = *supported;
    }
    postStage(TranscriptionStage::preparingModels());
    checkCancelled();
    try {
        service->prepare(locale, [this](std::shared_ptr<SpeechInstallProgress> p) { postInstalling(std::move(p)); });
    } catch (...) {
        // Once the run is cancelled, whatever prepare throws is reported as the cancellation, so
        // the caller doesn't show an error for a stop the user asked for.
        if (cancelled()) throw AudioWindowReader::CancellationError();
        throw;
    }
    Harvest result;
    // The lease must be given back on both ways out. prepare stays outside this block, so a failed
    // prepare isn't followed by a release.
    try {
        result = transcribeSources(clips, locale);
    } catch (...) {
        service->leases().release(locale);
        throw;
    }
    service->leases().release(locale);
    return result;
}

TranscriptHarvester::Harvest TranscriptHarvester::transcribeSources(const std::vector<SoundClip>& clips,
                                                                    const std::string& locale) const {
    postInstalling(nullptr);
    checkCancelled();
    postProgress(0.1);
    AudioWindowReader::removeStaleTemporaryFolders();
    // The folder goes however the run ends.
    const HarvestFolder work;

    // Clips that share a source are planned together, so audio they have in common is transcribed
    // once. The map also sets the order of work, which is by fingerprint and not by timeline
    // position.
    std::map<std::string, std::vector<SoundClip>> groups;
    for (const auto& clip : clips) groups[clip.fingerprint].push_back(clip);

    Harvest result;
    result.locale = locale;
    std::vector<PlannedSource> planned;
    double total = 0;
    for (const auto& [fingerprint, group] : groups) {
        TranscriptCacheEntry entry =
            TranscriptSidecarStore::load(fingerprint, locale, transcriberName, configVersion)
                .value_or(TranscriptCacheEntry(fingerprint, locale, transcriberName, configVersion, {}, {}));
        auto windows = plannedWindows(group, entry.covered);
        // The total must be complete before the first window is read, or the progress fraction
        // would move backwards as sources were added.
        for (const auto& w : windows) total += w.duration();
        result.entries[fingerprint] = std::move(entry);
        planned.push_back({fingerprint, group.front().url, group.front().name, std::move(windows)});
    }

    std::vector<std::string> skippedNames;
    const auto skip = [&](const PlannedSource& source) {
        result.skippedFingerprints.insert(source.fingerprint);
        skippedNames.push_back(source.name);
    };
    double done = 0;
    for (const auto& source : planned) {
        checkCancelled();
        std::error_code ec;
        // This comes before the windows are looked at, so a missing file is skipped even when its
        // cache already covers every clip.
        if (!fs::exists(source.url, ec)) {
            skip(source);
            continue;
        }
        TranscriptCacheEntry& entry = result.entries[source.fingerprint];
        for (const auto& window : source.windows) {
            checkCancelled();
            postStage(TranscriptionStage::readingAudio(source.name));
            // The audio is read half a second wider than the window on both sides, so words at its
            // edges are heard whole. from is also the offset given to the transcriber, which puts
            // word times in source seconds.
            const double from = std::max(0.0, window.start - paddingSeconds);
            fs::path file;
            try {
                file = read(source.url, from, window.end + paddingSeconds, work.path());
            } catch (const AudioWindowReader::CancellationError&) {
                // Cancellation and infrastructure errors end the whole run instead of being blamed
                // on this source.
                throw;
            } catch (const AudioWindowReader::InfrastructureError&) {
                throw;
            } catch (const std::exception&) {
                // Leaving the window loop drops the rest of this source and ensures it is skipped
                // only once. Windows finished earlier are already saved.
                skip(source);
                break;
            }
            checkCancelled();
            postStage(TranscriptionStage::transcribing(source.name));
            std::vector<TimedWord> words = service->transcribe(
                file.string(), locale, [this](const std::string& text) { postVolatile(text); }, from);
            checkCancelled();
            std::erase_if(words, [&](const TimedWord& w) {
                // The middle of a word decides which window owns it, so the overlapping reads
                // don't produce it twice. For windows 0 to 120 and 120 to 240, a word from 119.8
                // to 120.4 has its middle at 120.1 and stays only in the second.
                const double middle = (w.start + w.end) / 2;
                return !(middle >= window.start && middle < window.end);
            });
            entry.merge(words, window);
            // Saving after each window means a later cancel or error loses at most the window in
            // progress.
            TranscriptSidecarStore::save(entry);
            done += window.duration();
            // Transcription takes the span from 0.1 to 0.85: with 60 of 240 seconds done the value
            // is 0.2875. When everything is cached no window runs and nothing is posted here.
            if (total > 0) postProgress(0.1 + 0.75 * done / total);
            removeQuietly(file);
        }
    }
    postVolatile(std::nullopt);
    postSkipped(skippedNames);
    // One readable source is enough for a result. An empty clip list isn't an error here and gives
    // an empty harvest.
    if (!planned.empty() && result.skippedFingerprints.size() == planned.size()) throw HarvestError(localized(noSourcesMessage));
    return result;
}

}  // namespace tavlen
