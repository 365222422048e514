#pragma once
// transcribe: what is said where, from the transcript cache that subtitle generation fills too.
// A call answers stored transcripts at once or starts a transcription job and answers its id;
// the next call reads what the job stored. Main thread only.
#include "Tavlen/ai/router/AIToolRouter.h"
#include "Tavlen/ai/audio/AITranscriptFormat.h"
#include "Tavlen/subtitles/transcription/SubtitleAudibleClips.h"
#include "core/tracks/TimedWord.h"
#include "Tavlen/ai/bridge/AIJobs.h"
#include "core/tracks/TranscriptCacheEntry.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace tavlen {

class AIJobs;
class AIWorkQueue;
class AIWorkspace;
class OpenProjects;
class SpeechEngine;
class TranscriptionTask;
struct TimelineState;
class VideoEditProject;

class AITranscribeTool {
public:
    using SoundClip = SubtitleAudibleClips::SoundClip;
    using Entries = std::map<std::string, TranscriptCacheEntry>;  // by source fingerprint

    struct Target {
        SoundClip sound;
        std::optional<std::string> id;     // short id; none for a file
        std::optional<std::string> track;  // "V1", "A1", …; none for a file or a clip not found
        // The window through which the sound's source words map onto the timeline.
        SubtitleClipWindow window() const;
    };
    struct Stored {
        std::string language;  // locale identifier
        Entries entries;
    };

    static constexpr const char* transcriber = "SpeechTranscriber";
    static constexpr std::int64_t configVersion = 1;

    AITranscribeTool(OpenProjects& registry, AIWorkspace& workspace, AIJobs& jobs, AIWorkQueue& queue);
    ~AITranscribeTool();
    void install(AIToolRouter& router);

    void run(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done);
    // The sounds to read: the file's window, or the named (default: video-track) clips that can
    // be heard. Never empty; `done` gets them or the refusal.
    using TargetsDone = std::function<void(std::variant<std::vector<Target>, AIToolError>)>;
    void targets(const AIToolArguments& arguments, const AICallContext& context, TargetsDone done);
    static std::vector<Target> timelineTargets(const AIToolArguments& arguments, const TimelineState& state);
    static AITranscriptFormat::Clip clip(const Target& target, const Entries& entries);

    // Registers a transcription job in the transcription lane and answers its id.
    AIToolResult startJob(const std::vector<SoundClip>& sounds, const std::string& language,
                          const std::optional<AICallContext>& context);
    static void runJob(TranscriptionTask& task, std::vector<SoundClip> clips, std::string language,
                       std::weak_ptr<AIJobs::Job> job);

    // The language each source was transcribed in by this run's jobs; never saved.
    static std::unordered_map<std::string, std::string>& languageByFingerprint();
    // The recogniser whose supported and installed locales the lookups ask (tests hand one in).
    static SpeechEngine& speechEngine();
    static void useSpeechEngine(SpeechEngine* engine);

    // One entry per distinct fingerprint, each covering every clip's whole source window; none
    // when any clip lacks one.
    static std::optional<Entries> storedEntries(const std::vector<SoundClip>& clips, const std::string& localeIdentifier);
    // The one language ("auto" in any case: remembered, else installed, languages decide) in
    // which every clip is covered, with its entries; none on any shortfall.
    static std::optional<Stored> storedTranscripts(const std::vector<SoundClip>& clips, const std::string& language);

private:
    OpenProjects& registry_;
    AIWorkspace& workspace_;
    AIJobs& jobs_;
    AIWorkQueue& queue_;
    // Probes a file when no project is open: a project of its own that never shows.
    std::unique_ptr<VideoEditProject> prober_;
};

}  // namespace tavlen
