/*
 * Drives speech recognition from the main thread, one run at a time. A generation passes from
 * start through a queued beginGeneration to the harvest on the worker, then back to
 * finishGeneration, which builds and installs the cues, may hand them to translation, and closes
 * with endRun. A transcript request shares the worker, the token and the published state, but
 * hands its harvest to the caller. Cancelling just signals the token and the services; the stage
 * changes when the run's own end arrives. The setters emit a signal only on a real change.
 */
#include "Tavlen/subtitles/transcription/TranscriptionTask.h"

#include "Tavlen/editor/controller/TaskRunner.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/audio/AudioWindowReader.h"
#include "Tavlen/subtitles/transcription/SubtitleAudibleClipsTimeline.h"
#include "Tavlen/subtitles/transcription/TranscriptionErrors.h"
#include "Tavlen/subtitles/transcription/SubtitleGenerationAssembly.h"
#include "Tavlen/subtitles/translation/SubtitleTranslationService.h"
#include "Tavlen/subtitles/translation/TranslationJobCoordinator.h"
#include "core/subtitles/SubtitleSegmentationConfig.h"
#include "core/tracks/GenerationSnapshot.h"
#include "core/tracks/SubtitleLanguageDetection.h"
#include "core/tracks/SubtitleSegmenter.h"
#include "platform/text/Locales.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace tavlen {

namespace {

// Kept in English here and passed through localized where it is used.
constexpr const char* unavailableText = "Speech transcription isn't available on this computer.";


// The minimal identifier of a locale's language ("en-US" gives "en").
std::string minimalLanguage(const std::string& locale) {
    // A locale that gives no minimal tag is used unchanged.
    return platform::text::minimalLanguageTag(locale).value_or(locale);
}

}  // namespace

// One generation run: what `start` was given and the project state it started on.
struct TranscriptionTask::Run {
    // Becomes null when the project object is destroyed during the run; finishGeneration checks
    // for that.
    QPointer<VideoEditProject> project;
    std::uint64_t generation = 0;
    // Decides which clips are heard. The cues are later built against the project's state at that
    // time, not against this one.
    TimelineState startState;
    ClipFilter onlySelected;
    std::string language;
    double maxLineEms = 0;
    std::optional<std::string> translateTo;
    // The run's own hold on its token. endRun compares it with token_ to tell whether the task
    // still belongs to this run.
    ExportCancellation token;
    // The connection that cancels the run when its document is replaced; endRun removes it.
    QMetaObject::Connection replaced;
};

TranscriptionTask::TranscriptionTask(std::shared_ptr<SpeechTranscriptionService> service,
                                     SubtitleTranslationService* translation, TranslationJobCoordinator* coordinator,
                                     QObject* parent)
    : QObject(parent),
      service_(service ? std::move(service) : std::make_shared<SpeechTranscriptionService>()),
      translation_(translation),
      coordinator_(coordinator),
      worker_(makeSerialTaskRunner("Tavlen.Transcription")) {
    // Ticks only while a model installs; setInstallProgress starts and stops it.
    installPoll_ = new QTimer(this);
    installPoll_->setInterval(100);
    connect(installPoll_, &QTimer::timeout, this, [this] {
        // Installation fills the band from 0.02 to 0.10 of the overall progress: a fraction of 0.5
        // gives 0.06.
        if (installProgress_) raiseProgress(0.02 + 0.08 * installProgress_->fractionCompleted.load());
    });
}

TranscriptionTask::~TranscriptionTask() {
    // Both cancels must come before the worker is reset, because the reset waits for the running
    // harvest. The reset is explicit so that the other members are still alive while the job
    // finishes.
    if (token_) token_->cancel();
    service_->cancel();
    // The worker joins here: the cancelled harvest ends early.
    worker_.reset();
}

TranscriptionTask& TranscriptionTask::shared() {
    // This instance is never deleted, so its destructor does not run at exit; the quit signal
    // cancels the work instead.
    static TranscriptionTask* task = [] {
        auto* made = new TranscriptionTask(nullptr, &SubtitleTranslationService::shared(),
                                           &TranslationJobCoordinator::shared());
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, made, [made] { made->cancel(); });
        return made;
    }();
    return *task;
}

