// The run's road: the AI job and its start, the first run's setup, the batch loop, the payment
// the user confirms in ask mode, and the clean-up after every end.
#include "Tavlen/ai/cloud/voice/PellamVoiceoverRun.h"

#include "Tavlen/ai/access/AIAccessStore.h"
#include "Tavlen/ai/access/AIConfirmations.h"
#include "Tavlen/ai/access/AIReadGrants.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceCloudBatches.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceRender.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceRunErrors.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/catalog/PellamCatalog.h"
#include "Tavlen/cloud/catalog/PellamCatalogCache.h"
#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/cloud/jobs/PellamJobError.h"
#include "Tavlen/cloud/jobs/PellamJobResult.h"
#include "Tavlen/cloud/progress/CloudJobPhase.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/media/audio/AudioWindowReader.h"
#include "core/coding/CreditText.h"
#include "core/media/FileURL.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <variant>

namespace tavlen {

namespace fs = std::filesystem;
using mcpkit::JSONValue;

namespace {

constexpr const char* kVoiceRunAskNextStep =
    "Ask the user this question in their conversation language. Only if they agree, call add_voiceover "
    "resume=%FILE% generate_missing=true confirm_token=%TOKEN%. Nothing was reserved, uploaded or charged for these "
    "batches; existing audio is kept. The token is good for one call within valid_for_minutes; never guess or reuse "
    "a token.";

std::string voiceRunReplaced(std::string text, const std::string& placeholder, const std::string& value) {
    if (const auto at = text.find(placeholder); at != std::string::npos) text.replace(at, placeholder.size(), value);
    return text;
}

// What a payment token is bound to: this record, the very requests that would be sent (their
// idempotency keys) and their total, so a token given for other batches or another price pays
// for nothing.
std::string voiceRunPaymentAction(const fs::path& recoveryFile, const PellamVoiceCheckpoint& checkpoint,
                                  const std::vector<std::size_t>& batches, double total) {
    // For batches 0 and 2 with the keys a and c, the text is the prefix, the record's path, then
    // ":a,c,:" and the total. The keys follow the order of the batches passed in, so the same
    // batches in another order make a different action.
    std::string action = "add_voiceover:pay:" + recoveryFile.string() + ":";
    for (std::size_t batch : batches) action += checkpoint.plan.batches.at(batch).request.idempotencyKey + ",";
    return action + ":" + formatCredits(total);
}

std::string voiceRunVoiceText(const AIVoiceoverInput& input) {
    // A clone takes precedence over a chosen cloud voice. Only its file name goes into the
    // question, not the folder it lies in.
    if (input.clone) return "a voice cloned from \"" + input.clone->url.filename().string() + "\"";
    if (const auto* cloud = std::get_if<AIVoiceChoice::Pellam>(&input.choice.engine))
        return "the voice \"" + cloud->voice + "\"";
    return "a Pellam voice";
}

}  // namespace

// ----- start and cancel (main thread) -----

AIToolResult PellamVoiceoverRun::start(const std::optional<AICallContext>& context,
                                       std::optional<std::string> confirmToken) {
    // The record's path is the key of the job table, so a second start on a record already being
    // worked on answers with the running job and registers nothing.
    const std::string path = recoveryFile_.string();
    if (const auto running = activeJobs().find(path); running != activeJobs().end())
        return AIToolResult::ok(JSONValue::object({{"status", "started"}, {"job_id", running->second}}));

    // The callbacks hold the run weakly. cancelRun is also stored in the status that the run
    // itself holds, and a strong pointer there would keep the run alive through its own member.
    const std::weak_ptr<PellamVoiceoverRun> weak = weak_from_this();
    const auto cancelRun = [weak] {
        if (const auto run = weak.lock()) run->cancel();
    };
    std::shared_ptr<AIJobs::Job> job = environment_.jobs->registerJob(AIJobs::Kind::voiceover, context, cancelRun);
    job->progress = [] { return std::optional<double>(); };
    job->liveDetail = [weak] {
        const auto run = weak.lock();
        return run ? run->statusDetail() : JSONValue::Object{};
    };
    job->waitingForUser = [] { return std::optional<std::string>(); };
    // The job's strong reference keeps the run alive while its worker goes on. shared_from_this
    // throws std::bad_weak_ptr unless a shared_ptr already owns the run.
    job->keeps = shared_from_this();
    job_ = job;
    context_ = context;
    confirmToken_ = std::move(confirmToken);
    activeJobs()[path] = job->id;

    status_->setAIJobID(job->id);
    status_->setOnCancel(cancelRun);
    if (environment_.activity) environment_.activity->add(status_);

    // Started after the job, the context, the token and the table entry are set, because the
    // worker reads them. Two stops are in play from here: cancel_ is the one users and the AI
    // trigger, while the thread's own token, kept in ownStop_, fires when the run is destroyed.
    worker_ = std::jthread([this](std::stop_token own) {
        ownStop_ = own;
        run(cancel_.get_token());
    });

    return AIToolResult::ok(JSONValue::object({{"status", "started"},
                                               {"job_id", job->id},
                                               {"provider", "Pellam"},
                                               {"recovery_file", path},
                                               {"next_step", startedNextStep}}));
}

// Only raises the stop and returns at once; the worker has to notice it at a check or in a wait
// that takes the token.
void PellamVoiceoverRun::cancel() { cancel_.request_stop(); }

// ----- the task (worker) -----

void PellamVoiceoverRun::run(std::stop_token stop) {
    // A first run has no record and prepares one, while a resumed run arrives with it. A false
    // from prepare means that the fallback or a question to the user has taken over, so nothing
    // more may be finished here. Exceptions are turned into the job's ending by fail, and cleanUp
    // follows both paths.
    try {
        onMain([this] { status_->setPhase(CloudJobPhase::preparing()); }, stop);
        checkStop(stop);
        bool goOn = true;
        if (!recovery_) {
            goOn = prepare(stop);
            if (goOn && !recovery_) throw AIToolError(noRecordText);
        }
        // goOn is tested before recovery_ is dereferenced, because a fallback can leave it null. A
        // record with applied set has already been inserted, so its stored answer is given again
        // instead of inserting the lines twice.
        if (goOn && recovery_->value.applied) {
            recovery_->value.issue.reset();
            const JSONValue::Object* applied = recovery_->value.applied->objectValue();
            replaceExtra(applied ? *applied : JSONValue::Object{});
            finish(AIJobs::Status::done, alreadyInsertedText);
        } else if (goOn) {
            runBatches(stop);
        }
    } catch (...) {
        fail(std::current_exception());
    }
    cleanUp();
}

bool PellamVoiceoverRun::prepare(std::stop_token stop) {
    std::string key;
    PellamVoicePlan plan;
    // Nothing is recorded or held yet in this block, so a failure other than a cancellation can go
    // to localFallback with its text. A cancellation is passed on, since a stopped run must not
    // carry on by another way.
    try {
        key = services_.key();
        checkStop(stop);

        // The result is shared with the callback, which could still write to it after a stop has
        // ended the wait and this frame is gone. It is stored before resume is called, because
        // that lets the worker read it.
        auto loaded = std::make_shared<PellamCatalogCache::Result>();
        awaitOnMain(
            [&, loaded](std::function<void()> resume) {
                PellamCatalogCache& cache = PellamCatalogCache::shared();
                cache.catalog(services_.api, key, cache.now(),
                              [loaded, resume](const PellamCatalogCache::Result& result) {
                                  *loaded = result;
                                  resume();
                              });
            },
            stop);
        const PellamCatalog& catalog = loaded->value();

        const std::string kind = input_.clone ? "voice_clone" : "voice";
        const std::vector<PellamModel> models = catalog.modelsOfKind(kind);
        if (models.empty()) throw AIToolError("Pellam offers no " + kind + " model right now.");

        std::vector<std::string> texts;
        for (const VoiceoverLine& line : input_.lines) texts.push_back(line.text);
        const auto* cloud = std::get_if<AIVoiceChoice::Pellam>(&input_.choice.engine);
        // The first model listed for the kind is used, so the catalogue's order decides. front()
        // relies on the test for an empty list above.
        plan = PellamVoicePlan::make(texts, models.front(), cloud ? cloud->voice : std::string(), input_.language);

        // Only a cloned voice with several parts in one batch needs the locale: three lines in one
        // batch ask for it, three batches of one part each do not. Resolving it now makes a
        // computer without a speech model fail before there is a record or a charge.
        locale_.reset();
        if (plan.model.kind == "voice_clone" &&
            std::any_of(plan.batches.begin(), plan.batches.end(),
                        [](const PellamVoicePlan::Batch& batch) { return batch.speech.parts.size() > 1; }))
            locale_ = services_.locale(input_.language);
    } catch (...) {
        if (isCancellation(std::current_exception())) throw;
        localFallback(failureText(std::current_exception()), stop);
        return false;
    }

    bool open = false;
    onMain([&] { open = projectStillOpen(); }, stop);
    if (!open) throw AIToolError(closedBeforeChargeText);

    // Joined before the record is made from input_, so that the record is built from the request
    // with its note.
    if (input_.speed != 1) input_.choice.note = AIVoiceChoice::joinNotes(input_.choice.note, std::string(speedNote));

    // The test and the making of the record share one step on the main thread, so no other work
    // there can close the project between them.
    onMain(
        [&] {
            // Closed since the test above: still nothing written or charged.
            if (!projectStillOpen()) throw AIToolError(closedBeforeChargeText);
            recovery_ = PellamVoiceRecovery::make(input_, *project_, plan, recoveryFile_);
        },
        stop);
    recovery_->file = recoveryFile_;
    recovery_->onSaved = [this](const PellamVoiceCheckpoint& saved) { showSaved(saved); };
    setStage(PellamVoiceCheckpoint::Stage::checkpoint);
    // Saved before any quote or hold is asked for, so that a run ending later has a record to
    // resume from.
    recovery_->save();

    onMain(
        [&] {
            if (environment_.grants) environment_.grants->grant({recoveryFile_});
            status_->setModelTitle(plan.model.title);
        },
        stop);

    // A client works on the record it was built with, so one from before this record must not be
    // reused. Handing over the key already read spares a second read of the keyring.
    cloud_.reset();
    cloudBatches(stop, key);
    setStage(PellamVoiceCheckpoint::Stage::cloudGeneration);

    // Only a PellamFailure leads to the fallback here. A PellamVoiceBudgetProblem, for one, is a
    // different type and goes on to fail in run. The record exists by now, yet the false returned
    // keeps run away from the batch loop.
    try {
        return holdCredits(stop);
    } catch (const PellamFailure&) {
        localFallback(failureText(std::current_exception()), stop);
        return false;
    }
}

// Takes the batches in plan order, gets each one's audio from the record or through the cloud
// client, and lets render turn it into outputs in the checkpoint. A break leads to the
// completeness test, which reports what is still missing; the plain return is for holdCredits,
// which has then already ended the job with a question.
void PellamVoiceoverRun::runBatches(std::stop_token stop) {
    PellamVoiceCheckpoint& checkpoint = recovery_->value;
    checkpoint.issue.reset();
    for (auto it = checkpoint.outputs.begin(); it != checkpoint.outputs.end();) {
        const std::optional<fs::path> file = FileURL::toPath(it->second.url);
        std::error_code error;
        if (!file || !fs::exists(*file, error))
            it = checkpoint.outputs.erase(it);
        else
            ++it;
    }

    PellamVoiceRender render(input_, *recovery_, locale_, services_.transcribe, services_.locale, stop);
    for (std::size_t i = 0; i < checkpoint.plan.batches.size(); ++i) {
        setBatchIndex(i);
        checkStop(stop);
        bool open = false;
        onMain([&] { open = projectStillOpen(); }, stop);
        if (!open)
            throw PellamVoiceProcessingError(PellamVoiceCheckpoint::Stage::insertion,
                                             std::make_exception_ptr(AIToolError(closedBetweenBatchesText)));

        const PellamVoicePlan::Batch& planned = checkpoint.plan.batches[i];
        if (std::all_of(planned.speech.parts.begin(), planned.speech.parts.end(),
                        [&](const PellamVoiceBatch::Part& part) { return checkpoint.outputs.contains(part.line); }))
            continue;

        const PellamVoiceCheckpoint::Batch& state = checkpoint.batches.at(i);
        // A batch already submitted and not retryable has a job to follow, which needs no new
        // payment, so it goes on even without generateMissing_. A submitted but retryable batch
        // without audio would need a new job, and without that permission the loop ends there.
        const bool followsItsJob = state.submitted && !state.retryable;
        if (!state.hasAudio() && !followsItsJob && !generateMissing_) break;

        onMain([this] { status_->setPhase(CloudJobPhase::preparing()); }, stop);
        setStage(PellamVoiceCheckpoint::Stage::cloudGeneration);

        std::optional<fs::path> audio;
        std::optional<PellamJobResult> result;
        // Stored audio counts only with a job result that decodes and a regular file at its path;
        // otherwise audio stays empty and the batch is fetched below. With the error_code form, a
        // path that cannot be examined counts as absent instead of throwing.
        if (state.rawFile && state.remote) {
            std::error_code error;
            const std::optional<fs::path> stored = FileURL::toPath(*state.rawFile);
            result = PellamJobResult::decode(*state.remote);
            if (stored && result && fs::is_regular_file(*stored, error)) audio = stored;
        }
        if (!audio) {
            // A batch only a new cloud job can fill is paid for only with the credits held.
            if (!state.hasAudio() && !followsItsJob && !holdCredits(stop)) return;
            audio = cloudBatches(stop).rawFile(i, generateMissing_, stop);
            if (!audio) break;
            // The client works on this same record, so the batch is looked up again for the job
            // result stored with the fetched audio.
            const PellamVoiceCheckpoint::Batch& fetched = checkpoint.batches.at(i);
            result = fetched.remote ? PellamJobResult::decode(*fetched.remote) : std::nullopt;
            if (!result) throw AIToolError(PellamVoiceCloudBatches::noVoiceFileText);
        }

        setStage(PellamVoiceCheckpoint::Stage::localSplit);
        onMain([this] { status_->setPhase(CloudJobPhase::finishing()); }, stop);
        render.process(i, *audio, *result);
        locale_ = render.locale();
    }

    const std::size_t lineCount = checkpoint.input.lines.size();
    bool complete = true;
    // Tests the input's lines and not the batches, because the loop may have ended early: with
    // four lines, outputs for 0, 1 and 3 leave the run incomplete. spokenOutputs throws when a
    // line is missing, so it is called only after this test.
    for (std::size_t line = 0; line < lineCount; ++line)
        if (!checkpoint.outputs.contains(static_cast<std::int64_t>(line))) complete = false;
    if (complete) {
        setStage(PellamVoiceCheckpoint::Stage::insertion);
        insertFromRecovery(render.spokenOutputs(), stop);
    } else {
        recovery_->save();
        finish(AIJobs::Status::failed, partialText);
    }
}

// Returns true when the run may go on and false once it has ended the job with a question. A
// budget already held is reused, so the batch loop can call this again for each batch that needs a
// new job.
bool PellamVoiceoverRun::holdCredits(std::stop_token stop) {
    PellamVoiceCloudBatches& cloud = cloudBatches(stop);
    if (cloud.budget()) return true;
    // Stays false when there is no access store, so the user is asked instead of being charged
    // without a question.
    bool fullAccess = false;
    onMain([&] { fullAccess = environment_.access && environment_.access->mode() == AIAccessMode::full; }, stop);
    if (fullAccess) {
        cloud.prepareBudget(stop);
        return true;
    }

    // Ask mode: the quotes alone, then the user's token for exactly these batches and total.
    const std::optional<double> total = cloud.quoteBatches(stop);
    if (!total) return true;
    const std::vector<std::size_t> batches = cloud.quotedBatches();
    const PellamVoiceCheckpoint& checkpoint = recovery_->value;
    const std::string action = voiceRunPaymentAction(recoveryFile_, checkpoint, batches, *total);
    std::set<std::int64_t> lines;
    for (std::size_t batch : batches)
        for (const PellamVoiceBatch::Part& part : checkpoint.plan.batches.at(batch).speech.parts)
            lines.insert(part.line);
    const std::string question = "Pellam · Voiceover of " + std::to_string(lines.size()) +
                                 (lines.size() == 1 ? " line" : " lines") + " spoken by " + voiceRunVoiceText(input_) +
                                 " — " + formatCredits(*total) + " credits. Approve generating it?";

    // Carries the decision back from the main thread: it stays empty only when the token was
    // accepted. A refused token does not end the run, since its outcome is passed along with the
    // request for a new one.
    std::optional<AIToolResult> asked;
    onMain(
        [&] {
            if (!environment_.confirmations)
                throw AIToolError("Orvik cannot ask for the user's consent to pay here; nothing was charged.");
            std::optional<AIConfirmations::Outcome> refused;
            if (confirmToken_) {
                const AIConfirmations::Outcome outcome = environment_.confirmations->verify(confirmToken_, action);
                confirmToken_.reset();  // good for one check only
                if (outcome == AIConfirmations::Outcome::accepted) return;
                refused = outcome;
            }
            asked = environment_.confirmations->token(action, question, refused);
        },
        stop);
    if (!asked) {
        cloud.reserveQuoted();
        return true;
    }

    JSONValue::Object extra;
    if (const JSONValue::Object* members = asked->payload.objectValue()) extra = *members;
    // The job gets its status from finish, so the one in the question's payload must not stand
    // among the extras.
    extra.erase("status");
    const std::string* token = asked->payload.stringMember("confirm_token");
    extra["credits_needed"] = *total;
    extra["line_count"] = static_cast<std::int64_t>(lines.size());
    JSONValue::Array indices;
    for (std::size_t batch : batches) indices.push_back(static_cast<std::int64_t>(batch));
    extra["batches_to_pay"] = JSONValue(std::move(indices));
    extra["next_step"] = voiceRunReplaced(voiceRunReplaced(kVoiceRunAskNextStep, "%FILE%", recoveryFile_.string()),
                                          "%TOKEN%", token ? *token : std::string());
    // Set before finish, so that whoever sees the job waiting for confirmation finds the token,
    // the price and the next step already there.
    for (auto& [name, value] : extra) setExtra(name, value);
    recovery_->save();
    showSaved(recovery_->value);
    finish(AIJobs::Status::needsConfirmation, question);
    return false;
}

void PellamVoiceoverRun::cleanUp() {
    try {
        // cloud_ is null when the run ended before a client was built, and a client without a
        // budget has nothing to give back.
        if (cloud_ && cloud_->budget()) cloud_->releaseBudget();
    } catch (...) {
        // Only a stop of Orvik itself gets here; the run's destructor then gives back the holds
        // of the batches never sent.
    }
    try {
        // Waits with ownStop_ and not with the cancel token, which is already triggered after a
        // cancel; the run must still leave the job table then.
        onMain(
            [this] {
                // The entry is erased if it names this run's job, or if that job is gone. If the
                // path has since been given to another job while this one still exists, the entry
                // stays.
                if (const auto found = activeJobs().find(recoveryFile_.string());
                    found != activeJobs().end() && (!job_.lock() || found->second == job_.lock()->id))
                    activeJobs().erase(found);
                if (environment_.activity && !status_->issue()) environment_.activity->ended(status_.get());
            },
            ownStop_);
    } catch (...) {
        // Orvik is stopping this run as it quits: nothing of it stays to be listed.
    }
}

// ----- the helpers -----

bool PellamVoiceoverRun::projectStillOpen() const {
    // Must run on the main thread, as its callers do through onMain. The generation test also
    // catches a project that is still open but no longer holds the document the request was made
    // for. Without a list of open projects the answer is false.
    VideoEditProject* project = project_.data();
    if (!project) return false;
    if (input_.generation != project->documentGeneration()) return false;
    return environment_.projects && environment_.projects->isOpen(project);
}

// Passes no key, so the keyring is read only if the client still has to be built.
PellamVoiceCloudBatches& PellamVoiceoverRun::cloudBatches(std::stop_token stop) { return cloudBatches(stop, {}); }

PellamVoiceCloudBatches& PellamVoiceoverRun::cloudBatches(std::stop_token stop, std::optional<std::string> key) {
    // The client is built once per record and kept, so its quotes and budget carry over from batch
    // to batch. A key passed in later is ignored.
    if (cloud_) return *cloud_;
    if (!recovery_) throw AIToolError(missingRecordText);
    if (!key) key = services_.key();
    // Reading the key blocks, so a stop that came meanwhile is noticed before the client is built.
    checkStop(stop);
    if (!environment_.spend) throw AIToolError("Orvik's credit ledger is not available; nothing was charged.");
    // Submissions test the project on the main thread; the spend store is written there too,
    // through a hand-over that gives up when the run is destroyed (the main thread is then
    // joining this worker and cannot run it).
    const auto canSubmit = [this, stop] {
        bool open = false;
        onMain([&] { open = projectStillOpen(); }, stop);
        return open;
    };
    const auto onStore = [this](const std::function<void()>& work) { onMain(work, ownStop_); };
    cloud_ = std::make_unique<PellamVoiceCloudBatches>(*recovery_, input_.clone, services_.api, std::move(*key),
                                                       status_, canSubmit, *environment_.spend, onStore);
    if (environment_.sleep) cloud_->sleep = environment_.sleep;
    if (environment_.clock) cloud_->clock = environment_.clock;
    // Only the destructor (the application quitting) triggers the worker's own stop.
    cloud_->quit = ownStop_;
    return *cloud_;
}

// Rethrows the error to learn its type. A processing error is judged by its cause: one from the
// splitting stage around PellamVoiceCancelled gives true, around an AIToolError false. A job error
// counts only when its kind is stopped.
bool PellamVoiceoverRun::isCancellation(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const PellamVoiceProcessingError& processing) {
        return isCancellation(processing.underlying);
    } catch (const PellamVoiceCancelled&) {
        return true;
    } catch (const PellamCancelled&) {
        return true;
    } catch (const AudioWindowReader::CancellationError&) {
        return true;
    } catch (const PellamJobError& job) {
        return job.kind() == PellamJobError::Kind::stopped;
    } catch (...) {
    }
    return false;
}

// The first matching handler wins, so the specific types stand before std::exception. A
// PellamFailure is wrapped as a job error to get the same wording as one. A
// PellamVoiceProcessingError falls to the general handler and gives its cause's what().
std::string PellamVoiceoverRun::failureText(const std::exception_ptr& error) {
    if (!error) return "The voiceover failed.";
    try {
        std::rethrow_exception(error);
    } catch (const AIToolFailure& tool) {
        return tool.what();
    } catch (const PellamJobError& job) {
        return job.message();
    } catch (const PellamFailure& failure) {
        return PellamJobError::request(failure).message();
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
    }
    return "The voiceover failed.";
}

}  // namespace tavlen
