#include "Tavlen/cloud/upscale/UpscaleJob.h"

#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/budget/PellamPendingHolds.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/progress/CloudJobPhase.h"
#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "Tavlen/cloud/upscale/UpscalePaidResults.h"
#include "Tavlen/cloud/upscale/UpscalePipelineError.h"
#include "Tavlen/cloud/upscale/UpscalePipelineRun.h"
#include "Tavlen/cloud/upscale/UpscaleWorkFiles.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "Tavlen/media/read/MainThread.h"
#include "model/project/Localized.h"

#include <utility>

namespace tavlen {

namespace fs = std::filesystem;

void UpscaleJobServices::fillDefaults() {
    if (!post) post = [](std::function<void()> fn) { MainThread::post(std::move(fn)); };
    if (!readKey)
        readKey = [](bool silent, const std::function<void()>& beforePrompt) {
            return readPellamKey(silent, beforePrompt);
        };
    if (!api) api = [] { return PellamAPI::standard(); };
    if (!ffmpeg)
        ffmpeg = []() -> std::optional<fs::path> {
            if (const auto& runtime = MediaToolchain::shared().runtime()) return runtime->url;
            return std::nullopt;
        };
    if (workFolder.empty()) workFolder = UpscaleWorkFiles::defaultFolder();
    if (paidResults.empty()) paidResults = UpscalePaidResults::defaultFile();
    if (!pipeline)
        pipeline = [stored = paidResults](const UpscaleRequest& request, const PellamAPI& api, const std::string& key,
                                          const std::optional<fs::path>& ffmpeg, const fs::path& workFolder,
                                          OnSubmitted onSubmitted, OnPhase onPhase, BeforePost beforePost,
                                          std::stop_token stop, std::stop_token quit) {
            return UpscalePipelineRun::run(request, api, key, ffmpeg, workFolder, {}, std::move(onSubmitted),
                                           std::move(onPhase), stop, quit, stored, beforePost);
        };
    if (!now) now = [] { return Clock::now(); };
}

void UpscaleJobServices::standardWhenFFmpegKnown(QObject* context, std::function<void()> then) {
    MediaToolchain::shared().whenSettled(context, std::move(then));
}

UpscaleJob::UpscaleJob(UpscaleJobServices& services, UpscaleRequest request, std::string title,
                       std::vector<platform::Uuid> clipIDs, CloudTaskOwner owner, Approval approval)
    : request(std::move(request)),
      title(std::move(title)),
      clipIDs(std::move(clipIDs)),
      owner(std::move(owner)),
      approval(std::move(approval)),
      services_(services) {}

std::shared_ptr<UpscaleJob> UpscaleJob::make(UpscaleJobServices& services, UpscaleRequest request, std::string title,
                                             std::vector<platform::Uuid> clipIDs, CloudTaskOwner owner,
                                             Approval approval) {
    services.fillDefaults();
    std::shared_ptr<UpscaleJob> job(new UpscaleJob(services, std::move(request), std::move(title), std::move(clipIDs),
                                                   std::move(owner), std::move(approval)));
    CloudJobProgress progress;
    progress.phase = CloudJobPhase::preparing();
    progress.phaseStarted = services.now();
    progress.typicalSeconds = job->request.typicalSeconds;
    job->state = Running{progress};
    return job;
}

UpscaleJob::~UpscaleJob() {
    // The worker reads this job until it returns: stop it and wait before any member goes. Only
    // the application's end destroys a job whose task runs: a quit, not a cancel.
    quitting_.request_stop();
    if (worker_.joinable()) worker_.join();
}

void UpscaleJob::notifyChanged() {
    if (changed) changed(*this);
}

void UpscaleJob::onMain(std::function<void(UpscaleJob&)> change) {
    services_.post([weak = weak_from_this(), change = std::move(change)] {
        if (auto job = weak.lock()) change(*job);
    });
}

void UpscaleJob::start() {
    // An ended job never runs: its hold and its end are settled, and a run now would pay for a
    // result nobody receives.
    if (taskStarted_ || ended_) return;
    taskStarted_ = true;
    const std::shared_ptr<UpscaleJob> self = shared_from_this();
    if (services_.list) services_.list->taskStarted(self);

    // Budget and hold, on the main thread before anything is read or sent.
    if (std::holds_alternative<ApprovedInPanel>(approval)) {
        const double credits = request.credits;
        const Clock::time_point now = services_.now();
        if (!services_.spend || services_.spend->overrun(credits, now)) {
            end(Failed{localized(budgetReachedText)}, false);
            return;
        }
        services_.spend->record(credits, now);
        held.emplace(PellamReservation{credits, now}, *services_.spend);
    } else if (services_.spend) {
        held.emplace(std::get<ApprovedByAI>(approval).reservation, *services_.spend);
    }
    // A quit or a crash while the job runs at the service leaves the hold to be settled from the
    // job's billing at the next launch. A fetch of a kept result holds nothing.
    if (held && held->held && held->held->credits > 0)
        PellamPendingHolds::keepUntilSent(*services_.spend, pendingKey(), *held->held, id.toString());

    // Whether the original's sound can be put back is decided once ffmpeg's launch check ended:
    // an upscale started early would otherwise take a check still at work for a missing ffmpeg.
    if (!services_.whenFFmpegKnown) return startWorker();
    services_.whenFFmpegKnown(nullptr, [weak = weak_from_this()] {
        if (const std::shared_ptr<UpscaleJob> job = weak.lock(); job && !job->ended_) job->startWorker();
    });
}

void UpscaleJob::startWorker() {
    const std::optional<fs::path> ffmpeg = services_.ffmpeg ? services_.ffmpeg() : std::nullopt;
    // The worker holds no reference: the destructor stops and joins it, and the list keeps the
    // job alive until its end has been handled on the main thread.
    worker_ = std::jthread([this, ffmpeg, cancelled = cancel_.get_token(),
                            quit = quitting_.get_token()](std::stop_token own) {
        std::stop_source stop;
        std::stop_callback onDestroy(own, [&stop] { stop.request_stop(); });
        std::stop_callback onCancel(cancelled, [&stop] { stop.request_stop(); });
        std::stop_callback onQuit(quit, [&stop] { stop.request_stop(); });
        work(stop.get_token(), quit, ffmpeg);
    });
}

void UpscaleJob::cancelTask() {
    if (taskStarted_) cancel_.request_stop();
}

void UpscaleJob::quitTask() {
    if (taskStarted_) quitting_.request_stop();
}

void UpscaleJob::work(std::stop_token stop, std::stop_token quit, std::optional<fs::path> ffmpeg) {
    try {
        if (stop.stop_requested()) {
            onMain([](UpscaleJob& job) { job.end(Cancelled{PellamJobError::Stop::nothingCharged}, true); });
            return;
        }
        const bool silent = std::holds_alternative<ApprovedByAI>(approval);
        const PellamKeyRead read = services_.readKey(silent, [this] {
            onMain([](UpscaleJob& job) {
                if (!job.ended_) {
                    job.keyPrompt = true;
                    job.notifyChanged();
                }
            });
        });
        if (const auto* problem = std::get_if<PellamKeyUnavailable>(&read)) {
            onMain([message = problem->toolMessage()](UpscaleJob& job) {
                job.keyPrompt = false;
                job.end(Failed{message}, true);
            });
            return;
        }
        onMain([](UpscaleJob& job) {
            if (job.keyPrompt) {
                job.keyPrompt = false;
                job.notifyChanged();
            }
        });
        const std::string& key = std::get<std::string>(read);
        const PellamAPI api = services_.api();
        const std::shared_ptr<PellamSubmission> holder = submitted;
        UpscaleOutcome outcome = services_.pipeline(
            request, api, key, ffmpeg, services_.workFolder,
            [this, holder](const std::string& jobID) {
                holder->setID(jobID);
                onMain([jobID](UpscaleJob& job) { job.notePendingJob(jobID); });
            },
            [this](const CloudJobPhase& phase) {
                onMain([phase](UpscaleJob& job) { job.setPhase(phase); });
            },
            // The hold is marked sent, and saved, before the POST can leave: a crash during the
            // upload leaves a hold the next launch gives back, one after it a hold it settles.
            // The destructor joins this worker before the job goes, so `this` outlives it.
            [this, stop] {
                const bool noted = MainThread::runAndWait(
                    [this] {
                        if (services_.spend) PellamPendingHolds::noteSent(*services_.spend, pendingKey(), id.toString());
                    },
                    stop);
                if (!noted) throw PellamCancelled();
            },
            stop, quit);
        onMain([outcome = std::move(outcome)](UpscaleJob& job) mutable { job.succeed(std::move(outcome)); });
    } catch (...) {
        onMain([error = std::current_exception()](UpscaleJob& job) { job.endAfterError(error); });
    }
}

void UpscaleJob::setPhase(const CloudJobPhase& phase) {
    auto* running = std::get_if<Running>(&state);
    if (ended_ || !running) return;
    CloudJobProgress moved = running->progress.moving(phase, services_.now());
    if (moved == running->progress) return;
    running->progress = moved;
    notifyChanged();
}

std::string UpscaleJob::pendingKey() const { return "upscale:" + id.toString(); }

void UpscaleJob::notePendingJob(const std::string& jobID) {
    if (!ended_ && services_.spend) PellamPendingHolds::noteJob(*services_.spend, pendingKey(), id.toString(), jobID);
}

void UpscaleJob::forgetPending() {
    if (services_.spend) PellamPendingHolds::forget(*services_.spend, pendingKey(), id.toString());
}

void UpscaleJob::succeed(UpscaleOutcome result) {
    if (ended_) return;
    ended_ = true;
    if (held) held->settle(result.creditsCharged);
    forgetPending();
    outcome = std::move(result);
    state = Done{};
    const std::shared_ptr<UpscaleJob> keep = shared_from_this();
    notifyChanged();
    if (onFinished) onFinished(*this);
    if (onEnded) onEnded(*this);
    if (services_.list) services_.list->taskEnded(*this);
}

void UpscaleJob::end(State next, bool releasingHeld) {
    if (ended_) return;
    ended_ = true;
    // Ended from outside while its task still works: the task stops too, so that nothing is
    // paid for after the hold was settled here.
    if (taskStarted_) cancel_.request_stop();
    if (releasingHeld && held) held->release();
    // A hold kept at its reservation (what the job cost is not known) stays pending: the next
    // launch settles it from the job's billing.
    if (releasingHeld) forgetPending();
    state = std::move(next);
    // A handler may drop the last list reference; the job lives until this call returns.
    const std::shared_ptr<UpscaleJob> keep = shared_from_this();
    notifyChanged();
    if (onEnded) onEnded(*this);
    if (services_.list) services_.list->taskEnded(*this);
}

void UpscaleJob::endAfterError(std::exception_ptr error) {
    const bool holderEmpty = submitted->notNamed();
    try {
        std::rethrow_exception(error);
    } catch (const PellamJobError& e) {
        if (const auto stop = e.stop()) return end(Cancelled{*stop}, *stop == PellamJobError::Stop::nothingCharged);
        return end(Failed{e.message()}, e.provesNothingCharged(holderEmpty));
    } catch (const PellamCancelled&) {
        return end(Cancelled{holderEmpty ? PellamJobError::Stop::nothingCharged : PellamJobError::Stop::alreadyStarted},
                   holderEmpty);
    } catch (const UpscaleResultKept& e) {
        // The service made (and charged) the result; the text says where the file is, and the
        // day's ledger shows what the service charged for it.
        if (held) held->settle(e.creditsCharged());
        forgetPending();
        return end(Failed{e.message()}, false);
    } catch (const UpscaleResultUnfetched& e) {
        // Charged, not downloaded: the ledger shows the charge, the text how to get the file.
        if (held) held->settle(e.creditsCharged());
        forgetPending();
        return end(Failed{e.message()}, false);
    } catch (const UpscalePipelineError& e) {
        return end(Failed{e.message()}, holderEmpty);
    } catch (const PellamFailure& e) {
        return end(Failed{PellamJobError::request(e).message()}, holderEmpty);
    } catch (const std::exception& e) {
        return end(Failed{e.what()}, holderEmpty);
    } catch (...) {
        return end(Failed{"Unknown error"}, holderEmpty);
    }
}

}  // namespace tavlen
