// The reference preparation of an official film shot: an AI job and a cloud task that upload the
// picked original images (or reuse an upload of the same files made earlier in this run), keep
// the uploaded set under a "refs-" token and end with the effective render. It never quotes,
// reserves, charges or generates.
#include "Tavlen/ai/cloud/film/PellamOfficialReferenceJob.h"

#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/cloud/AIGenerateMediaTool.h"
#include "Tavlen/ai/cloud/film/PellamOfficialGenerateTool.h"
#include "Tavlen/ai/cloud/film/PellamOfficialSources.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/upscale/PellamAccount.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/cloud/jobs/PellamErrorText.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/media/read/MainThread.h"
#include "model/project/Localized.h"

#include <QPointer>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <utility>

namespace tavlen::PellamOfficialGenerateTool {

using mcpkit::JSONValue;

namespace {

constexpr const char* kReferenceChangedDuringUpload =
    "The project, account or original files changed during reference upload. Uploaded assets were not approved for "
    "this request; no generation or credits were reserved.";
constexpr const char* kReferenceChangedBeforeDone =
    "The original files changed before preparation completed; no generation or credits were reserved.";
constexpr const char* kReferencePrepared =
    "Effective render and original image references prepared; no generation or credit reservation.";
constexpr const char* kReferenceAnswerNextStep =
    "Wait with get_job for prepared_references and actual inputs. This explicit phase uploads only original images; "
    "it does not quote, reserve credits or generate.";
constexpr const char* kReferenceDoneNextStep =
    "Add explicit public context to prepared_render for the story plan and neighbor declarations. Request "
    "generate_media with film, prepared_references when present and quote_only=true; quote_only never uploads. "
    "Preparation is local to this App run and project.";

// What the AI reads of a failure: the refusal's words, a field path with its message, or the
// cloud client's words for a request that failed.
std::string referenceErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const PellamFilmError& film) {
        return film.description();
    } catch (...) {
    }
    return pellamErrorText(error);
}

bool referenceIsCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const PellamCancelled&) {
        return true;
    } catch (...) {
    }
    return false;
}

// What a stop says: the description of the cancellation the job received (a stop that surfaced
// as another error, an upload cut short, is still the cancellation's).
std::string referenceStopText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const PellamCancelled& cancelled) {
        return cancelled.what();
    } catch (...) {
    }
    return PellamCancelled().what();
}

// One preparation, from its start to the end of its AI job. Its continuations run on the main
// thread and hold it; the upload runs on a worker of its own that holds nothing and hands its
// outcome back through the poster. The AI job keeps it for as long as the job's record lives;
// destroying it stops the worker and waits for it.
class ReferenceJobTask : public std::enable_shared_from_this<ReferenceJobTask> {
public:
    ReferenceJobTask(PellamOfficialServices& services, const Plan& plan, const Scope& scope, std::string key,
                     std::string idempotencyKey, VideoEditProject& project, JSONValue sources)
        : services_(services),
          generation_(plan.generation),
          model_(plan.model),
          references_(plan.references),
          scope_(scope),
          key_(std::move(key)),
          idempotencyKey_(std::move(idempotencyKey)),
          project_(&project),
          sources_(std::move(sources)) {}

    ~ReferenceJobTask() {
        // The worker reads this task's inputs until it returns.
        worker_.request_stop();
        if (worker_.joinable()) worker_.join();
    }
    ReferenceJobTask(const ReferenceJobTask&) = delete;
    ReferenceJobTask& operator=(const ReferenceJobTask&) = delete;

    std::shared_ptr<AIJobs::Job> registerWith(const AICallContext& context, const std::string& shortID) {
        const std::weak_ptr<ReferenceJobTask> weak = weak_from_this();
        auto cancelTask = [weak] {
            if (auto task = weak.lock()) task->cancel();
        };
        status_ = std::make_shared<PellamMediaStatus>(localized("Image"), localized("Official references"),
                                                      !references_.files.empty(),
                                                      CloudTaskOwner::of(*project_, shortID), CloudTaskMediaKind::image,
                                                      model_.title);
        status_->setCredits(0.0);
        std::shared_ptr<AIJobs::Job> job = services_.jobs->registerJob(AIJobs::Kind::generate, context, cancelTask);
        job->progress = [] { return std::optional<double>(); };
        job->liveDetail = [status = std::weak_ptr<PellamMediaStatus>(status_)] {
            if (auto held = status.lock()) return referenceJobDetail(*held);
            return JSONValue::Object{};
        };
        job->waitingForUser = [] { return std::optional<std::string>(); };
        job->keeps = shared_from_this();
        job_ = job;
        status_->setAIJobID(job->id);
        status_->setOnCancel(cancelTask);
        activity().add(status_);
        return job;
    }