SubtitleTranslationService& TranscriptionTask::translation() {
    return translation_ ? *translation_ : SubtitleTranslationService::shared();
}

TranslationJobCoordinator& TranscriptionTask::coordinator() {
    return coordinator_ ? *coordinator_ : TranslationJobCoordinator::shared();
}

// --- published state ---------------------------------------------------------------------

void TranscriptionTask::setStage(Stage stage) {
    if (stage == stage_) return;
    // Busy is compared before and after, so moving from one working stage to another emits
    // stageChanged alone. During a generation the launched flag keeps the task busy even at a
    // final stage, and busyChanged then comes from setLaunched.
    const bool wasBusy = isBusy();
    stage_ = std::move(stage);
    emit stageChanged();
    if (wasBusy != isBusy()) emit busyChanged();
}

void TranscriptionTask::raiseProgress(double value) {
    // At 0.4, a report of 0.3 leaves 0.4 and emits nothing, and a report of 1.2 becomes 1. Reports
    // from different phases can therefore overlap without the bar moving back.
    setProgressValue(std::max(progress_, std::min(value, 1.0)));
}

// Unlike raiseProgress this can lower the value, which is how a new run gets back to 0.
void TranscriptionTask::setProgressValue(double value) {
    if (value == progress_) return;
    progress_ = value;
    emit progressChanged();
}

void TranscriptionTask::setVolatileText(std::optional<std::string> text) {
    if (text == volatileText_) return;
    volatileText_ = std::move(text);
    emit volatileTextChanged();
}

void TranscriptionTask::setSkippedAssets(std::vector<std::string> names) {
    if (names == skippedAssets_) return;
    skippedAssets_ = std::move(names);
    emit skippedAssetsChanged();
}

void TranscriptionTask::setTranslationSkipNote(std::optional<std::string> note) {
    if (note == translationSkipNote_) return;
    translationSkipNote_ = std::move(note);
    emit translationSkipNoteChanged();
}

void TranscriptionTask::setLaunched(bool on) {
    if (on == launched_) return;
    // The stage may be busy by itself, so a changed flag does not always mean a changed isBusy().
    const bool wasBusy = isBusy();
    launched_ = on;
    if (wasBusy != isBusy()) emit busyChanged();
}

void TranscriptionTask::setInstallProgress(std::shared_ptr<SpeechInstallProgress> progress) {
    // Null means that no installation is running, and stops the timer.
    installProgress_ = std::move(progress);
    if (installProgress_) {
        // Shows the present fraction at once instead of waiting 100 ms for the first tick.
        raiseProgress(0.02 + 0.08 * installProgress_->fractionCompleted.load());
        installPoll_->start();
    } else {
        installPoll_->stop();
    }
}

// --- the harvester -------------------------------------------------------------------------

TranscriptHarvester TranscriptionTask::makeHarvester(const ExportCancellation& token) {
    TranscriptHarvester harvester;
    harvester.service = service_;
    harvester.token = token;
    // The harvester may outlive the task's interest in it, so each hook checks this weak pointer
    // before touching the task.
    QPointer<TranscriptionTask> self(this);
    harvester.hooks.stage = [self](const Stage& stage) {
        if (self) self->setStage(stage);
    };
    harvester.hooks.progress = [self](double value) {
        if (self) self->raiseProgress(value);
    };
    harvester.hooks.volatileText = [self](const std::optional<std::string>& text) {
        if (self) self->setVolatileText(text);
    };
    harvester.hooks.skipped = [self](const std::vector<std::string>& names) {
        if (self) self->setSkippedAssets(names);
    };
    // Only the run that owns the task's token may move the installation band.
    harvester.hooks.installing = [self, token](std::shared_ptr<SpeechInstallProgress> progress) {
        // The end of a run clears token_, so a report that arrives late cannot start the timer
        // again.
        if (!self || self->token_ != token) return;
        self->setInstallProgress(std::move(progress));
    };
    return harvester;
}

