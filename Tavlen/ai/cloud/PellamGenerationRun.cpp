#include "Tavlen/ai/cloud/PellamGenerationRun.h"

#include "Tavlen/ai/cloud/PellamGenerationRunOfficial.h"
#include "Tavlen/ai/cloud/PellamLeftGenerations.h"
#include "Tavlen/ai/cloud/film/PellamOfficialOperation.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/budget/PellamPendingHolds.h"
#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/cloud/jobs/PellamJobError.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/media/read/MainThread.h"
#include "core/media/ExportFileName.h"
#include "model/project/Localized.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <system_error>
#include <utility>

namespace tavlen {

using mcpkit::JSONValue;
namespace fs = std::filesystem;

namespace {

// Seconds every owner of a cloud job gives it, for the slot wait and for following it.
constexpr double kGenerationRunDeadlineSeconds = 18000;
// The runner's own words for a slot deadline that passed before any job was accepted.
constexpr const char* kGenerationRunNoSlotText =
    "No slot became available before the deadline; Pellam did not accept the operation.";

// The output names chosen by every run of the process and not yet written (or given back).
// The workers choose names, so the set has a lock of its own.
struct GenerationRunReservedPaths {
    std::mutex lock;
    std::set<std::string> paths;
};

GenerationRunReservedPaths& generationRunReserved() {
    static GenerationRunReservedPaths reserved;
    return reserved;
}

std::string generationRunPathKey(const fs::path& file) {
    std::error_code ec;
    fs::path absolute = fs::absolute(file, ec);
    if (ec) absolute = file;
    return absolute.lexically_normal().string();
}

// A file, a folder, or even a dangling link there: the name is not free.
bool generationRunFileExists(const fs::path& file) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(file, ec));
}

// The occupancy test of an output name; the caller holds the reserved set's lock.
bool generationRunPathTaken(const GenerationRunReservedPaths& reserved, const fs::path& file) {
    return generationRunFileExists(file) || reserved.paths.contains(generationRunPathKey(file));
}

std::string generationRunKindLabel(PellamGenerationKind kind) {
    switch (kind) {
        case PellamGenerationKind::image: return localized("Image");
        case PellamGenerationKind::imageToVideo:
        case PellamGenerationKind::textToVideo:
        case PellamGenerationKind::lipsync: return localized("Video");
        case PellamGenerationKind::music: return localized("Music");
        case PellamGenerationKind::soundEffect: return localized("Sound effect");
    }
    return localized("Video");
}

CloudTaskMediaKind generationRunMediaKind(PellamGenerationKind kind) {
    if (kind == PellamGenerationKind::image) return CloudTaskMediaKind::image;
    if (PellamGenerationKinds::isAudio(kind)) return CloudTaskMediaKind::audio;
    return CloudTaskMediaKind::video;
}

}  // namespace

// ----- creation and lifetime -----

PellamGenerationRun::PellamGenerationRun(PellamGenerationServices& services, Inputs inputs)
    : services_(services), inputs_(std::move(inputs)) {}

std::shared_ptr<PellamGenerationRun> PellamGenerationRun::make(PellamGenerationServices& services, Inputs inputs,
                                                               const VideoEditProject& project,
                                                               PellamReservation reservation) {
    std::shared_ptr<PellamGenerationRun> run(new PellamGenerationRun(services, std::move(inputs)));
    const Inputs& in = run->inputs_;
    Record& record = run->record_;
    record.id = platform::Uuid::random();
    record.modelTitle = in.model.title;
    record.credits = in.quote.credits;
    record.modelID = in.model.id;
    record.typicalSeconds = in.quote.typicalSeconds ? *in.quote.typicalSeconds : defaultTypicalSeconds(in.generation.kind);
    // An official shot's references were uploaded before its request was made: it sends none.
    record.status = std::make_shared<PellamMediaStatus>(generationRunKindLabel(in.generation.kind), in.stem,
                                                        !in.official && !in.references.files.empty(),
                                                        CloudTaskOwner::of(project, in.projectID),
                                                        generationRunMediaKind(in.generation.kind), in.model.title);
    record.status->setCredits(in.quote.credits);
    if (services.spend) {
        record.held.emplace(reservation, *services.spend);
        // Until the run ends the reservation is findable by its key: a quit or a crash leaves it
        // for the next launch to settle. An official run keeps its receipt instead.
        if (!in.official)
            PellamPendingHolds::keepUntilSent(*services.spend, in.idempotencyKey, reservation, record.id.toString(),
                                              std::string(PellamGenerationKinds::wireName(in.generation.kind)),
                                              in.stem);
        // A task the last launch left for this key is this run's now.
        if (services.left) services.left->taken(in.idempotencyKey);
    }
    return run;
}

