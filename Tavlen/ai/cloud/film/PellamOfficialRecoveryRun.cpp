// The recovery of an official operation from its receipt. The run lives on the main thread; what
// blocks (the status reads and the wait on the original job, the download, the editing copy)
// runs on a worker of its own that hands every change of the receipt to the main thread and
// waits until it is saved, so the receipt on disk always holds the last status read.
//
// Stopping the run only stops following: the original job is paid work, so the run never asks
// the service to cancel it. The runner's pause returns early instead of failing, the runner reads
// once more, and the checkpoint ends the wait with the run's own cancellation.
#include "Tavlen/ai/cloud/film/PellamOfficialRecoveryRun.h"

#include "Tavlen/ai/access/AIReadGrants.h"
#include "Tavlen/ai/cloud/PellamGenerationRun.h"
#include "Tavlen/ai/cloud/PellamVideoEngine.h"
#include "Tavlen/ai/cloud/film/PellamOfficialServices.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/film/PellamOfficialRecovery.h"
#include "Tavlen/cloud/generation/PellamEditingCopy.h"
#include "Tavlen/cloud/generation/PellamGeneration.h"
#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/generation/PellamGenerationKind.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/cloud/jobs/PellamJobError.h"
#include "Tavlen/cloud/jobs/PellamJobRun.h"
#include "Tavlen/cloud/jobs/PellamJobStatus.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/media/ffmpeg/FFmpegProcess.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/read/MediaRead.h"
#include "core/media/FileURL.h"
#include "model/project/Localized.h"
#include "platform/system/Uuid.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace tavlen {

using mcpkit::JSONValue;
namespace fs = std::filesystem;

namespace {

constexpr double kRecoveryLongestWaitSeconds = 18000;

constexpr const char* kRecoveryNextStep =
    "Wait with get_job. Recovery only reads the original server task and its saved output; no new generation or "
    "credit reservation.";
constexpr const char* kRecoveryDetailNextStep =
    "Use this original output and inspect its actual used range. No new generation was submitted. Preserve the "
    "original operation key; unknown outcomes must not be retried as paid requests.";
// Recovery cannot prove whether an earlier process already settled the daily ledger, so it
// leaves the reservation as it stands.
constexpr const char* kRecoveryBudgetNote =
    "The original local reservation is preserved. Recovery cannot atomically prove whether a prior process already "
    "settled the aggregate daily ledger, so it never reserves or refunds it again; billing below is server evidence.";

// The run's own stop, seen by the checkpoint or a hand-off: it ends the wait without touching
// the original job.
struct RecoveryRunHalted {};

// A change handed to the main thread from the worker, and its outcome.
struct RecoveryRunHandOff {
    std::mutex lock;
    std::condition_variable_any ready;
    bool done = false;
    std::exception_ptr error;

    void complete(std::exception_ptr outcome) {
        {
            std::lock_guard guard(lock);
            done = true;
            error = outcome;
        }
        ready.notify_all();
    }
};

// Worker: runs `work` on the main thread and waits until it calls its completion; a stop of
// `wait` before then ends the wait with RecoveryRunHalted.
void recoveryRunOnMain(std::function<void(std::function<void(std::exception_ptr)>)> work, std::stop_token wait) {
    auto handOff = std::make_shared<RecoveryRunHandOff>();
    MainThread::post([work = std::move(work), handOff] {
        work([handOff](std::exception_ptr outcome) { handOff->complete(outcome); });
    });
    std::unique_lock guard(handOff->lock);
    if (!handOff->ready.wait(guard, wait, [&] { return handOff->done; })) throw RecoveryRunHalted{};
    if (handOff->error) std::rethrow_exception(handOff->error);
}

bool recoveryRunExists(const fs::path& file) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(file, ec));
}

// Moves a finished download to `target` only when nothing is there: a file at the target, of
// whatever origin, is never written over.
bool recoveryRunPlace(const fs::path& from, const fs::path& target) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS)
        throw std::system_error(errno, std::generic_category(), "could not move the download into place");
    // A file system without the exclusive rename: a new link fails as well when the name is taken.
    if (::link(from.c_str(), target.c_str()) != 0) {
        if (errno == EEXIST) return false;
        throw std::system_error(errno, std::generic_category(), "could not move the download into place");
    }
    ::unlink(from.c_str());
    return true;
}

