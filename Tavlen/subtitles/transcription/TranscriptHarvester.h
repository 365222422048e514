#pragma once
// Turns the audible clips of a timeline into recognised words per source file: resolves the
// recognition locale (detecting it for "auto"), holds a lease on its model, and transcribes
// only the windows of each source that its transcript cache does not cover yet, saving the
// cache after every window. harvest() blocks: the caller runs it off the main thread; the
// hooks are delivered on the main thread, in the order the harvester reports them.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Tavlen/media/read/ExportCancellationToken.h"
#include "Tavlen/subtitles/transcription/SpeechTranscriptionService.h"
#include "Tavlen/subtitles/transcription/SubtitleAudibleClips.h"
#include "Tavlen/subtitles/transcription/TranscriptionStage.h"
#include "core/tracks/TranscriptCacheEntry.h"

namespace tavlen {

struct TranscriptHarvester {
    using SoundClip = SubtitleAudibleClips::SoundClip;

    struct Hooks {
        std::function<void(const TranscriptionStage&)> stage;
        std::function<void(double)> progress;
        std::function<void(const std::optional<std::string>&)> volatileText;  // nullopt clears
        std::function<void(const std::vector<std::string>&)> skipped;
        std::function<void(std::shared_ptr<SpeechInstallProgress>)> installing;  // nullptr: none running
    };

    struct Harvest {
        std::string locale;
        std::map<std::string, TranscriptCacheEntry> entries;  // one per distinct fingerprint
        std::set<std::string> skippedFingerprints;
    };

    class HarvestError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
        std::string message() const { return what(); }
    };

    // Reads a window of a source into a new file in the folder (the audio window reader).
    using WindowReader = std::function<std::filesystem::path(
        const std::filesystem::path& url, double start, double end, const std::filesystem::path& folder,
        const std::function<bool()>& isCancelled)>;
    // The language tag of a file's first audio track ("und" and none are no tag).
    using LanguageTagReader = std::function<std::optional<std::string>(const std::filesystem::path& url)>;

    static constexpr const char* transcriberName = "SpeechTranscriber";
    static constexpr std::int64_t configVersion = 1;
    static constexpr double maxWindowSeconds = 120;
    static constexpr double paddingSeconds = 0.5;
    static constexpr double probeSeconds = 20;

    std::shared_ptr<SpeechTranscriptionService> service;
    ExportCancellation token;
    Hooks hooks;
    WindowReader readWindow;          // empty: the audio window reader
    LanguageTagReader languageTagOf;  // empty: the media layer's stream metadata

    // `language` is exactly "auto" to detect, else a locale identifier. Throws HarvestError,
    // the cancellation error (AudioWindowReader::CancellationError), LanguageUndetectedError,
    // the service's errors, AudioWindowReader::InfrastructureError and file-system errors.
    Harvest harvest(const std::vector<SoundClip>& clips, const std::string& language) const;
    // The source part of a harvest, once the locale is resolved and its model prepared.
    Harvest transcribeSources(const std::vector<SoundClip>& clips, const std::string& locale) const;
    // The spoken language of the clips, tried on one short window with at most three locales.
    std::string detectLanguage(const std::vector<SoundClip>& clips) const;
    // The first language tag among the clips' files, in the given order.
    std::optional<std::string> declaredLanguage(const std::vector<SoundClip>& clips) const;

    // The windows still to read of one source: the clips' ranges less the covered ones,
    // padded within [0, bound] and cut into windows of at most two minutes.
    static TranscriptLedger::Ranges plannedWindows(const std::vector<SoundClip>& group,
                                                   const TranscriptLedger::Ranges& covered);

private:
    bool cancelled() const;
    void checkCancelled() const;
    std::filesystem::path read(const std::filesystem::path& url, double start, double end,
                               const std::filesystem::path& folder) const;
    void postStage(const TranscriptionStage& stage) const;
    void postProgress(double value) const;
    void postVolatile(std::optional<std::string> text) const;
    void postSkipped(std::vector<std::string> names) const;
    void postInstalling(std::shared_ptr<SpeechInstallProgress> progress) const;
};

}  // namespace tavlen
