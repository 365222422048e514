// The AI's recording job: its record, live status, start wait, auto-stop, cancel and the end of
// its session.
#include "Tavlen/ai/recording/AIScreenRecordingJob.h"

#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/bridge/AIProjectSessions.h"
#include "Tavlen/ai/bridge/AIRound.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/ScreenRecordingCoordinator.h"

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <variant>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

using Kind = ScreenRecordingState::Kind;

// Used both for a cancel before capture and for an outcome without a recording, so the two read
// the same.
constexpr const char* kNothingRecorded = "Stopped before recording began; nothing was recorded.";
constexpr const char* kDragInstruction =
    "Ask the user to drag the area to record on the screen and press Record (Escape cancels).";

// Rounded to `places` decimals, halves away from zero.
double rounded(double value, int places) {
    // With 3 places, 12.34567 becomes 12345.67, rounds to 12346 and is returned as 12.346.
    const double scale = std::pow(10.0, places);
    return std::round(value * scale) / scale;
}

// "%.1f s" without the process locale.
std::string seconds1(double value) {
    char buffer[64];
    // 75.26 gives "75.3 s". A value that is not finite is written as zero, and so is one too long
    // for the buffer, since to_chars then reports an error.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, std::isfinite(value) ? value : 0.0,
                                            std::chars_format::fixed, 1);
    return (error == std::errc() ? std::string(buffer, end) : std::string("0.0")) + " s";
}

}  // namespace

std::shared_ptr<AIScreenRecordingJob> AIScreenRecordingJob::create(AIScreenRecordingServices& services,
                                                                   VideoEditProject& project,
                                                                   std::optional<AICallContext> context,
                                                                   std::string sourceDescription,
                                                                   std::optional<double> duration, bool isDrag) {
    // The callbacks below need a weak pointer to the job, which does not exist until a shared_ptr
    // owns it; that is why they are attached here and not in the constructor.
    std::shared_ptr<AIScreenRecordingJob> made(new AIScreenRecordingJob(
        services, project, std::move(context), std::move(sourceDescription), duration, isDrag));
    const std::weak_ptr<AIScreenRecordingJob> weak = made;
    // The context is taken from the job, because the parameter was moved into it above. The
    // callbacks hold the job weakly, so the registered entry does not keep it alive.
    made->job_ = services.jobs.registerJob(AIJobs::Kind::screenRecording, made->context_, [weak] {
        if (const auto self = weak.lock()) self->cancel();
    });
    made->job_->liveDetail = [weak] {
        const auto self = weak.lock();
        return self ? self->liveDetail() : JSONValue::Object{};
    };
    // Once the job is gone, its entry no longer claims to wait for the user.
    made->job_->waitingForUser = [weak]() -> std::optional<std::string> {
        const auto self = weak.lock();
        return self ? self->waitingText() : std::nullopt;
    };
    return made;
}

// Until create registers the job, job_ is null and isRunning is false. Each task has a timer of
// its own, because starting a timer replaces the callback it held: a shared one would let a cancel
// wipe out the auto-stop or the start deadline.
AIScreenRecordingJob::AIScreenRecordingJob(AIScreenRecordingServices& services, VideoEditProject& project,
                                           std::optional<AICallContext> context, std::string sourceDescription,
                                           std::optional<double> duration, bool isDrag)
    : services_(services),
      project_(&project),
      context_(std::move(context)),
      sourceDescription_(std::move(sourceDescription)),
      duration_(duration),
      isDrag_(isDrag),
      autoStop_(services.makeTimer()),
      stopTask_(services.makeTimer()),
      startDeadline_(services.makeTimer()) {}

AIScreenRecordingJob::~AIScreenRecordingJob() {
    // The timers go with the job. A start wait still open ends now, answered at the next turn of
    // the event loop rather than from inside this destructor.
    if (auto waiter = std::move(startWaiter_)) {
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(waiter), Qt::QueuedConnection);
    }
}

// Folds the recorder's states into the few words that the live status shows. Finished and failed
// both read as idle, so the word alone does not tell how a recording ended; the job's own status
// does.
std::string_view AIScreenRecordingJob::stateWord(Kind kind) {
    switch (kind) {
        case Kind::idle:
        case Kind::finished:
        case Kind::failed: return "idle";
        case Kind::configuring:
        case Kind::choosingDestination:
        case Kind::preparing: return "preparing";
        case Kind::choosingSource: return "choosing_source";
        case Kind::countingDown: return "counting_down";
        case Kind::starting: return "starting";
        case Kind::recording: return "recording";
        case Kind::stopping:
        case Kind::finishing:
        case Kind::importing: return "finishing";
        case Kind::partialRecovery: return "waiting_for_decision";
    }
    // For a value outside the enumeration; each case above returns by itself.
    return "idle";
}