PellamGenerationRun::~PellamGenerationRun() {
    // The worker and the refresher use this run until they return: stop them and wait here,
    // before any member goes. A quit first, so the worker's runner does not read the stop as
    // the owner cancelling.
    quitting_.request_stop();
    worker_.request_stop();
    refresher_.request_stop();
    if (worker_.joinable()) worker_.join();
    if (refresher_.joinable()) refresher_.join();
}

std::shared_ptr<AIJobs::Job> PellamGenerationRun::start(const std::optional<AICallContext>& context) {
    const std::weak_ptr<PellamGenerationRun> weak = weak_from_this();
    auto cancelRun = [weak] {
        if (auto run = weak.lock()) run->cancel();
    };
    std::shared_ptr<AIJobs::Job> job = services_.jobs->registerJob(AIJobs::Kind::generate, context, cancelRun);
    job->progress = [] { return std::optional<double>(); };
    job->liveDetail = [weak] {
        if (auto run = weak.lock()) return run->liveDetail();
        return JSONValue::Object{};
    };
    job->waitingForUser = [] { return std::optional<std::string>(); };
    // The job owns the run: its refresh hook is the one strong holder.
    job->refresh = [run = shared_from_this()](std::function<void()> done) { run->refresh(std::move(done)); };
    record_.job = job;
    record_.status->setAIJobID(job->id);
    record_.status->setOnCancel(cancelRun);
    PellamGenerationActivity& activity = services_.activity ? *services_.activity : PellamGenerationActivity::shared();
    activity.add(record_.status);

    // The worker holds no reference: the destructor stops and joins it before anything it reads
    // goes, so it may use the run until it returns and is never the one that destroys it.
    worker_ = std::jthread([this, cancelled = cancel_.get_token()](std::stop_token own) {
        std::stop_source stop;
        std::stop_callback onDestroy(own, [&stop] { stop.request_stop(); });
        std::stop_callback onCancel(cancelled, [&stop] { stop.request_stop(); });
        work(stop.get_token());
    });
    return job;
}

void PellamGenerationRun::cancel() { cancel_.request_stop(); }

bool PellamGenerationRun::isCancelled() const { return cancel_.stop_requested(); }

VideoEditProject* PellamGenerationRun::project() const {
    return services_.projects ? services_.projects->project(inputs_.projectID) : nullptr;
}

void PellamGenerationRun::onMain(std::function<void(PellamGenerationRun&)> change) {
    services_.post([weak = weak_from_this(), change = std::move(change)] {
        if (auto run = weak.lock()) change(*run);
    });
}

// ----- the worker -----

void PellamGenerationRun::work(std::stop_token stop) {
    try {
        onMain([](PellamGenerationRun& run) {
            run.record_.status->setPhase(CloudJobPhase::preparing(), run.record_.typicalSeconds);
        });
        if (stop.stop_requested()) {
            onMain([](PellamGenerationRun& run) { run.endBeforeStart(); });
            return;
        }
        const PellamKeyRead read = services_.readKey();
        if (const auto* problem = std::get_if<PellamKeyUnavailable>(&read)) {
            onMain([message = problem->toolMessage()](PellamGenerationRun& run) {
                if (run.record_.held) {
                    run.record_.held->release();
                    run.record_.held.reset();
                }
                run.finish(AIJobs::Status::failed, message, std::nullopt);
                run.leaveActivity();
            });
            return;
        }
        const std::string& key = std::get<std::string>(read);
        const PellamAPI api = services_.api();
        if (inputs_.official) {
            // The preparation uploaded the references: the prepared request goes out as it is,
            // once the project, the scope and the key still hold.
            PellamGenerationRunOfficial::beforeSubmission(*this, key, stop);
            const PellamJobStatus finished = submit(api, key, {}, {}, stop);
            deliver(api, key, finished, stop);
            return;
        }
        if (!inputs_.references.files.empty())
            onMain([](PellamGenerationRun& run) {
                run.record_.status->setPhase(CloudJobPhase::uploading(), run.record_.typicalSeconds);
            });
        // Called also without files: it gives the request's inputs (a web address among them).
        const PellamReferencePlan::Uploaded uploaded = inputs_.references.upload(
            inputs_.model, api, key, [this](double fraction) { reportUploadProgress(fraction); }, stop);
        if (stop.stop_requested()) throw PellamCancelled();
        const PellamJobStatus finished = submit(api, key, uploaded.inputs, uploaded.references, stop);
        deliver(api, key, finished, stop);
    } catch (...) {
        onMain([error = std::current_exception()](PellamGenerationRun& run) { run.endAfterError(error); });
    }
}