std::string recoveryRunMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AIToolFailure& failure) {
        return failure.message();
    } catch (const PellamJobError& failure) {
        return failure.message();
    } catch (const PellamFailure& failure) {
        return PellamJobError::request(failure).message();
    } catch (const FFmpegProcessError& failure) {
        return "Orvik could not make the editing copy: " + failure.errorDescription();
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
    }
    return "The recovery failed for an unknown reason.";
}

// What a stop says: the description of the cancellation the run received.
std::string recoveryStopMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const RecoveryRunHalted&) {
    } catch (const FFmpegProcessError& failure) {
        if (failure.kind() == FFmpegProcessError::Kind::cancelled) return failure.errorDescription();
        return recoveryRunMessage(error);
    } catch (const PellamCancelled& cancelled) {
        return cancelled.what();
    } catch (...) {
        return recoveryRunMessage(error);
    }
    return PellamCancelled().what();
}

bool recoveryRunIsStop(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const RecoveryRunHalted&) {
        return true;
    } catch (const PellamCancelled&) {
        return true;
    } catch (const FFmpegProcessError& failure) {
        return failure.kind() == FFmpegProcessError::Kind::cancelled;
    } catch (...) {
    }
    return false;
}

bool recoveryRunIsRunnerError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const PellamJobError&) {
        return true;
    } catch (...) {
    }
    return false;
}

std::string recoveryRunPath(std::string_view fileURL) {
    const auto path = FileURL::toPath(fileURL);
    return path ? path->string() : std::string(fileURL);
}

}  // namespace

struct PellamOfficialRecoveryRun::State {
    State(PellamOfficialServices& services, std::shared_ptr<PellamOfficialRecovery> recovery, std::string key,
          VideoEditProject& project)
        : services(services), recovery(std::move(recovery)), key(std::move(key)), project(&project) {}

    PellamOfficialServices& services;
    std::shared_ptr<PellamOfficialRecovery> recovery;
    std::string key;
    QPointer<VideoEditProject> project;
    std::shared_ptr<PellamMediaStatus> status;
    std::weak_ptr<AIJobs::Job> job;
    bool ended = false;
    // The AI's cancel of the job; the worker's own token stops it when the run is destroyed.
    std::stop_source cancel;
    std::jthread worker;

    // What the worker reads: fixed when it starts.
    struct Facts {
        PellamAPI api;
        std::string key;
        std::string jobID;
        std::string kind;
        fs::path folder;
        std::string stem;
        std::optional<fs::path> savedOriginal;
        PellamJobRun::Sleep sleep;
        PellamJobRun::Clock clock;
        std::function<bool(const fs::path&)> needsNormalizing;
    };

    PellamGenerationActivity& activity() const {
        if (services.run && services.run->activity) return *services.run->activity;
        return PellamGenerationActivity::shared();
    }

    // The steps. A nested type may reach the run's own members, so they live here.
    using Run = PellamOfficialRecoveryRun;
    static void begin(Run& run);
    static void follow(const std::weak_ptr<Run>& weak, const Facts& facts, std::stop_token destroyed,
                       std::stop_token cancelled);
    static void applyStatus(Run& run, const PellamJobStatus& status, std::function<void(std::exception_ptr)> done);
    static void record(Run& run, const fs::path& saved, const fs::path& original);
    static void fail(Run& run, std::exception_ptr error);
    static void finish(Run& run, AIJobs::Status status, const std::optional<fs::path>& file, std::string message);
    // Runs `change` on the main thread later, while the run exists.
    static void onMain(const std::weak_ptr<Run>& weak, std::function<void(Run&)> change) {
        MainThread::post([weak, change = std::move(change)] {
            if (auto run = weak.lock()) change(*run);
        });
    }
};


PellamOfficialRecoveryRun::PellamOfficialRecoveryRun(PellamOfficialServices& services,
                                                     std::shared_ptr<PellamOfficialRecovery> recovery, std::string key,
                                                     VideoEditProject& project)
    : state_(std::make_unique<State>(services, std::move(recovery), std::move(key), project)) {
    const PellamOfficialReceipt& receipt = state_->recovery->value;
    const bool image = receipt.kind == "image";
    const std::string shortID = services.projects ? services.projects->shortID(project) : std::string();
    state_->status = std::make_shared<PellamMediaStatus>(
        image ? localized("Image") : localized("Video"), receipt.stem, false, CloudTaskOwner::of(project, shortID),
        image ? CloudTaskMediaKind::image : CloudTaskMediaKind::video, receipt.modelTitle);
}