bool AIScreenRecordingJob::isRunning() const { return job_ && job_->status == AIJobs::Status::running; }

// Tells whether the recorder's current session reports to this job. The recorder is shared through
// the services and may be serving another session, so its state says something about this job only
// while this is true. The cast makes both sides pointers to the same base before they are
// compared.
bool AIScreenRecordingJob::isObserver() const {
    const auto observer = services_.recorder.session().observer.lock();
    return observer && observer.get() == static_cast<const ScreenRecordingObserver*>(this);
}

std::string AIScreenRecordingJob::shown(const std::string& path) const {
    return services_.workspace.displayPath(path, context_);
}

JSONValue::Object AIScreenRecordingJob::liveDetail() const {
    JSONValue::Object detail{{"source", sourceDescription_}};
    // Without the session, the recorder's state could belong to another recording, so only the
    // source is given.
    if (!isObserver()) return detail;
    const ScreenRecordingState& state = services_.recorder.state();
    detail["state"] = std::string(stateWord(state));
    if (state.kind() == Kind::recording) {
        // The job's own start time comes first; the recorder's is used when it already records but
        // recorderDidStart has not set one yet.
        const Date began = startedAt_ ? *startedAt_ : *state.startedAt();
        const double seconds = std::chrono::duration<double>(services_.now() - began).count();
        // Whole seconds, with 12.6 shown as 13. A start time later than now would give a negative
        // span, which is shown as 0.
        detail["recorded_seconds"] = std::round(std::max(seconds, 0.0));
    }
    if (const int* remaining = state.remaining(); state.kind() == Kind::countingDown && remaining)
        detail["countdown"] = static_cast<double>(*remaining);
    if (duration_) detail["stops_after_seconds"] = *duration_;
    return detail;
}

std::optional<std::string> AIScreenRecordingJob::waitingText() const {
    // A text set on purpose wins over the general instruction for dragging an area.
    if (waiting_) return waiting_;
    if (isDrag_ && isObserver() && services_.recorder.state().kind() == Kind::choosingSource)
        return std::string(kDragInstruction);
    return std::nullopt;
}

// A new text is something the caller can pass on to the user, so it also answers an open start
// wait.
void AIScreenRecordingJob::setWaiting(std::optional<std::string> text) {
    waiting_ = std::move(text);
    checkWait();
}

void AIScreenRecordingJob::keepAliveWhile(const std::function<void()>& work) {
    std::shared_ptr<AIScreenRecordingJob> self = weak_from_this().lock();
    work();
    if (self && self.use_count() == 1) {
        // The last holder: let the job go once the caller's frames are left.
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [held = std::move(self)] {}, Qt::QueuedConnection);
    }
}

// MARK: - Start wait

bool AIScreenRecordingJob::startIsWorthAnswering() const {
    // A job that has ended will never start, so its waiter is answered at once and reads the
    // result from the job.
    if (!isRunning()) return true;
    if (startedAt_) return true;
    if (waiting_) return true;
    // While the user has to drag an area, waiting longer would only delay the instruction that
    // waitingText gives. In any other mode this state alone does not end the wait.
    return isDrag_ && isObserver() && services_.recorder.state().kind() == Kind::choosingSource;
}

void AIScreenRecordingJob::waitForStart(std::chrono::milliseconds timeout, std::function<void()> done) {
    endWait();  // one wait at a time: an earlier one is answered now
    // Here done runs inside this call, before it returns, unlike the later answers, which are
    // queued while an application object exists.
    if (startIsWorthAnswering()) {
        if (done) done();
        return;
    }
    startWaiter_ = std::move(done);
    // The wait follows what can end it (capture, the waiting text, the job's end, the recorder's
    // state) instead of polling, and gives up at the deadline.
    stateWatch_ = std::make_unique<QObject>();
    const std::weak_ptr<AIScreenRecordingJob> weak = weak_from_this();
    // The connection lives as long as stateWatch_, so resetting that object in endWait is what
    // disconnects it.
    QObject::connect(&services_.recorder, &ScreenRecordingCoordinator::stateChanged, stateWatch_.get(), [weak] {
        if (const auto self = weak.lock()) self->checkWait();
    });
    // The deadline answers whatever the state is. The callback gets no argument, so the waiter has
    // to look at the job to tell a timeout from a start.
    startDeadline_->start(timeout, [weak] {
        if (const auto self = weak.lock()) self->endWait();
    });
}

// Called after each change that could settle the wait; it does nothing while no wait is open or
// the start is still undecided.
void AIScreenRecordingJob::checkWait() {
    if (startWaiter_ && startIsWorthAnswering()) endWait();
}