PellamJobRequest PellamGenerationRun::jobRequest(const JSONValue::Object& inputs, const JSONValue::Array& references) const {
    PellamJobRequest request;
    request.kind = std::string(PellamGenerationKinds::wireName(inputs_.generation.kind));
    request.model = inputs_.model.id;
    if (!inputs_.generation.prompt.empty()) request.prompt = inputs_.generation.prompt;
    // The upload places links (texts); anything else is sent in its JSON form.
    for (const auto& [name, value] : inputs)
        request.inputs[name] = value.stringValue() ? *value.stringValue() : value.encodedString();
    request.references.assign(references.begin(), references.end());
    request.params = inputs_.generation.params;
    request.maxCredits = inputs_.quote.credits;
    request.idempotencyKey = inputs_.idempotencyKey;
    return request;
}

PellamJobStatus PellamGenerationRun::submit(const PellamAPI& api, const std::string& key, const JSONValue::Object& inputs,
                                            const JSONValue::Array& references, std::stop_token stop) {
    const PellamJobRequest request = inputs_.official ? inputs_.official->request : jobRequest(inputs, references);
    request.validateOfficialFields(true);
    PellamJobRun runner;
    if (inputs_.official) {
        // The key names this submission from now on, whether or not its POST leaves.
        const bool noted = MainThread::runAndWait(
            [this, sentKey = request.idempotencyKey] { record_.requestKeys.push_back(sentKey); }, stop);
        if (!noted) throw PellamCancelled();
        // Sent only after the operation's check passed; the check marks it sent.
        runner.beforeSubmit = [this](std::stop_token before) { PellamGenerationRunOfficial::beforePost(*this, before); };
    } else {
        // Noted (and the hold marked sent, saved) before the POST can leave: every ending sees
        // that a request may have reached the service, and a crash before this point leaves a
        // hold the next launch gives back, one after it a hold that launch settles.
        // The destructor stops and joins this worker before the run goes, so `this` outlives it.
        const bool noted = MainThread::runAndWait(
            [this, sentKey = request.idempotencyKey] {
                record_.requestKeys.push_back(sentKey);
                record_.requestSent = true;
                if (services_.spend) PellamPendingHolds::noteSent(*services_.spend, sentKey, record_.id.toString());
            },
            stop);
        if (!noted) throw PellamCancelled();
    }
    runner.api = api;
    runner.key = key;
    runner.quit = quitting_.get_token();
    if (services_.sleep) runner.sleep = services_.sleep;
    if (services_.clock) runner.clock = services_.clock;
    runner.maxWait = kGenerationRunDeadlineSeconds;
    runner.followUps = services_.followUps;
    const auto deadline = runner.clock() + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                               std::chrono::duration<double>(kGenerationRunDeadlineSeconds));
    const PellamJobRun::OnUpdate onUpdate = [this](const PellamJobRun::Update& update) { handleJobUpdate(update); };
    try {
        PellamJobStatus first = [&] {
            try {
                return runner.submit(request, deadline, onUpdate, stop);
            } catch (const PellamJobError& error) {
                // The slot deadline passed with every POST refused for want of a slot: no job
                // exists, so the runner's "still running" words would send the AI after nothing.
                if (error.kind() == PellamJobError::Kind::timedOut && submitted_->notNamed())
                    throw PellamJobError::notSubmitted(kGenerationRunNoSlotText);
                throw;
            }
        }();
        return runner.wait(std::move(first), deadline, onUpdate, stop);
    } catch (const PellamJobError& error) {
        std::optional<PellamJobFailure> failure = error.failure();
        if (failure && failure->jobID) submitted_->setID(*failure->jobID);
        onMain([failure = std::move(failure)](PellamGenerationRun& run) {
            run.record_.lastFailure = failure;
            if (failure && failure->billing) run.applyBilling(*failure->billing);
        });
        throw;
    }
}

// ----- updates from the runner and the transfers -----