PellamOfficialRecoveryRun::~PellamOfficialRecoveryRun() {
    // The worker uses the state until it returns: stop it and wait here, before anything goes.
    state_->worker.request_stop();
    if (state_->worker.joinable()) state_->worker.join();
}

std::shared_ptr<PellamOfficialRecoveryRun> PellamOfficialRecoveryRun::make(
    PellamOfficialServices& services, std::shared_ptr<PellamOfficialRecovery> recovery, std::string key,
    VideoEditProject& project) {
    return std::shared_ptr<PellamOfficialRecoveryRun>(
        new PellamOfficialRecoveryRun(services, std::move(recovery), std::move(key), project));
}

AIToolResult PellamOfficialRecoveryRun::start(const std::optional<AICallContext>& context) {
    State& state = *state_;
    const std::weak_ptr<PellamOfficialRecoveryRun> weak = weak_from_this();
    std::shared_ptr<AIJobs::Job> job = state.services.jobs->registerJob(AIJobs::Kind::generate, context, [weak] {
        if (auto run = weak.lock()) run->state_->cancel.request_stop();
    });
    job->progress = [] { return std::optional<double>(); };
    job->liveDetail = [weak] {
        if (auto run = weak.lock())
            if (const auto& progress = run->state_->status->progress())
                return progress->jsonValue(CloudJobProgress::Clock::now());
        return JSONValue::Object{};
    };
    job->waitingForUser = [] { return std::optional<std::string>(); };
    // The job's record holds the run for as long as it is kept; the run holds its job weakly.
    job->keeps = shared_from_this();
    state.job = job;
    state.status->setAIJobID(job->id);
    state.activity().add(state.status);

    MainThread::post([weak] {
        if (auto run = weak.lock()) PellamOfficialRecoveryRun::State::begin(*run);
    });

    return AIToolResult::ok(JSONValue::object({
        {"status", "recovering"},
        {"job_id", job->id},
        {"idempotency_key", state.recovery->value.idempotencyKey},
        {"submitted_again", false},
        {"next_step", kRecoveryNextStep},
    }));
}

// ----- the steps on the main thread -----

void PellamOfficialRecoveryRun::State::begin(Run& run) {
    State& state = *run.state_;
    const PellamOfficialReceipt& receipt = state.recovery->value;
    const std::weak_ptr<Run> weak = run.weak_from_this();

    if (receipt.savedFile) {
        MediaRead::analysis().add([weak, receipt, saved = *receipt.savedFile] {
            const bool intact = receipt.matchesSavedIdentity(saved);
            onMain(weak, [intact, saved](Run& run) {
                if (intact) return finish(run, AIJobs::Status::done, fs::path(recoveryRunPath(saved)), Run::reusedText);
                fail(run, std::make_exception_ptr(AIToolError(Run::changedOutputText)));
            });
        });
        return;
    }
    if (!receipt.jobID) return fail(run, std::make_exception_ptr(AIToolError(Run::unknownJobText)));

    state.status->setPhase(CloudJobPhase::processing());
    Facts facts;
    PellamGenerationServices* services = state.services.run;
    facts.api = services && services->api ? services->api() : PellamAPI::standard();
    facts.key = state.key;
    facts.jobID = *receipt.jobID;
    facts.kind = receipt.kind;
    facts.folder = recoveryRunPath(receipt.folder);
    facts.stem = receipt.stem;
    if (receipt.savedOriginal) facts.savedOriginal = fs::path(recoveryRunPath(*receipt.savedOriginal));
    facts.sleep = services && services->sleep ? services->sleep : PellamJobRun::Sleep(&PellamJobRun::defaultSleep);
    facts.clock = services && services->clock ? services->clock : PellamJobRun::Clock(&PellamJobRun::systemNow);
    if (services && services->needsNormalizing)
        facts.needsNormalizing = services->needsNormalizing;
    else
        facts.needsNormalizing = [](const fs::path& file) { return PellamEditingCopy::needsNormalizing(file); };

    // The worker holds no reference: the destructor stops and joins it first.
    state.worker = std::jthread([weak, facts = std::move(facts),
                                 cancelled = state.cancel.get_token()](std::stop_token destroyed) {
        follow(weak, facts, destroyed, cancelled);
    });
}