// Closes the wait and answers it at most once. It is also called with no wait open, as at the top
// of waitForStart, and then only clears the timer and the watch.
void AIScreenRecordingJob::endWait() {
    startDeadline_->stop();
    stateWatch_.reset();
    // Taken out before it is called, so an answer that begins a new wait does not find the old one
    // in its place. The member is then set to null, because a moved-from std::function is not
    // guaranteed to be empty.
    auto waiter = std::move(startWaiter_);
    startWaiter_ = nullptr;
    if (!waiter) return;
    // What ends a wait is often the recorder's own report: answer on the next turn, outside it.
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(waiter), Qt::QueuedConnection);
    else
        waiter();
}

// MARK: - Capture, cancel, finishing

void AIScreenRecordingJob::recorderDidStart(const platform::Uuid&, double alreadyRecorded) {
    // Only the first report sets the start time; a later one leaves it and merely schedules the
    // auto-stop again.
    if (!startedAt_) startedAt_ = services_.now();
    if (duration_) {
        // What was captured before this report counts towards the limit: 30 s asked with 1.25 s
        // recorded leaves 28.75 s, a delay of 28750 ms. When the limit is already passed the delay
        // is 0, and the stop comes at the next turn of the event loop.
        const double left = std::max(*duration_ - std::max(alreadyRecorded, 0.0), 0.0);
        const auto delay = std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(left * 1000.0)));
        const std::weak_ptr<AIScreenRecordingJob> weak = weak_from_this();
        autoStop_->start(delay, [weak] {
            const auto self = weak.lock();
            // By the time this fires the job may have ended or the recorder may serve another
            // session, which must not be stopped by this job's limit.
            if (!self || !self->isRunning() || !self->isObserver()) return;
            // If the user stopped just before the limit, the recorder has moved on from recording
            // and is left to finish.
            if (self->services_.recorder.state().kind() != Kind::recording) return;
            self->keepAliveWhile([&] { self->services_.recorder.stopOrCancel(); });
        });
    }
    // With startedAt_ set, an open start wait can now be answered.
    checkWait();
}

// Has two paths. While the recorder reports to this job, it is only asked to stop, and the job
// keeps running until the outcome arrives in recorderDidChange. Otherwise no outcome can be
// counted on, and a job that never began capturing is ended here.
void AIScreenRecordingJob::cancel() {
    if (isObserver()) {
        // The recorder ends the session on its own turn; its outcome finishes the job.
        const std::weak_ptr<AIScreenRecordingJob> weak = weak_from_this();
        // A delay of 0 fires at the next turn of the event loop, never inside this call. A second
        // cancel before then replaces the first, so the recorder is asked once.
        stopTask_->start(std::chrono::milliseconds(0), [weak] {
            if (const auto self = weak.lock())
                self->keepAliveWhile([&] { self->services_.recorder.stopOrCancel(); });
        });
        return;
    }
    // Once capture has begun, the message that nothing was recorded would be untrue, so the job is
    // left as it is.
    if (!startedAt_) markStoppedBeforeStart();
}

// The single way a job ends: success, failure and cancel all pass through here. A later call with
// another status or detail changes nothing.
void AIScreenRecordingJob::finish(AIJobs::Status status, std::optional<std::string> message,
                                  std::optional<JSONValue> detail) {
    if (!isRunning()) return;  // the first finish wins
    job_->end(status, std::move(message), std::move(detail));
    autoStop_->stop();
    // Comes after end, because a job that no longer runs is one of the things that settle a start
    // wait.
    checkWait();
}

void AIScreenRecordingJob::fail(const std::string& message) { finish(AIJobs::Status::failed, message, std::nullopt); }

void AIScreenRecordingJob::markStoppedBeforeStart() {
    // Cleared first, so that the ended job does not go on asking the user for something.
    waiting_.reset();
    finish(AIJobs::Status::cancelled, std::string(kNothingRecorded), std::nullopt);
}

std::string AIScreenRecordingJob::shortClipID(const platform::Uuid& id) const {
    // The id is shortened against the project's state, or against a list holding only itself when
    // project_ is null.
    if (project_) return AIShortIDs(project_->state()).shortID(id);
    return AIShortIDs(std::vector<platform::Uuid>{id}).shortID(id);
}