void PellamGenerationRun::handleJobUpdate(const PellamJobRun::Update& update) {
    std::optional<CloudJobPhase> phase;
    std::optional<PellamJobStatus> status;
    if (std::holds_alternative<PellamJobRun::WaitingForSlot>(update)) {
        phase = CloudJobPhase::queued();
        onMain([](PellamGenerationRun& run) { run.record_.slotRefused = true; });
    } else {
        status = std::get<PellamJobStatus>(update);
        // At once, so that every reader on any thread knows the job from now on.
        submitted_->setID(status->jobID);
        phase = CloudJobPhase::of(*status);
    }
    onMain([status = std::move(status), phase](PellamGenerationRun& run) {
        if (status) run.apply(*status);
        if (phase) run.record_.status->setPhase(*phase, run.record_.typicalSeconds);
    });
}

void PellamGenerationRun::reportUploadProgress(double fraction) {
    onMain([shown = shownFraction(fraction)](PellamGenerationRun& run) {
        run.record_.status->setPhase(CloudJobPhase::uploading(shown), run.record_.typicalSeconds);
    });
}

void PellamGenerationRun::reportDownloadProgress(double fraction) {
    onMain([shown = shownFraction(fraction)](PellamGenerationRun& run) {
        run.record_.status->setPhase(CloudJobPhase::downloading(shown), run.record_.typicalSeconds);
    });
}

void PellamGenerationRun::apply(const PellamJobStatus& status) {
    if (services_.spend && !inputs_.official && !status.jobID.empty())
        PellamPendingHolds::noteJob(*services_.spend, inputs_.idempotencyKey, record_.id.toString(), status.jobID);
    record_.generationStatus = status.generationStatus;
    record_.deliveryStatus = status.deliveryStatus;
    if (status.result) record_.remoteResult = status.result;
    if (status.billing) applyBilling(*status.billing);
    if (inputs_.official) PellamGenerationRunOfficial::applyStatus(*this, status);
}

void PellamGenerationRun::applyBilling(const PellamBilling& billing) {
    record_.billing = billing;
    const std::optional<double> charged = PellamBilling::confirmedCharge(billing);
    // settle keeps a hold within its tolerance as it is and moves it to the charge otherwise.
    // An official run settles through its receipt, once (applyStatus).
    if (charged && record_.held && !inputs_.official) {
        record_.held->settle(*charged);
        // The ledger holds the charge now: nothing is left for a later launch to settle, and a
        // repeat of the key after a relaunch finds it settled.
        PellamPendingHolds::noteSettled(*services_.spend, inputs_.idempotencyKey, record_.id.toString(), *charged);
    }
    record_.creditsUnconfirmed = !charged;
}

// ----- output names -----

bool PellamGenerationRun::isOutputPathTaken(const fs::path& file) {
    GenerationRunReservedPaths& reserved = generationRunReserved();
    std::lock_guard guard(reserved.lock);
    return generationRunPathTaken(reserved, file);
}

void PellamGenerationRun::reserveOutputPath(const fs::path& file) {
    GenerationRunReservedPaths& reserved = generationRunReserved();
    std::lock_guard guard(reserved.lock);
    reserved.paths.insert(generationRunPathKey(file));
}

void PellamGenerationRun::releaseOutputPath(const fs::path& file) {
    GenerationRunReservedPaths& reserved = generationRunReserved();
    std::lock_guard guard(reserved.lock);
    reserved.paths.erase(generationRunPathKey(file));
}

fs::path PellamGenerationRun::chooseOutputPath(const fs::path& folder, const std::string& stem,
                                               const std::string& extension) {
    // The name stays inside the folder whatever the stem holds.
    std::string name = stem;
    for (char& c : name)
        if (c == '/' || c == '\0') c = '-';
    if (name.empty() || name == "." || name == "..") name = "generated";
    GenerationRunReservedPaths& reserved = generationRunReserved();
    // One lock over the choice and the reservation: two workers never get the same name.
    std::lock_guard guard(reserved.lock);
    const fs::path chosen = ExportFileName::unoccupied(
        folder, name, extension, [&reserved](const fs::path& file) { return generationRunPathTaken(reserved, file); });
    reserved.paths.insert(generationRunPathKey(chosen));
    return chosen;
}

// ----- small rules -----

double PellamGenerationRun::defaultTypicalSeconds(PellamGenerationKind kind) {
    return PellamGenerationKinds::defaultTypicalSeconds(kind);
}

double PellamGenerationRun::shownFraction(double fraction) {
    if (std::isnan(fraction) || fraction < 0) return 0;
    if (fraction > 1) fraction = 1;
    // The small allowance keeps whole percents whole: 0.29 * 100 is 28.999999999999996.
    return std::floor(fraction * 100 + 1e-9) / 100;
}

}  // namespace tavlen