void PellamOfficialRecoveryRun::State::applyStatus(Run& run, const PellamJobStatus& status,
                                                 std::function<void(std::exception_ptr)> done) {
    State& state = *run.state_;
    try {
        state.recovery->value.apply(status);
    } catch (...) {
        return done(std::current_exception());
    }
    PellamOfficialReceiptHolder::save(state.recovery, std::move(done));
}

void PellamOfficialRecoveryRun::State::record(Run& run, const fs::path& saved, const fs::path& original) {
    State& state = *run.state_;
    const std::weak_ptr<Run> weak = run.weak_from_this();
    PellamOfficialReceiptHolder::update(FileURL::fromPath(saved), FileURL::fromPath(original), state.recovery,
                                        [weak, saved](std::exception_ptr error) {
                                            auto run = weak.lock();
                                            if (!run) return;
                                            if (error) return fail(*run, error);
                                            finish(*run, AIJobs::Status::done, saved, Run::recoveredText);
                                        });
}

void PellamOfficialRecoveryRun::State::fail(Run& run, std::exception_ptr error) {
    const bool stopped =
        recoveryRunIsStop(error) || (run.state_->cancel.stop_requested() && !recoveryRunIsRunnerError(error));
    std::string message = stopped ? recoveryStopMessage(error) : recoveryRunMessage(error);
    finish(run, stopped ? AIJobs::Status::cancelled : AIJobs::Status::failed, std::nullopt, std::move(message));
}

void PellamOfficialRecoveryRun::State::finish(Run& run, AIJobs::Status status, const std::optional<fs::path>& file,
                                            std::string message) {
    State& state = *run.state_;
    if (state.ended) return;
    state.ended = true;
    const PellamOfficialReceipt& receipt = state.recovery->value;

    JSONValue::Object detail;
    detail["idempotency_key"] = receipt.idempotencyKey;
    detail["submitted_again"] = false;
    detail["model_id"] = receipt.modelID;
    detail["recovery_state"] = file ? "recovered" : "original_job_pending";
    detail["local_budget_reconciliation"] = "pending";
    detail["local_budget_note"] = kRecoveryBudgetNote;
    detail["next_step"] = kRecoveryDetailNextStep;
    if (receipt.jobID) detail["pellam_job_id"] = *receipt.jobID;
    if (receipt.billing) detail["billing"] = *receipt.billing;
    if (receipt.remoteResult) detail["remote_result"] = *receipt.remoteResult;
    std::vector<fs::path> granted;
    if (file) {
        detail["file"] = file->string();
        granted.push_back(*file);
    }
    if (receipt.savedOriginal) {
        const std::string original = recoveryRunPath(*receipt.savedOriginal);
        detail["original_file"] = original;
        granted.emplace_back(original);
    }
    if (state.services.grants && !granted.empty()) state.services.grants->grant(granted);

    if (const std::shared_ptr<AIJobs::Job> job = state.job.lock())
        job->end(status, std::move(message), JSONValue(std::move(detail)));
    state.activity().ended(state.status.get());
}

// ----- the worker -----