// Turns the recorder's outcome into the end of the job, with a message and a detail for the AI.
// The work before each finish does not ask whether the job still runs: for an Added outcome the
// change is counted and the project saved even after a cancel or failure, and only the job's
// status and detail stay as they were.
void AIScreenRecordingJob::recorderDidChange(const ScreenRecordingOutcome& outcome) {
    waiting_.reset();
    std::visit(
        [this](const auto& end) {
            using T = std::decay_t<decltype(end)>;
            if constexpr (std::is_same_v<T, ScreenRecordingOutcome::Added>) {
                // The conditional yields a temporary optional, which the reference keeps alive to
                // the end of the block. Without a context or a project id, no change is counted.
                const std::optional<std::string>& id = context_ ? context_->projectID : std::nullopt;
                if (services_.rounds && id) services_.rounds->round(*id).countChange();
                JSONValue::Array ids;
                for (const platform::Uuid& clip : end.clipIDs) ids.emplace_back(shortClipID(clip));
                JSONValue::Object detail = resultDetail(end.result);
                detail["added_to_timeline"] = true;
                detail["clip_ids"] = JSONValue(std::move(ids));
                // The text follows the number of clips: fewer than two means the video alone,
                // otherwise the microphone is described as a second clip on its own track.
                detail["next_step"] =
                    std::string("It is on the timeline (clip_ids: ") +
                    (end.clipIDs.size() < 2 ? "the video at the end of V1"
                                            : "the video at the end of V1, then the microphone on its own track") +
                    "; one undo step). Check it with look; tidy it with transcribe + cut_speech, or edit_clip to trim "
                    "where you switched windows.";
                JSONValue payload(std::move(detail));
                // Saved even when the job already ended: the recording is on the timeline.
                if (services_.projectSessions && project_)
                    payload = services_.projectSessions
                                  ->saveIfNeverSaved(*project_, AIToolResult::ok(std::move(payload)), context_)
                                  .payload;
                finish(AIJobs::Status::done, recordedText(end.result, " and added it to the timeline."),
                       std::move(payload));
            } else if constexpr (std::is_same_v<T, ScreenRecordingOutcome::SavedOnly>) {
                JSONValue::Object detail = resultDetail(end.result);
                detail["added_to_timeline"] = false;
                detail["next_step"] = "Only the file was kept; add_clips it when you need it.";
                finish(AIJobs::Status::done, recordedText(end.result, "; the file is saved."),
                       JSONValue(std::move(detail)));
            } else if constexpr (std::is_same_v<T, ScreenRecordingOutcome::AwaitingDecision>) {
                // The job ends as done although the user has not decided yet; the open question
                // lives on in the recorder and is answered through the resolve action.
                JSONValue::Object detail = resultDetail(end.result);
                detail["waiting_for_decision"] = true;
                detail["next_step"] =
                    "Orvik is asking the user whether to add it to the timeline. Tell the user, or call "
                    "record_screen action=resolve decision=add or keep.";
                finish(AIJobs::Status::done, std::string("The recording was cut short."), JSONValue(std::move(detail)));
            } else if constexpr (std::is_same_v<T, ScreenRecordingOutcome::Failed>) {
                finish(AIJobs::Status::failed, "The screen recording failed: " + end.message, std::nullopt);
            } else {
                // Takes each alternative not named above, so an outcome type added later is
                // reported as cancelled until it gets a branch of its own.
                finish(AIJobs::Status::cancelled, std::string(kNothingRecorded), std::nullopt);
            }
        },
        outcome.value);
}

// What was recorded; a recording that ended early says why in its detail ("incomplete").
std::string AIScreenRecordingJob::recordedText(const ScreenRecordingResult& result, const std::string& rest) const {
    // The caller's text brings its own space or punctuation: 12.34 s with the first wording gives
    // "Recorded 12.3 s and added it to the timeline."
    return "Recorded " + seconds1(result.duration) + rest;
}

// The part of the detail shared by the outcomes that leave a file. Optional facts are left out
// rather than sent empty, so a missing key means there is nothing to tell.
JSONValue::Object AIScreenRecordingJob::resultDetail(const ScreenRecordingResult& result) const {
    JSONValue::Object detail{{"file", shown(result.mainURL)},
                             {"duration", rounded(result.duration, 3)},
                             {"source", sourceDescription_}};
    // Without a positive width both sizes are omitted. Fractions are cut, not rounded: 1919.6 is
    // given as 1919.
    if (result.pixelSize.width > 0) {
        detail["width"] = std::trunc(result.pixelSize.width);
        detail["height"] = std::trunc(result.pixelSize.height);
    }
    if (result.microphoneURL) detail["microphone_file"] = shown(*result.microphoneURL);
    // A partial recording is always marked, with a general sentence when the recorder gave no
    // reason.
    if (result.isPartial)
        detail["incomplete"] = result.partialReason ? *result.partialReason : std::string("The recording is incomplete.");
    if (!notes_.empty()) {
        std::string joined;
        // The notes become one line with a single space between them, in the order they were
        // added.
        for (const std::string& note : notes_) joined += (joined.empty() ? "" : " ") + note;
        detail["note"] = joined;
    }
    return detail;
}

}  // namespace tavlen