void TranscriptionTask::runHarvest(const ExportCancellation& token, std::vector<SoundClip> clips, std::string language,
                                   HarvestEnd then) {
    TranscriptHarvester harvester = makeHarvester(token);
    // Copied on the main thread, so that the worker does not read a member that setHarvest may
    // replace.
    Harvest harvest = harvest_;
    worker_->run([this, harvester = std::move(harvester), harvest = std::move(harvest), clips = std::move(clips),
                  language = std::move(language), then = std::move(then)]() mutable {
        std::optional<TranscriptHarvester::Harvest> result;
        std::exception_ptr error;
        try {
            result = harvest ? harvest(harvester, clips, language) : harvester.harvest(clips, language);
        } catch (...) {
            // The exception is carried back to the main thread as a value. The end therefore
            // receives either a harvest or an error, never both and never neither.
            error = std::current_exception();
        }
        // After every hook the harvester posted, so the stages arrive first.
        MainThread::post(this, [then = std::move(then), result = std::move(result), error]() mutable {
            then(std::move(result), error);
        });
    });
}

// --- generation ------------------------------------------------------------------------------

void TranscriptionTask::start(VideoEditProject& project, ClipFilter onlySelected, std::string language,
                              double maxLineEms, std::optional<std::string> translateTo) {
    // The launched flag makes this check hold from the end of the first call on, even before a
    // stage is shown.
    if (isBusy()) return;
    boundGeneration_ = project.documentGeneration();
    // A new token for each run, so that the cancellation of an earlier run does not carry over.
    token_ = std::make_shared<ExportCancellationToken>();
    failure_ = nullptr;
    // Set directly, because raiseProgress would keep the final value of the last run.
    setProgressValue(0);
    setVolatileText(std::nullopt);
    setSkippedAssets({});
    setTranslationSkipNote(std::nullopt);

    auto run = std::make_shared<Run>();
    run->project = &project;
    run->generation = project.documentGeneration();
    // Taken now, since the project may be edited before the queued beginGeneration runs.
    run->startState = project.state();
    run->onlySelected = std::move(onlySelected);
    run->language = std::move(language);
    run->maxLineEms = maxLineEms;
    run->translateTo = std::move(translateTo);
    run->token = token_;
    // A new document in the project ends the run that belongs to the old one.
    run->replaced = connect(&project, &VideoEditProject::documentGenerationReplaced, this,
                            [this, generation = run->generation](std::uint64_t previous) {
                                // The signal carries the number of the document that was replaced.
                                // A run started on generation 7 is cancelled by 7 and ignores 6;
                                // the second test also requires that the task is still bound to
                                // that document.
                                if (previous == generation && boundGeneration_ == previous) cancel();
                            });
    // Set before the queued call, so that cancel can reach a run that has not begun.
    runner_ = run;
    // Busy from here on, before the harvester reports its first stage.
    setLaunched(true);
    // Queued with no delay, so start returns before clips are collected or an error is reported.
    // The captured pointer keeps the run alive until then.
    QTimer::singleShot(0, this, [this, run] { beginGeneration(run); });
}

void TranscriptionTask::beginGeneration(const std::shared_ptr<Run>& run) {
    // A stop that came before this point is seen by the harvest, at its first check.
    if (!speechAvailable_) {
        // Wrapped as an exception so that this ending goes the same way as a failed harvest:
        // failure() holds the error and the stage shows its text.
        failRun(std::make_exception_ptr(TaskError(localized(unavailableText))));
        return endRun(run);
    }
    std::vector<SoundClip> clips = SubtitleAudibleClips::collect(run->startState, run->onlySelected);
    // An empty selection, or one without sound, ends here without waking the worker.
    if (clips.empty()) {
        failRun(std::make_exception_ptr(TaskError(localized("No audible clips to transcribe."))));
        return endRun(run);
    }
    runHarvest(run->token, std::move(clips), run->language,
               [this, run](std::optional<TranscriptHarvester::Harvest> harvest, std::exception_ptr error) {
                   finishGeneration(run, std::move(harvest), error);
               });
}

void TranscriptionTask::failRun(std::exception_ptr error) {
    // A cancellation is not a failure: failure_ stays null, as start left it. The run is not
    // closed here, so callers must follow with endRun.
    if (TranscriptionErrors::isCancellation(error)) {
        setStage(Stage::cancelled());
        return;
    }
    failure_ = error;
    setStage(Stage::failed(TranscriptionErrors::message(error, localized("The operation couldn't be completed."))));
}