void PellamOfficialRecoveryRun::State::follow(const std::weak_ptr<Run>& weak, const Facts& facts,
                                              std::stop_token destroyed, std::stop_token cancelled) {
    // Whichever comes first, the AI's cancel or the run's end, stops the transfers and the wait.
    std::stop_source halt;
    std::stop_callback onDestroyed(destroyed, [&halt] { halt.request_stop(); });
    std::stop_callback onCancelled(cancelled, [&halt] { halt.request_stop(); });
    const std::stop_token stop = halt.get_token();
    std::vector<fs::path> reserved;

    const auto checkpoint = [&](const PellamJobStatus& status) {
        if (destroyed.stop_requested()) throw RecoveryRunHalted{};
        recoveryRunOnMain(
            [weak, status](std::function<void(std::exception_ptr)> done) {
                auto run = weak.lock();
                if (!run) return done(std::make_exception_ptr(RecoveryRunHalted{}));
                applyStatus(*run, status, std::move(done));
            },
            destroyed);
        if (stop.stop_requested()) throw RecoveryRunHalted{};
        if (status.state == PellamJobStatus::State::done && !status.result) throw AIToolError(Run::noOutputText);
    };

    try {
        PellamJobStatus first = facts.api.jobStatus(facts.jobID, facts.key, stop);
        checkpoint(first);

        PellamJobRun runner;
        runner.api = facts.api;
        runner.key = facts.key;
        runner.maxWait = kRecoveryLongestWaitSeconds;
        runner.clock = facts.clock;
        // The pause ends early on a stop without failing: a failing pause would make the runner
        // cancel the original job.
        runner.sleep = [sleep = facts.sleep, stop](double seconds, std::stop_token) {
            try {
                sleep(seconds, stop);
            } catch (...) {
            }
        };
        runner.checkpoint = [&checkpoint](const PellamJobStatus& status, std::stop_token) { checkpoint(status); };
        const auto deadline = runner.clock() + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                                   std::chrono::duration<double>(kRecoveryLongestWaitSeconds));
        // The runner's own token is never stopped, so it never sends a cancel request.
        const PellamJobStatus ended = runner.wait(std::move(first), deadline, {}, std::stop_token());

        if (!ended.result || !PellamGenerationKinds::fromWire(facts.kind)) throw AIToolError(Run::noOutputText);
        const PellamJobResult& result = *ended.result;
        fs::create_directories(facts.folder);
        const std::string extension =
            PellamGeneration::fileExtension(result.contentType, result.url, *PellamGenerationKinds::fromWire(facts.kind));

        fs::path target;
        if (facts.savedOriginal) {
            target = *facts.savedOriginal;
        } else {
            target = PellamGenerationRun::chooseOutputPath(facts.folder, facts.stem, extension);
            reserved.push_back(target);
        }
        if (!recoveryRunExists(target)) {
            onMain(weak, [](Run& run) { run.state_->status->setPhase(CloudJobPhase::downloading()); });
            // Beside the target, so that the move into place never crosses file systems.
            const fs::path part = target.parent_path() / ("." + platform::Uuid::random().toString() + "." + extension);
            facts.api.download(
                result.url, part,
                [weak](double fraction) {
                    onMain(weak, [shown = PellamGenerationRun::shownFraction(fraction)](Run& run) {
                        run.state_->status->setPhase(CloudJobPhase::downloading(shown));
                    });
                },
                stop);
            // Something that appeared at the target meanwhile stays; the download takes a free name.
            while (!recoveryRunPlace(part, target)) {
                target = PellamGenerationRun::chooseOutputPath(facts.folder, facts.stem, extension);
                reserved.push_back(target);
            }
        }

        fs::path saved = target;
        if (facts.needsNormalizing(target)) {
            auto ffmpeg = std::make_shared<fs::path>();
            recoveryRunOnMain(
                [weak, ffmpeg](std::function<void(std::exception_ptr)> done) {
                    auto run = weak.lock();
                    if (!run) return done(std::make_exception_ptr(RecoveryRunHalted{}));
                    requireVideoEngine(
                        run->state_->services.waits,
                        [ffmpeg, done](const fs::path& engine) {
                            *ffmpeg = engine;
                            done(nullptr);
                        },
                        [done](const AIToolError& error) { done(std::make_exception_ptr(error)); },
                        run->state_->services.toolchain);
                },
                stop);
            const fs::path copy = PellamGenerationRun::chooseOutputPath(facts.folder, facts.stem, "mp4");
            reserved.push_back(copy);
            PellamEditingCopy::normalizeVideo(target, copy, *ffmpeg, stop);
            saved = copy;
        }
        onMain(weak, [saved, original = target](Run& run) { record(run, saved, original); });
    } catch (...) {
        onMain(weak, [error = std::current_exception()](Run& run) { fail(run, error); });
    }
    // Every chosen name is on disk by now, or was never written.
    for (const fs::path& name : reserved) PellamGenerationRun::releaseOutputPath(name);
}

}  // namespace tavlen