    void begin() {
        if (stopped()) return fail(std::make_exception_ptr(PellamCancelled()));
        confirm([self = shared_from_this()] { self->afterFirstConfirmation(); });
    }

    void cancel() { cancel_.request_stop(); }

private:
    bool stopped() const { return cancel_.stop_requested(); }

    PellamGenerationActivity& activity() const {
        PellamGenerationActivity* activity = services_.run ? services_.run->activity : nullptr;
        return activity ? *activity : PellamGenerationActivity::shared();
    }
    void post(std::function<void()> work) const {
        if (services_.run && services_.run->post) services_.run->post(std::move(work));
        else MainThread::post(std::move(work));
    }

    // The scope confirmation after a wait; `next` when it holds, else the job fails.
    void confirm(std::function<void()> next) {
        auto self = shared_from_this();
        try {
            confirmScope(services_, scope_, project_, key_, [self, next = std::move(next)](std::exception_ptr refused) {
                if (refused) return self->fail(refused);
                if (self->stopped()) return self->fail(std::make_exception_ptr(PellamCancelled()));
                next();
            });
        } catch (...) {
            fail(std::current_exception());
        }
    }

    void afterFirstConfirmation() {
        // The same files in the same scope, uploaded earlier in this run and still usable.
        if (auto reusable = services_.prepared->reusableAssets(scope_, sources_, services_.present()))
            return afterStoring(std::move(reusable->first), std::move(reusable->second));
        status_->setPhase(CloudJobPhase::uploading());
        PellamAPI api;
        try {
            api = services_.run->api();
        } catch (...) {
            return fail(std::current_exception());
        }
        const std::weak_ptr<ReferenceJobTask> weak = weak_from_this();
        worker_ = std::jthread([this, weak, api = std::move(api), cancelled = cancel_.get_token()](std::stop_token own) {
            std::stop_source stop;
            std::stop_callback onDestroy(own, [&stop] { stop.request_stop(); });
            std::stop_callback onCancel(cancelled, [&stop] { stop.request_stop(); });
            const PellamGenerationServices::Poster poster = [this](std::function<void()> work) { post(std::move(work)); };
            const std::weak_ptr<PellamMediaStatus> status = status_;
            try {
                PellamReferencePlan::Uploaded uploaded = references_.upload(
                    model_, api, key_, [&](double fraction) { reportUploadProgress(status, fraction, poster); },
                    stop.get_token());
                poster([weak, uploaded = std::move(uploaded)]() mutable {
                    if (auto task = weak.lock()) task->afterUpload(std::move(uploaded));
                });
            } catch (...) {
                poster([weak, error = std::current_exception()] {
                    if (auto task = weak.lock()) task->fail(error);
                });
            }
        });
    }

    void afterUpload(PellamReferencePlan::Uploaded uploaded) {
        if (stopped()) return fail(std::make_exception_ptr(PellamCancelled()));
        // The project's document generation and saved path and the cached account, taken as the
        // scope takes them, and the files as they are now.
        bool unchanged = false;
        try {
            unchanged = project_ && scope(services_, *project_, key_) == scope_ && sourcesJSON(references_.files) == sources_;
        } catch (...) {
            unchanged = false;
        }
        if (!unchanged) return fail(std::make_exception_ptr(AIToolError(kReferenceChangedDuringUpload)));

        PellamOfficialPrepared::Assets set;
        set.scope = scope_;
        set.sources = sources_;
        // The upload places links (texts); anything else is kept in its JSON form.
        for (const auto& [name, value] : uploaded.inputs)
            set.inputs[name] = value.stringValue() ? *value.stringValue() : value.encodedString();
        set.references.assign(uploaded.references.begin(), uploaded.references.end());
        set.expiresAt = services_.present() + PellamOfficialPrepared::assetsLifetime;
        std::string token = services_.prepared->insertAssets(set);
        afterStoring(std::move(token), std::move(set));
    }

    void afterStoring(std::string token, PellamOfficialPrepared::Assets set) {
        confirm([self = shared_from_this(), token = std::move(token), set = std::move(set)] {
            self->finishPrepared(token, set);
        });
    }

