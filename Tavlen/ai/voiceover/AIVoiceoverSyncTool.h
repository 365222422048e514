#pragma once
// sync_voiceover as one AI job: the call checks the arguments against the timeline and answers
// with a job id; the job measures each new narration file, hears the words where cues follow
// the narration (the cues' own words found in it, or a transcription where the recogniser does
// not know them), plans the re-timing, makes the freeze stills a picture needs and commits the
// plan as one undo step. Nothing changes before the commit; any change of the project, a failure
// or a cancel applies nothing and removes the stills the job wrote. Main thread.
#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/router/AICallContext.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/voiceover/AIVoiceoverSyncPlan.h"

#include <QImage>
#include <QPointer>

#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavlen {

class VideoEditProject;
struct AIToolArguments;

class AIVoiceoverSyncTool : public std::enable_shared_from_this<AIVoiceoverSyncTool> {
public:
    template <class T>
    using Reply = std::function<void(std::variant<T, std::exception_ptr>)>;
    using Stop = std::function<void()>;

    // The waits of the job. Each answers once on the main thread, and hands back how to stop
    // it, so that a cancel ends the wait at once and takes its child processes with it.
    struct Services {
        // The file's playable length in seconds.
        std::function<Stop(const std::filesystem::path& file, Reply<double> done)> duration;
        // The recognised words of the whole file (`length` seconds, as `duration` measured it),
        // seconds from its start.
        std::function<Stop(const std::filesystem::path& file, const std::string& language, double length,
                           Reply<std::vector<TimedWord>> done)>
            words;
        // The words of a known script (the texts of the cues that follow the narration, in
        // order) as the window [start, start + length] of the file speaks them, seconds from the
        // file's start; nothing when the words are not known to the recogniser, and the job
        // then transcribes the file. Unset: the job always transcribes.
        std::function<Stop(const std::filesystem::path& file, const std::string& language, double start, double length,
                           const std::vector<std::string>& script, Reply<std::optional<std::vector<TimedWord>>> done)>
            scriptWords;
        // One frame of a video at a source time, within a tolerance.
        std::function<Stop(const std::filesystem::path& file, double time, double tolerance, Reply<QImage> done)> frame;
        // A still picture turned into a clip file.
        std::function<Stop(const std::filesystem::path& image, bool nativeSize, Reply<std::filesystem::path> done)>
            stillClip;
        // The media facts of a clip file; nothing when it cannot be read.
        std::function<Stop(const std::filesystem::path& file, std::function<void(std::optional<MediaInfo>)> done)> probe;
    };
    // The application's: the probe cache, the speech transcription, the frame reader and the
    // still-clip factory on the resolved ffmpeg.
    static Services applicationServices(VideoEditProject& project);

    // After a commit that applied: the round's count and the save of a never-saved project.
    using Committed = std::function<AIToolResult(AIToolResult)>;

    static constexpr const char* kChanged =
        "The project or timeline changed while Orvik prepared the synchronization. Nothing was applied; get_timeline and retry.";
    static constexpr const char* kCancelled = "The sync was cancelled. Nothing was applied.";

    // Reads the arguments against the project's timeline. Throws AIToolError; no job then.
    static std::shared_ptr<AIVoiceoverSyncTool> start(const AIToolArguments& arguments, VideoEditProject& project,
                                                      Services services);
    // Registers the job, starts it after this call and returns the call's answer.
    AIToolResult run(AIJobs& jobs, const AICallContext& context, Committed committed = {});

    // The job's cancel action: the current wait stops and the job ends as cancelled.
    void cancel();

    const std::string& phase() const { return phase_; }
    double progress() const { return progress_; }
    const std::vector<std::filesystem::path>& createdImages() const { return createdImages_; }

private:
    struct Failure {
        std::string message;
        bool cancelled = false;
    };

    AIVoiceoverSyncTool() = default;
    void perform();
    void readParagraph(std::size_t index);
    void measured(std::size_t index, double assetDuration);
    void plan();
    void nextFreeze(std::size_t index);
    void freezeFrame(std::size_t index, const QImage& image, double at);
    void freezeClip(std::size_t index, const std::filesystem::path& png, const std::filesystem::path& clipFile);
    void commit();
    void fail(Failure failure);
    void finish();
    // The guard before every step; false when the job has ended with it.
    bool unchanged();
    // Hands a reply to `next` unless the job ended meanwhile; a failure ends the job.
    template <class T, class Next>
    Reply<T> await(Next next);

    QPointer<VideoEditProject> project_;
    AIVoiceoverSyncInput input_;
    TimelineState before_;
    std::uint64_t generation_ = 0;
    Services services_;
    Committed committed_;
    std::weak_ptr<AIJobs::Job> job_;  // held by the registry
    double progress_ = 0;
    std::string phase_ = "reading_audio";
    std::vector<std::filesystem::path> createdImages_;
    AIVoiceoverSyncPlan::AudioTable audio_;
    std::optional<AIVoiceoverSyncPlan> plan_;
    Stop stopWaiting_;
    bool cancelled_ = false;
    bool ended_ = false;
    bool applied_ = false;
    std::shared_ptr<AIVoiceoverSyncTool> self_;  // the running job keeps the tool
};

}  // namespace tavlen