void TranscriptionTask::finishGeneration(const std::shared_ptr<Run>& run,
                                         std::optional<TranscriptHarvester::Harvest> harvest, std::exception_ptr error) {
    // Past this check the harvest is present, because runHarvest delivers one whenever there is no
    // error.
    if (error) {
        failRun(error);
        return endRun(run);
    }
    // Null covers a destroyed project; the generation number covers one that lives on with another
    // document.
    VideoEditProject* project = run->project.data();
    // Another document took the project's place: nothing is installed. A stop the harvest did
    // not see came too late to matter: its words are all there.
    if (!project || project->documentGeneration() != run->generation) {
        setStage(Stage::cancelled());
        return endRun(run);
    }
    setStage(Stage::segmenting());
    // The closing steps are fixed marks: 0.85 before the cues are built, 0.9 once they are, 1 at
    // the end.
    raiseProgress(0.85);

    // The present state, not startState: clips may have been moved or cut while the harvest ran,
    // and the cues must fit the timeline they are installed in.
    const TimelineState& state = project->state();
    const auto parts = platform::text::maximizedLocale(harvest->locale);
    std::optional<std::string> languageCode;
    // Left empty when the locale cannot be resolved; the configuration is then made without a
    // language.
    if (parts && !parts->language.empty()) languageCode = parts->language;
    const SubtitleSegmentationConfig config = SubtitleSegmentationConfig::generation(
        languageCode, state.frameRate.secondsPerFrame(), run->maxLineEms, state.subtitleMaxLines);
    GeneratedSubtitles result;
    try {
        const std::unordered_map<std::string, TranscriptCacheEntry> entries(harvest->entries.begin(),
                                                                           harvest->entries.end());
        const std::unordered_set<std::string> skipped(harvest->skippedFingerprints.begin(),
                                                      harvest->skippedFingerprints.end());
        // Assembly may throw. Nothing has been installed by then, so a failure here leaves the
        // project as it was.
        result = SubtitleGenerationAssembly::assemble(state, entries, skipped, run->onlySelected, harvest->locale, config);
    } catch (...) {
        failRun(std::current_exception());
        return endRun(run);
    }
    raiseProgress(0.9);

    const std::string recognised = minimalLanguage(harvest->locale);
    // Installed before any translation starts, so a translation that fails or is cancelled does
    // not take back the generated subtitles.
    install(*project, result, recognised);
    // Kept as a number because the translation's callback runs without access to the result.
    const auto cueCount = static_cast<std::int64_t>(result.document.cues.size());
    if (!run->translateTo) {
        raiseProgress(1);
        setStage(Stage::done(cueCount));
        return endRun(run);
    }
    const auto recognisedKey = SubtitleLanguageDetection::languageKey(recognised);
    const auto targetKey = SubtitleLanguageDetection::languageKey(*run->translateTo);
    // Compared by language key rather than by the raw identifiers. If either key is unknown, the
    // translation goes ahead.
    if (recognisedKey && targetKey && *recognisedKey == *targetKey) {
        // The note is set before the stage becomes done, so whoever reacts to that stage already
        // finds it.
        setTranslationSkipNote(localizedFormat("Subtitles are already in %@ — translation skipped.",
                                               SubtitleTranslationService::displayName(recognised)));
        raiseProgress(1);
        setStage(Stage::done(cueCount));
        return endRun(run);
    }
    setStage(Stage::translating());
    QPointer<TranscriptionTask> self(this);
    // The run stays busy while the translation works, since endRun is called from the callback.
    // The task is held weakly there because it may be gone by then.
    translation().translate(*project, SubtitleRetranslation::Scope::all, recognised, *run->translateTo,
                            [self, run, cueCount](SubtitleTranslationService::Outcome outcome) {
                                if (!self) return;
                                using Kind = SubtitleTranslationService::Outcome::Kind;
                                self->raiseProgress(1);
                                switch (outcome.kind) {
                                    case Kind::translated:
                                    // Finding nothing to translate is a success too, with the same
                                    // cue count.
                                    case Kind::nothingToTranslate:
                                        self->setStage(Stage::done(cueCount));
                                        break;
                                    case Kind::failed:
                                        // Worded apart from other failures, because the generated
                                        // subtitles are already in the project. failure_ is not
                                        // set for this ending.
                                        self->setStage(Stage::failed(localizedFormat(
                                            "Subtitles were generated, but translation failed: %@", outcome.message)));
                                        break;
                                    case Kind::cancelled:
                                    // A translation displaced by another one ends the run just
                                    // like a cancelled one.
                                    case Kind::superseded:
                                        self->setStage(Stage::cancelled());
                                        break;
                                }
                                self->endRun(run);
                            });
}

