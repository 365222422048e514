// How the run's worker hands steps to the main thread and what it shows to get_job meanwhile.
#include "Tavlen/ai/cloud/voice/PellamVoiceRunErrors.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceoverRun.h"
#include "Tavlen/media/read/MainThread.h"

#include <condition_variable>

namespace tavlen {

namespace {

// One hand-over to the main thread, shared by the worker and the posted step; the step runs
// only when the worker still waits for it.
struct MainStep {
    std::mutex lock;
    std::condition_variable_any changed;
    bool begun = false;
    bool abandoned = false;
    bool done = false;
    std::exception_ptr error;
};

}  // namespace

void PellamVoiceoverRun::checkStop(std::stop_token stop) {
    if (stop.stop_requested()) throw PellamVoiceCancelled();
}

void PellamVoiceoverRun::onMain(const std::function<void()>& work, std::stop_token stop) {
    checkStop(stop);
    if (MainThread::isCurrent()) return work();
    auto step = std::make_shared<MainStep>();
    MainThread::post([step, &work] {
        {
            std::lock_guard<std::mutex> held(step->lock);
            if (step->abandoned) return;
            step->begun = true;
        }
        std::exception_ptr error;
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> held(step->lock);
        step->error = error;
        step->done = true;
        step->changed.notify_all();
    });
    std::unique_lock<std::mutex> held(step->lock);
    step->changed.wait(held, stop, [&] { return step->done; });
    if (!step->done) {
        // A step already running refers to the caller's `work`: wait for it to end (the main
        // thread is running it, so it is not waiting for this worker).
        if (step->begun) {
            step->changed.wait(held, [&] { return step->done; });
        } else {
            step->abandoned = true;
            throw PellamVoiceCancelled();
        }
    }
    if (step->error) std::rethrow_exception(step->error);
}

void PellamVoiceoverRun::awaitOnMain(const std::function<void(std::function<void()> resume)>& begin,
                                     std::stop_token stop) {
    auto step = std::make_shared<MainStep>();
    std::function<void()> resume = [step] {
        std::lock_guard<std::mutex> held(step->lock);
        step->done = true;
        step->changed.notify_all();
    };
    onMain([&] { begin(resume); }, stop);
    std::unique_lock<std::mutex> held(step->lock);
    step->changed.wait(held, stop, [&] { return step->done; });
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

void PellamVoiceoverRun::replaceExtra(mcpkit::JSONValue::Object extra) {
    std::lock_guard<std::mutex> held(lock_);
    extra_ = std::move(extra);
}

void PellamVoiceoverRun::showSaved(const PellamVoiceCheckpoint& saved) {
    std::lock_guard<std::mutex> held(lock_);
    saved_ = saved;
}

}  // namespace tavlen
