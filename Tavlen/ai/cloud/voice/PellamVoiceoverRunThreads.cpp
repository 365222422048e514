// How the run's worker hands steps to the main thread and what it shows to get_job meanwhile.
#include "Tavlen/ai/cloud/voice/PellamVoiceRunErrors.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceoverRun.h"
#include "Tavlen/media/read/MainThread.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace tavlen {

namespace {

// The callback's signal to the waiting worker; it may come after the worker gave up.
struct VoiceRunResumed {
    // Guards done: resume sets it on whichever thread calls it, while the worker reads it inside
    // its wait.
    std::mutex lock;
    std::condition_variable_any changed;
    bool done = false;
};

}  // namespace


void PellamVoiceoverRun::checkStop(std::stop_token stop) {
    if (stop.stop_requested()) throw PellamVoiceCancelled();
}

void PellamVoiceoverRun::onMain(const std::function<void()>& work, std::stop_token stop) {
    // A false return means the stop won over the work, and it becomes the same exception checkStop
    // throws.
    if (!MainThread::runAndWait(work, stop)) throw PellamVoiceCancelled();
}

void PellamVoiceoverRun::awaitOnMain(const std::function<void(std::function<void()> resume)>& begin,
                                     std::stop_token stop) {
    // Shared with the callback, so a resume that comes after this call has thrown still finds a
    // live object to signal.
    auto step = std::make_shared<VoiceRunResumed>();
    std::function<void()> resume = [step] {
        std::lock_guard<std::mutex> held(step->lock);
        step->done = true;
        step->changed.notify_all();
    };
    onMain([&] { begin(resume); }, stop);
    std::unique_lock<std::mutex> held(step->lock);
    // The predicate is tested before sleeping, so a resume that ran inside begin is not lost. The
    // wait lets go of the lock while asleep and also ends on a stop.
    step->changed.wait(held, stop, [&] { return step->done; });
    // Tests done and not the token: a step that finished just as a stop came still counts as
    // finished.
    if (!step->done) throw PellamVoiceCancelled();
}

PellamVoiceCheckpoint::Stage PellamVoiceoverRun::stage() const {
    std::lock_guard<std::mutex> held(lock_);
    return stage_;
}

void PellamVoiceoverRun::setStage(PellamVoiceCheckpoint::Stage stage) {
    std::lock_guard<std::mutex> held(lock_);
    stage_ = stage;
}

void PellamVoiceoverRun::setBatchIndex(std::size_t index) {
    std::lock_guard<std::mutex> held(lock_);
    batchIndex_ = index;
}

void PellamVoiceoverRun::setExtra(const std::string& key, mcpkit::JSONValue value) {
    std::lock_guard<std::mutex> held(lock_);
    extra_[key] = std::move(value);
}

// Drops every key set before, where setExtra overwrites just one.
void PellamVoiceoverRun::replaceExtra(mcpkit::JSONValue::Object extra) {
    std::lock_guard<std::mutex> held(lock_);
    extra_ = std::move(extra);
}

// Keeps a full copy under the lock, so statusDetail can read it on another thread while the worker
// goes on changing its own checkpoint.
void PellamVoiceoverRun::showSaved(const PellamVoiceCheckpoint& saved) {
    std::lock_guard<std::mutex> held(lock_);
    saved_ = saved;
}

}  // namespace tavlen
