/*
 * Keeps the record of each long AI job from its registration on and turns it into the answer a
 * client reads. registerJob stores a shared Job in a map by id and notes the id in registration
 * order; neither is ever removed, so an ended job can still be looked up. The job's owner reports
 * the outcome through end, while cancelJobs only asks owners to stop. statusJSON merges the stored
 * outcome with values the owner's callbacks give at that moment.
 */
#include "Tavlen/ai/bridge/AIJobs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

// Indexed by the numeric value of Kind, so the order must follow the enum exactly: burnIn is value
// 10 and reads element 10, "burn_in". These words also begin the job ids.
constexpr std::array<std::string_view, 13> kKinds{"export",  "subtitles", "translation", "compress",
                                                  "transcript", "shots",  "voices",      "generate",
                                                  "upscale", "voiceover", "burn_in",     "screen_recording",
                                                  "inspection"};
// Same rule as kKinds, for Status. "queued" is not among them: statusJSON writes that word itself,
// and statusFromRaw finds nothing for it.
constexpr std::array<std::string_view, 5> kStatuses{"running", "done", "failed", "cancelled", "needs_confirmation"};

// The value with every number that is not finite as null, or nothing when it holds none (then
// it is answered as it is, its arrays and objects shared, not copied).
std::optional<JSONValue> withFiniteNumbers(const JSONValue& value) {
    // An optional that holds JSON null means "replace this by null"; an empty optional means
    // "unchanged". Callers must therefore test the optional, not the value in it.
    if (value.isNumber()) return std::isfinite(*value.doubleValue()) ? std::nullopt : std::optional<JSONValue>(nullptr);
    if (const JSONValue::Array* elements = value.arrayValue()) {
        std::optional<JSONValue::Array> changed;
        for (std::size_t i = 0; i < elements->size(); ++i) {
            std::optional<JSONValue> element = withFiniteNumbers((*elements)[i]);
            // The copy starts at the first changed element, with the untouched ones before it. For
            // [1, inf, 3], index 0 copies nothing, index 1 starts the copy as [1] and adds null,
            // and index 2 adds 3.
            if (element && !changed) changed.emplace(elements->begin(), elements->begin() + static_cast<std::ptrdiff_t>(i));
            if (changed) changed->push_back(element ? std::move(*element) : (*elements)[i]);
        }
        return changed ? std::optional<JSONValue>(JSONValue(std::move(*changed))) : std::nullopt;
    }
    if (const JSONValue::Object* members = value.objectValue()) {
        std::optional<JSONValue::Object> changed;
        for (const auto& [key, member] : *members)
            if (std::optional<JSONValue> finite = withFiniteNumbers(member)) {
                // The loop walks the original members while the writes go to the copy, so
                // replacing a member cannot disturb the iteration.
                if (!changed) changed = *members;
                (*changed)[key] = std::move(*finite);
            }
        return changed ? std::optional<JSONValue>(JSONValue(std::move(*changed))) : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::string_view AIJobs::rawValue(Kind kind) { return kKinds[static_cast<std::size_t>(kind)]; }
std::string_view AIJobs::rawValue(Status status) { return kStatuses[static_cast<std::size_t>(status)]; }

std::optional<AIJobs::Kind> AIJobs::kindFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < kKinds.size(); ++i)
        if (kKinds[i] == raw) return static_cast<Kind>(i);
    return std::nullopt;
}

std::optional<AIJobs::Status> AIJobs::statusFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < kStatuses.size(); ++i)
        if (kStatuses[i] == raw) return static_cast<Status>(i);
    return std::nullopt;
}

void AIJobs::Job::end(Status newStatus, std::optional<std::string> newMessage, std::optional<JSONValue> newDetail) {
    // The first ending wins: a job already cancelled stays cancelled when its work later reports
    // done, and keeps its first message and end time.
    if (status != Status::running) return;
    status = newStatus;
    message = std::move(newMessage);
    detail = std::move(newDetail);
    finishedAt = Clock::now();
}