void TranscriptionTask::install(VideoEditProject& project, const GeneratedSubtitles& result,
                                const std::string& sourceLanguage) {
    GenerationSnapshot snapshot;
    // Recorded with the cues: which transcriber and which segmentation version produced them, and
    // when.
    snapshot.module = SubtitleGenerationAssembly::cacheTranscriber;
    snapshot.segmentationConfigVersion = SubtitleSegmentationConfig::version;
    snapshot.generatedAt = std::chrono::system_clock::now();
    // Borrows the project, the result and the snapshot by reference, so it must run before this
    // function returns.
    auto edit = [&] {
        project.mutate([&](TimelineState& state) {
            state.installGeneratedSubtitles(result.document, sourceLanguage, snapshot, result.meta);
        });
    };
    // Inside a step already open (an AI round) the install joins it; otherwise it is its own.
    if (project.history().isInTransaction())
        edit();
    else
        project.transaction("Edit Timeline", edit);
}

void TranscriptionTask::endRun(const std::shared_ptr<Run>& run) {
    // Each path of a generation ends here, after a final stage has been set; with a working stage
    // left in place, isBusy() would stay true even once the flag is off.
    QObject::disconnect(run->replaced);
    setVolatileText(std::nullopt);
    // A token that belongs to another run is left alone.
    if (token_ == run->token) token_ = nullptr;
    setInstallProgress(nullptr);
    // Last on purpose: this is where busyChanged is emitted, and a listener that starts the next
    // run at once must find the token and the installation already cleared.
    if (runner_ == run) setLaunched(false);
}

// --- transcript requests -----------------------------------------------------------------

void TranscriptionTask::transcribe(std::vector<SoundClip> clips, std::string language, TranscriptDone done) {
    // The busy message is the AI tools' own and is not looked up.
    if (isBusy()) return done(std::nullopt, std::make_exception_ptr(TaskError(busyMessage)));
    if (!speechAvailable_) return done(std::nullopt, std::make_exception_ptr(TaskError(localized(unavailableText))));
    // The local copy lets the callback below check that token_ is still this request's.
    const ExportCancellation token = std::make_shared<ExportCancellationToken>();
    token_ = token;
    // A transcript belongs to no document, so replacing the project's document does not cancel it.
    boundGeneration_ = std::nullopt;
    // The launched flag is not used here; this stage alone makes the task busy until the harvest
    // ends.
    setStage(Stage::preparingModels());
    setProgressValue(0);
    setVolatileText(std::nullopt);
    setSkippedAssets({});
    setTranslationSkipNote(std::nullopt);
    runHarvest(token, std::move(clips), std::move(language),
               [this, token, done = std::move(done)](std::optional<TranscriptHarvester::Harvest> harvest,
                                                     std::exception_ptr error) {
                   setVolatileText(std::nullopt);
                   setInstallProgress(nullptr);
                   if (token_ == token) token_ = nullptr;
                   // Everything is reset before done is called, so the callback may start the next
                   // run itself. An error goes to the caller alone: neither the stage nor
                   // failure() shows it.
                   setStage(Stage::idle());
                   setProgressValue(0);
                   done(std::move(harvest), error);
               });
}

// --- cancel ----------------------------------------------------------------------------------

void TranscriptionTask::cancel() {
    // Covers both a generation and a transcript request. The stage is not touched here; it follows
    // when the stopped work reports its end.
    if (token_) token_->cancel();
    // The run's own token is the launch handle's cancel: a run that has not reached its
    // harvest yet sees it there.
    if (runner_ && runner_->token) runner_->token->cancel();
    // The translation is not given the run's token, so it is stopped through its coordinator.
    coordinator().cancel();
    service_->cancel();
}

}  // namespace tavlen
