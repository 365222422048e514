// The transcribe tool's lookup of stored transcripts: which language covers every sound.
#include "Tavlen/ai/audio/AITranscribeTool.h"

#include "Tavlen/ai/router/AIPlainHelpers.h"
#include "Tavlen/subtitles/transcription/PocketSphinxEngine.h"
#include "Tavlen/subtitles/transcription/TranscriptSidecarStore.h"
#include "core/tracks/SubtitleLanguageDetection.h"
#include "core/tracks/TranscriptLedger.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace tavlen {

namespace {

// Null stands for the system PocketSphinx engine. The pointer is not owned, so an engine set here
// must outlive its use.
SpeechEngine* gTranscribeEngine = nullptr;

// Of the languages in order, those that cover every clip; the detector chooses among them.
std::optional<AITranscribeTool::Stored> coveredLanguage(const std::vector<AITranscribeTool::SoundClip>& clips,
                                                    const std::vector<std::string>& languages) {
    std::vector<AITranscribeTool::Stored> kept;
    for (const auto& language : languages)
        if (auto entries = AITranscribeTool::storedEntries(clips, language)) kept.push_back({language, std::move(*entries)});
    if (kept.empty()) return std::nullopt;
    std::vector<SubtitleLanguageDetection::Candidate> candidates;
    // One candidate per language, holding the words of all the files together, so a single
    // language is picked for the whole request and not one per clip.
    for (const auto& k : kept) {
        SubtitleLanguageDetection::Candidate c{k.language, {}};
        for (const auto& [fingerprint, entry] : k.entries) c.words.insert(c.words.end(), entry.words.begin(), entry.words.end());
        candidates.push_back(std::move(c));
    }
    const auto verdict = SubtitleLanguageDetection::pick(candidates);
    if (!verdict) return std::nullopt;
    for (auto& k : kept)
        if (k.language == verdict->localeIdentifier) return std::move(k);
    return std::nullopt;
}

}  // namespace

// One map for the whole process, from a file's fingerprint to the language its last finished
// transcription gave. runJob() fills it and storedTranscripts() reads it for "auto".
std::unordered_map<std::string, std::string>& AITranscribeTool::languageByFingerprint() {
    static std::unordered_map<std::string, std::string> languages;
    return languages;
}

SpeechEngine& AITranscribeTool::speechEngine() { return gTranscribeEngine ? *gTranscribeEngine : PocketSphinxEngine::system(); }

void AITranscribeTool::useSpeechEngine(SpeechEngine* engine) { gTranscribeEngine = engine; }

// The speed is held at 0.001 or more, because clip() divides by it.
SubtitleClipWindow AITranscribeTool::Target::window() const {
    return SubtitleClipWindow(sound.clipID, sound.fingerprint, sound.sourceStart, sound.sourceStart + sound.sourceDuration,
                              sound.timelineStart, sound.speed <= 0.001 ? 0.001 : sound.speed, sound.laneRank);
}

// All or nothing: one clip without a stored transcript, or with a part not covered, gives no
// result. Clips that share a file share one entry, which is loaded once.
std::optional<AITranscribeTool::Entries> AITranscribeTool::storedEntries(const std::vector<SoundClip>& clips,
                                                                         const std::string& localeIdentifier) {
    Entries entries;
    for (const SoundClip& clip : clips) {
        auto found = entries.find(clip.fingerprint);
        std::optional<TranscriptCacheEntry> loaded;
        if (found == entries.end()) {
            loaded = TranscriptSidecarStore::load(clip.fingerprint, localeIdentifier, transcriber, configVersion);
            if (!loaded) return std::nullopt;
        }
        const TranscriptCacheEntry& entry = loaded ? *loaded : found->second;
        const SourceRange wanted{clip.sourceStart, clip.sourceStart + clip.sourceDuration};
        // With 0–20 s covered, a clip that plays 10–25 s of the file leaves a gap of 20–25 s, so
        // the stored words are not enough.
        if (!TranscriptLedger::gaps({wanted}, entry.covered).empty()) return std::nullopt;
        // Moved only after the check above, since `entry` may refer to `loaded`.
        if (loaded) entries.emplace(clip.fingerprint, std::move(*loaded));
    }
    return entries;
}

// No result means not stored for these clips, and makes run() start a job. A named language is the
// only one tried.
std::optional<AITranscribeTool::Stored> AITranscribeTool::storedTranscripts(const std::vector<SoundClip>& clips,
                                                                            const std::string& language) {
    if (lower(language) != "auto") {
        const auto supported = speechEngine().supportedLocale(language);
        if (!supported) return std::nullopt;
        auto entries = storedEntries(clips, *supported);
        if (!entries) return std::nullopt;
        return Stored{*supported, std::move(*entries)};
    }
    std::set<std::string> remembered;
    for (const SoundClip& clip : clips)
        if (auto it = languageByFingerprint().find(clip.fingerprint); it != languageByFingerprint().end())
            remembered.insert(it->second);
    // When the remembered clips agree on one language, it is tried for all the clips, and a miss
    // does not fall back to other languages.
    if (remembered.size() == 1) {
        const std::string only = *remembered.begin();
        auto entries = storedEntries(clips, only);
        if (!entries) return std::nullopt;
        return Stored{only, std::move(*entries)};
    }
    if (!remembered.empty()) return coveredLanguage(clips, {remembered.begin(), remembered.end()});
    auto installed = speechEngine().installedLocales();
    // Sorted so that the candidates come in the same order whatever order the engine lists them
    // in.
    std::sort(installed.begin(), installed.end());
    return coveredLanguage(clips, installed);
}

}  // namespace tavlen