void AIJobs::Job::reopen() {
    // startedAt is left alone, so the elapsed time of a reopened job still counts from its first
    // start.
    if (status != Status::failed) return;
    status = Status::running;
    message.reset();
    detail.reset();
    finishedAt.reset();
}

JSONValue AIJobs::Job::statusJSON(const std::function<std::optional<int>(const std::string&)>& queuePosition) const {
    JSONValue::Object out;
    // The elapsed time stands still once the job has ended; until then it grows with each
    // question.
    const auto until = finishedAt.value_or(Clock::now());
    out["job_id"] = id;
    out["kind"] = rawValue(kind);
    out["status"] = rawValue(status);
    out["elapsed_seconds"] = std::round(std::chrono::duration<double>(until - startedAt).count());
    if (project) out["project"] = *project;
    if (status == Status::running) {
        // A place in the queue changes only the answer: the job's own status stays running, so end
        // and cancelJobs still work on it.
        if (auto place = queuePosition ? queuePosition(id) : std::nullopt) {
            out["status"] = "queued";
            out["queue_position"] = *place;
            for (auto& [key, value] : liveDetail()) out[key] = value;
            return JSONValue(std::move(out));
        }
        // Rounded to two decimals: 0.456 is answered as 0.46.
        if (auto fraction = progress()) out["progress"] = std::round(*fraction * 100) / 100;
        for (auto& [key, value] : liveDetail()) out[key] = value;
        if (auto waiting = waitingForUser()) out["waiting_for_user"] = *waiting;
    }
    if (message) out["message"] = *message;
    // Written last, so a member of the detail replaces a key of the same name set above, even
    // "message" or "status".
    if (detail)
        if (const JSONValue::Object* members = detail->objectValue())
            for (const auto& [key, value] : *members) out[key] = value;
    // One figure JSON cannot spell (a detail's price past what a number holds, a progress that
    // is no number) must not cost the whole answer: the job stays readable and cancellable,
    // that figure answered as null.
    JSONValue answer(std::move(out));
    if (std::optional<JSONValue> finite = withFiniteNumbers(answer)) return std::move(*finite);
    return answer;
}

std::shared_ptr<AIJobs::Job> AIJobs::registerJob(Kind kind, const std::optional<AICallContext>& context,
                                                 std::function<void()> cancel) {
    const auto now = now_();
    auto job = std::make_shared<Job>();
    // One counter serves all kinds, so the number alone is unique: an export followed by subtitles
    // gives "export-1" and "subtitles-2".
    job->id = std::string(rawValue(kind)) + "-" + std::to_string(++counter_);
    job->kind = kind;
    job->startedAt = now;
    job->cancelAction = std::move(cancel);
    if (context) {
        job->project = context->projectID;
        job->session = context->session;
        job->stopsWith = context->stopProjectID;
    }
    jobs_[job->id] = job;
    order_.push_back(job->id);
    return job;
}

std::shared_ptr<AIJobs::Job> AIJobs::job(const std::string& id) const {
    auto it = jobs_.find(id);
    return it == jobs_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<AIJobs::Job>> AIJobs::runningJobs() const {
    std::vector<std::shared_ptr<Job>> running;
    for (const std::string& id : order_)
        if (const auto& job = jobs_.at(id); job->status == Status::running) running.push_back(job);
    // Oldest first; jobs with equal start times keep their registration order because the sort is
    // stable.
    std::stable_sort(running.begin(), running.end(), [](const auto& a, const auto& b) { return a->startedAt < b->startedAt; });
    return running;
}

std::vector<std::string> AIJobs::cancelJobs(const std::string& stoppingWith) {
    std::vector<std::string> ids;
    // runningJobs returns its own list of shared pointers, so a cancel action may end or register
    // jobs during the loop. A job without a stop project matches no id and is passed over.
    for (const auto& job : runningJobs()) {
        if (job->stopsWith != stoppingWith) continue;
        ids.push_back(job->id);
        if (job->cancelAction) job->cancelAction();
    }
    return ids;
}

}  // namespace tavlen