    void finishPrepared(const std::string& token, const PellamOfficialPrepared::Assets& set) {
        try {
            if (sourcesJSON(references_.files) != sources_) throw AIToolError(kReferenceChangedBeforeDone);
        } catch (...) {
            return fail(std::current_exception());
        }
        const JSONValue inputs = set.inputsJSON();
        JSONValue::Object detail{
            {"prepared_render", JSONValue::object({{"kind", std::string(PellamGenerationKinds::wireName(generation_.kind))},
                                                   {"model", model_.id},
                                                   {"prompt", generation_.prompt},
                                                   {"params", JSONValue(generation_.params)},
                                                   {"inputs", inputs}})},
            {"inputs", inputs},
            {"model_id", model_.id},
            {"input_mode", references_.mode},
            {"reference_files", static_cast<double>(references_.files.size())},
            {"charged", false},
            {"next_step", kReferenceDoneNextStep},
        };
        if (!references_.files.empty()) detail["prepared_references"] = token;
        // A job the user or a Stop already ended keeps what it was given.
        if (auto job = job_.lock()) job->end(AIJobs::Status::done, kReferencePrepared, JSONValue(std::move(detail)));
        leaveActivity();
    }

    void fail(const std::exception_ptr& error) {
        const bool cancelled = stopped() || referenceIsCancellation(error);
        const std::string message = cancelled ? referenceStopText(error) : referenceErrorText(error);
        if (auto job = job_.lock())
            job->end(cancelled ? AIJobs::Status::cancelled : AIJobs::Status::failed, message,
                     JSONValue::object({{"charged", false},
                                        {"generation_started", false},
                                        {"idempotency_key", idempotencyKey_}}));
        leaveActivity();
    }

    void leaveActivity() {
        if (status_) activity().ended(status_.get());
    }

    PellamOfficialServices& services_;
    // Fixed once the job exists; the worker reads them.
    const PellamGeneration generation_;
    const PellamModel model_;
    const PellamReferencePlan references_;
    const Scope scope_;
    const std::string key_;
    const std::string idempotencyKey_;
    QPointer<VideoEditProject> project_;
    const JSONValue sources_;  // taken when the job started; every later comparison is against it

    std::shared_ptr<PellamMediaStatus> status_;
    std::weak_ptr<AIJobs::Job> job_;
    std::stop_source cancel_;
    // Last: stopped and joined before anything it reads goes.
    std::jthread worker_;
};

}  // namespace

JSONValue::Object referenceJobDetail(const PellamMediaStatus& status) {
    if (const auto& progress = status.progress()) return progress->jsonValue(CloudJobProgress::Clock::now());
    return {};
}

void reportUploadProgress(const std::weak_ptr<PellamMediaStatus>& status, double fraction,
                          const PellamGenerationServices::Poster& post) {
    post([status, shown = PellamGenerationRun::shownFraction(fraction)] {
        if (auto held = status.lock()) held->setPhase(CloudJobPhase::uploading(shown));
    });
}

AIToolResult startReferenceJob(PellamOfficialServices& services, const Plan& plan, const Scope& scope,
                               const std::string& key, const std::string& idempotencyKey, VideoEditProject& project,
                               const AICallContext& context) {
    if (!services.account) throw AIToolError(AIGenerateMediaTool::noKeyText);
    if (!services.jobs || !services.run || !services.prepared)
        throw std::logic_error("official reference job: the services are not wired");
    // A file whose identity cannot be read ends the call here, before anything is registered.
    JSONValue sources = sourcesJSON(plan.references.files);
    auto task = std::make_shared<ReferenceJobTask>(services, plan, scope, key, idempotencyKey, project,
                                                   std::move(sources));
    const std::string shortID = context.projectID ? *context.projectID
                                : services.projects ? services.projects->shortID(project)
                                                    : std::string();
    const std::shared_ptr<AIJobs::Job> job = task->registerWith(context, shortID);
    // The job's own record holds the task from here on.
    const std::weak_ptr<ReferenceJobTask> weak = task;
    const auto begin = [weak] {
        if (auto held = weak.lock()) held->begin();
    };
    if (services.run->post) services.run->post(begin);
    else MainThread::post(begin);
    return AIToolResult::ok(JSONValue::object({
        {"status", "preparing_references"},
        {"job_id", job->id},
        {"idempotency_key", idempotencyKey},
        {"charged", false},
        {"next_step", kReferenceAnswerNextStep},
    }));
}

}  // namespace tavlen::PellamOfficialGenerateTool
