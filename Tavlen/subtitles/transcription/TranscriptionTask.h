#pragma once
// The one driver of on-device speech recognition in the application: a subtitle generation
// (audible clips → harvest → cues installed as one undo step → optional translation) or a
// one-off transcript request, never two at once. It publishes the stage, the overall
// progress, the recogniser's partial text, the unreadable sources and the translation-skip
// note for the generation panel and the AI tools. Main thread only; the harvest itself runs
// on the task's own worker.
#include "Tavlen/media/read/ExportCancellationToken.h"
#include "Tavlen/subtitles/transcription/TranscriptHarvester.h"
#include "Tavlen/subtitles/transcription/TranscriptionStage.h"
#include "platform/system/Uuid.h"

#include <QObject>
#include <QPointer>

class QTimer;

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

namespace tavlen {

struct GeneratedSubtitles;
class SubtitleTranslationService;
class TaskRunner;
class TranslationJobCoordinator;
class VideoEditProject;

class TranscriptionTask : public QObject {
    Q_OBJECT

public:
    using Stage = TranscriptionStage;
    using SoundClip = SubtitleAudibleClips::SoundClip;
    using ClipFilter = std::optional<std::unordered_set<platform::Uuid>>;

    class TaskError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
        std::string message() const { return what(); }
    };

    // What runs the harvest off the main thread; tests hand in a scripted one.
    using Harvest = std::function<TranscriptHarvester::Harvest(const TranscriptHarvester& harvester,
                                                               const std::vector<SoundClip>& clips,
                                                               const std::string& language)>;
    using TranscriptDone = std::function<void(std::optional<TranscriptHarvester::Harvest>, std::exception_ptr)>;

    static constexpr const char* busyMessage =
        "Orvik is already transcribing (generating subtitles or another transcript).";

    // On the application's speech service, translation service and job coordinator unless given.
    explicit TranscriptionTask(std::shared_ptr<SpeechTranscriptionService> service = {},
                               SubtitleTranslationService* translation = nullptr,
                               TranslationJobCoordinator* coordinator = nullptr, QObject* parent = nullptr);
    ~TranscriptionTask() override;

    // Made on first use; cancelled when the application quits.
    static TranscriptionTask& shared();

    // Starts a subtitle generation and returns at once; does nothing while busy.
    void start(VideoEditProject& project, ClipFilter onlySelected, std::string language, double maxLineEms,
               std::optional<std::string> translateTo);
    // A transcript of the clips that installs nothing; `done` gets the harvest or the error on
    // the main thread (at once with TaskError when busy or when speech is unavailable).
    void transcribe(std::vector<SoundClip> clips, std::string language, TranscriptDone done);
    // Stops the running work; the run itself then reports the cancellation.
    void cancel();

    // A run exists from the moment `start` launched it, or the stage shows one going on.
    bool isBusy() const { return launched_ || stage_.isBusy(); }

    const Stage& stage() const { return stage_; }
    double progress() const { return progress_; }
    const std::optional<std::string>& volatileText() const { return volatileText_; }
    const std::vector<std::string>& skippedAssets() const { return skippedAssets_; }
    const std::optional<std::string>& translationSkipNote() const { return translationSkipNote_; }
    std::optional<std::uint64_t> boundGeneration() const { return boundGeneration_; }
    std::exception_ptr failure() const { return failure_; }
    const ExportCancellation& token() const { return token_; }
    SpeechTranscriptionService& service() { return *service_; }

    // Whether this system can transcribe speech at all (the recogniser library is there).
    bool isSpeechAvailable() const { return speechAvailable_; }
    void setSpeechAvailable(bool on) { speechAvailable_ = on; }
    // Replaces the harvest (tests); empty restores the real harvester.
    void setHarvest(Harvest harvest) { harvest_ = std::move(harvest); }
    // The harvester of one run: the task's service, this token and hooks that hold the task weakly.
    TranscriptHarvester makeHarvester(const ExportCancellation& token);

signals:
    void stageChanged();
    void progressChanged();
    void volatileTextChanged();
    void skippedAssetsChanged();
    void translationSkipNoteChanged();
    // isBusy() may have changed.
    void busyChanged();

private:
    struct Run;
    using HarvestEnd = std::function<void(std::optional<TranscriptHarvester::Harvest>, std::exception_ptr)>;

    SubtitleTranslationService& translation();
    TranslationJobCoordinator& coordinator();
    void setStage(Stage stage);
    // Never lowers the progress within a run.
    void raiseProgress(double value);
    void setProgressValue(double value);
    void setVolatileText(std::optional<std::string> text);
    void setSkippedAssets(std::vector<std::string> names);
    void setTranslationSkipNote(std::optional<std::string> note);
    void setLaunched(bool on);
    void setInstallProgress(std::shared_ptr<SpeechInstallProgress> progress);

    // Runs the harvest on the worker and hands its end back on the main thread.
    void runHarvest(const ExportCancellation& token, std::vector<SoundClip> clips, std::string language, HarvestEnd then);
    void beginGeneration(const std::shared_ptr<Run>& run);
    void finishGeneration(const std::shared_ptr<Run>& run, std::optional<TranscriptHarvester::Harvest> harvest,
                          std::exception_ptr error);
    void install(VideoEditProject& project, const GeneratedSubtitles& result, const std::string& sourceLanguage);
    // A cancellation ends as cancelled, anything else as failed with its message.
    void failRun(std::exception_ptr error);
    void endRun(const std::shared_ptr<Run>& run);

    std::shared_ptr<SpeechTranscriptionService> service_;
    SubtitleTranslationService* translation_ = nullptr;
    TranslationJobCoordinator* coordinator_ = nullptr;
    std::unique_ptr<TaskRunner> worker_;
    Harvest harvest_;
    bool speechAvailable_ = true;

    Stage stage_;
    double progress_ = 0;
    std::optional<std::string> volatileText_;
    std::vector<std::string> skippedAssets_;
    std::optional<std::string> translationSkipNote_;
    std::optional<std::uint64_t> boundGeneration_;
    std::exception_ptr failure_;
    ExportCancellation token_;
    // The current generation run (the launch handle); kept after it ends.
    std::shared_ptr<Run> runner_;
    bool launched_ = false;
    std::shared_ptr<SpeechInstallProgress> installProgress_;
    // Reads the installation's fraction while a model installs.
    QTimer* installPoll_ = nullptr;
};

}  // namespace tavlen
