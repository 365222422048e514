/*
 * Joins one picture source and the optional sound sources into a single stream and passes their
 * samples to the outputs' queues. Outputs are added first; one start then connects each source's
 * callbacks to a shared step that checks the flags under the mutex and queues a job. Stopping
 * halts the sources, closes that gate and then waits for the queues, so that no queued job still
 * refers to the stream. An object runs once: after a stop it cannot be started again.
 */
#include "platform/capture/SystemCaptureStream.h"

#include "platform/capture/PipeWireScreenStream.h"
#include "platform/capture/SampleQueue.h"
#include "platform/capture/X11ScreenCapture.h"

#include <algorithm>
#include <vector>

namespace platform::capture {

namespace {

// The enumerator's value is the index into the three routes, so the values must stay within 0 to
// 2.
size_t slot(CaptureOutputType type) { return static_cast<size_t>(type); }

}  // namespace

SystemCaptureStream::SystemCaptureStream(CaptureContentFilter filter, CaptureStreamConfiguration configuration,
                                         CaptureStreamDelegate* delegate, SoundCaptureMaker makeSound,
                                         std::string displayName)
    : configuration_(configuration), delegate_(delegate), makeSound_(std::move(makeSound)) {
    if (configuration_.microphoneCaptureDeviceID.size() > 1024)
        throw CaptureError("The microphone \"" + configuration_.microphoneCaptureDeviceID.substr(0, 60) + "…\" is unknown.");
    // One of the two screen sources is made, never both; start and stop test which pointer is set.
    if (filter.portal)
        portalScreen_ = std::make_unique<PipeWireScreenStream>(*filter.portal, std::move(configuration));
    else
        screen_ = std::make_unique<X11ScreenCapture>(std::move(filter), std::move(configuration), std::move(displayName));
}

SystemCaptureStream::~SystemCaptureStream() { stopCapture(); }

void SystemCaptureStream::addOutput(CaptureOutputType type, CaptureStreamOutput& output, SampleQueue& queue) {
    std::lock_guard lock(mutex_);
    // Routes are fixed once started. Adding the same type again before that replaces its earlier
    // route.
    if (started_) throw CaptureError("Outputs are added before the capture starts.");
    routes_[slot(type)] = {&output, &queue};
}

void SystemCaptureStream::startCapture() {
    {
        std::lock_guard lock(mutex_);
        if (started_) throw CaptureError("The capture has already run.");
        started_ = true;
        running_ = true;
    }
    // When a later source fails, for example the microphone after the screen is already running,
    // the handlers below stop whatever has started before the error leaves.
    try {
        const auto deliverPicture = [this](CaptureSample sample, std::shared_ptr<void> inFlight) {
            hand(CaptureOutputType::screen, std::move(sample), std::move(inFlight));
        };
        const auto pictureStopped = [this](const std::string& error) { sourceStopped(error); };
        if (portalScreen_)
            portalScreen_->start(deliverPicture, pictureStopped);
        else
            screen_->start(deliverPicture, pictureStopped);
        const auto startSound = [this](PulseAudioCapture::Source source, const std::string& deviceID, CaptureOutputType type) {
            if (!makeSound_) throw CaptureError("This build records no sound.");
            std::unique_ptr<SoundCapture> sound = makeSound_(source, deviceID);
            if (!sound) throw SoundCaptureError(type, "The sound source could not be opened.");
            // The member is assigned only after this start succeeds, so a capture that fails here
            // is destroyed with the local pointer and stop() never meets it.
            try {
                sound->start([this, type](CaptureSample sample) { hand(type, std::move(sample), nullptr); },
                             [this](const std::string& error) { sourceStopped(error); });
            } catch (const std::exception& e) {
                throw SoundCaptureError(type, e.what());
            }
            return sound;
        };
        if (configuration_.capturesAudio)
            audio_ = startSound(PulseAudioCapture::Source::computerAudio, {}, CaptureOutputType::audio);
        if (configuration_.captureMicrophone)
            microphone_ = startSound(PulseAudioCapture::Source::microphone, configuration_.microphoneCaptureDeviceID,
                                     CaptureOutputType::microphone);
    } catch (const CaptureError&) {
        stopCapture();
        throw;
    } catch (const std::exception& e) {
        stopCapture();
        throw CaptureError(e.what());
    }
}

void SystemCaptureStream::hand(CaptureOutputType type, CaptureSample sample, std::shared_ptr<void> inFlight) {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    // The end is exclusive: with an end of 5000, a sample stamped 4999 is queued and one stamped
    // 5000 is dropped.
    if (endNs_ && sample.presentationTimeNs >= *endNs_) return;
    const Route route = routes_[slot(type)];
    if (!route.output) return;
    // The job is queued under the lock, so none can be added once running_ has turned false. It
    // holds a bare `this`, which stays valid because stop() waits for the queues.
    route.queue->async([this, route, type, sample = std::move(sample), inFlight = std::move(inFlight)]() mutable {
        route.output->stream(*this, sample, type);
        inFlight.reset();  // handed on: the grabber may fill its place
    });
}

void SystemCaptureStream::sourceStopped(const std::string& error) {
    {
        std::lock_guard lock(mutex_);
        if (!running_ || reportedStop_) return;
        reportedStop_ = true;
    }
    // Called without the lock, because a delegate that calls back into the stream would otherwise
    // meet a mutex this thread already holds.
    if (delegate_) delegate_->streamDidStop(*this, error);
}

void SystemCaptureStream::stopCapture() { stop(std::nullopt); }

void SystemCaptureStream::endCapture(int64_t stopHostTimeNs) { stop(stopHostTimeNs); }

void SystemCaptureStream::stop(std::optional<int64_t> endNs) {
    std::vector<SampleQueue*> queues;
    {
        std::lock_guard lock(mutex_);
        // Without an end, nothing more is queued from here on; with one, what was heard before it
        // still is.
        if (endNs) endNs_ = endNs;
        else running_ = false;
        // A repeated stop, or one before any start, closes the gate and returns without waiting.
        if (stopped_ || !started_) {
            running_ = false;
            return;
        }
        stopped_ = true;
        for (const Route& route : routes_)
            if (route.queue && std::find(queues.begin(), queues.end(), route.queue) == queues.end())
                queues.push_back(route.queue);
    }
    // The sources are stopped without the lock, since their callbacks take it: a stop that waits
    // for a callback would otherwise hang.
    if (screen_) screen_->stop();
    if (portalScreen_) portalScreen_->stop();
    for (SoundCapture* sound : {audio_.get(), microphone_.get()}) {
        if (!sound) continue;
        if (endNs)
            sound->stopAt(*endNs);
        else
            sound->stop();
    }
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    // The gate is closed by now, so an empty job on each distinct queue returns only after the
    // samples queued earlier have run.
    for (SampleQueue* queue : queues) queue->sync([] {});
}

}  // namespace platform::capture
