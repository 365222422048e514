/*
 * Mixes a timeline's tracks, either live from the output's callback or block by block on the
 * calling thread. Control calls publish an anchor that pairs a timeline frame with a render-clock
 * sample, and the feeders, the mixer and the position query each derive the current frame from it.
 * A cycle updates the clock, lets each track render into shared scratch buffers, sums them,
 * applies the output volume and raises the master meter. A change of structure publishes a new set
 * of track units, while the old feeders are told to stop and joined later.
 */
#include "platform/audio/TimelineAudioEngine.h"

#include "platform/audio/AudioFormat.h"
#include "platform/audio/SceneCompensation.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace platform::audio {

struct TimelineAudioEngine::Shared {
    AudioPublished<PlaybackAnchor> anchor;
    std::shared_ptr<RenderClock> clock;

    // After a play or seek the anchor's sample lies one block ahead of the clock, so the elapsed
    // count is held at 0 or more. With position 48000 anchored at sample 10512, a clock at 10000
    // still gives 48000 and one at 11024 gives 48512.
    std::int64_t feederPosition() const {
        const PlaybackAnchor* a = anchor.load();
        if (!a) return 0;
        if (!a->playing) return a->position;
        return a->position + std::max<std::int64_t>(0, clock->sampleTime.load(std::memory_order_relaxed) - a->sampleTime);
    }
};

TimelineAudioEngine::TimelineAudioEngine(AudioEngineConfig config, Mode mode, Options options)
    : mode_(mode), options_(std::move(options)), config_(std::move(config)),
      trackLeft_(AudioTrackRenderer::kMaxFrames), trackRight_(AudioTrackRenderer::kMaxFrames) {
    if (!options_.makeSceneChain) options_.makeSceneChain = sceneChainMaker();
    shared_ = std::make_shared<Shared>();
    shared_->clock = clock_;
    publishAnchor({0, 0, false});
    if (mode_ == Mode::realtime) output_ = options_.makeOutput ? options_.makeOutput() : AudioOutput::openDefault();
    addUnits();
    applyOutputVolume();
}

TimelineAudioEngine::~TimelineAudioEngine() {
    // The output stops first, so that no callback needs the units any more. The current feeders
    // are then all asked to stop before the first join, which lets them finish side by side; the
    // retired ones were asked when they were replaced.
    if (output_) output_->stop();
    if (const UnitSet* set = units_.load())
        for (const auto& u : set->units) u.feeder->requestStop();
    for (const auto& f : retired_) f->join();
    if (unitsOwned_)
        for (const auto& u : unitsOwned_->units) u.feeder->join();
}

void TimelineAudioEngine::publishAnchor(PlaybackAnchor a) {
    shared_->anchor.publish(std::make_shared<const PlaybackAnchor>(a));
}

void TimelineAudioEngine::addUnits() {
    auto set = std::make_shared<UnitSet>();
    for (const auto& track : config_.tracks) {
        auto feeder = std::make_shared<AudioTrackFeeder>(track, options_.makeSceneChain, endedCalls_);
        auto renderer = std::make_shared<AudioTrackRenderer>(feeder, track.fader);
        set->units.push_back({std::move(feeder), std::move(renderer)});
    }
    unitsOwned_ = set;
    units_.publish(set);
    // Called after both set pointers are replaced, so a listener that asks for trackSlots() gets
    // the new slots.
    if (onMetersChanged) onMetersChanged();
}

void TimelineAudioEngine::dropRetired() {
    // Feeders retired by an earlier rebuild were told to stop then: a join waits at most for the
    // pass one was in.
    for (const auto& f : retired_) f->join();
    retired_.clear();
}

void TimelineAudioEngine::startFeeders() {
    // The callback holds neither the engine nor its shared state alive; once that state is gone it
    // answers frame 0.
    std::weak_ptr<Shared> weak = shared_;
    for (const auto& u : unitsOwned_->units) {
        u.feeder->start([weak] {
            const auto s = weak.lock();
            return s ? s->feederPosition() : std::int64_t{0};
        });
    }
}

void TimelineAudioEngine::applyOutputVolume() {
    // Muting leaves master and duck gain untouched, so unmuting brings back their product: 0.8 and
    // 0.5 give 0.4 again.
    outputVolume_.store(muted_ ? 0.0f : config_.master * duckGain_, std::memory_order_relaxed);
}

void TimelineAudioEngine::start() {
    if (mode_ != Mode::realtime) throw std::logic_error("start() is for a realtime engine");
    if (!output_) throw AudioOutputError("There is no sound output.");
    // The output goes first because its start may throw: `running_` then stays as it was and no
    // feeder thread has been started.
    output_->start([this](std::int64_t t, std::uint64_t host, int n, float* l, float* r) { renderCycle(t, host, n, l, r); });
    running_ = true;
    startFeeders();
}

void TimelineAudioEngine::stop() {
    running_ = false;
    for (const auto& u : unitsOwned_->units) u.feeder->requestStop();
    if (output_) output_->stop();
}

// Asks the output itself, since `running_` only records that start was called without a later stop
// and does not notice an output that ended by itself.
bool TimelineAudioEngine::isRunning() const { return output_ && output_->isRunning(); }

void TimelineAudioEngine::apply(AudioEngineConfig next) {
    if (next.hasSameStructure(config_)) {
        config_ = std::move(next);
        // Units and tracks are matched by index, which holds because the structure is unchanged.
        for (std::size_t i = 0; i < unitsOwned_->units.size(); ++i) {
            const auto& track = config_.tracks[i];
            const Unit& u = unitsOwned_->units[i];
            u.renderer->setFader(track.fader);
            AudioTrackFeeder::UpdateMap updates;
            // When segments share a clipID, the first one's values are kept.
            for (const auto& s : track.segments) updates.try_emplace(s.clipID, SegmentUpdate{s.gain, s.scene, s.compensation});
            u.feeder->setPendingUpdates(std::move(updates));
        }
        applyOutputVolume();
        // The units the last rebuild retired, with their decoders, go once no render call can
        // still reach them.
        units_.releaseReplaced();
        if (units_.retainedCount() == 1) dropRetired();
        return;
    }
    config_ = std::move(next);
    dropRetired();
    // Stopping is only requested here. The join is left to a later dropRetired() or the
    // destructor, so a rebuild does not wait for the feeders it has just replaced.
    for (const auto& u : unitsOwned_->units) {
        u.feeder->requestStop();
        retired_.push_back(u.feeder);
    }
    addUnits();
    applyOutputVolume();
    if (running_) startFeeders();
}

void TimelineAudioEngine::play(double seconds) {
    const std::int64_t frame = framesFromSeconds(std::max(seconds, 0.0));
    // The anchor is set one block after the latest one, where the next block is due to start. With
    // the clock at 10000 and a quantum of 512, playing from frame 96000 anchors it at 10512, so
    // the next block begins exactly on that frame. The anchor is published before the seeks are
    // requested, so the feeders find the new position.
    publishAnchor({frame, clock_->sampleTime.load(std::memory_order_relaxed) + clock_->quantum.load(std::memory_order_relaxed), true});
    for (const auto& u : unitsOwned_->units) u.feeder->requestSeek(frame);
}

void TimelineAudioEngine::seek(double seconds) {
    const std::int64_t frame = framesFromSeconds(std::max(seconds, 0.0));
    const PlaybackAnchor* current = shared_->anchor.load();
    // Seeking keeps the playing flag. While paused, the sample time is not used and the position
    // alone counts.
    publishAnchor({frame, clock_->sampleTime.load(std::memory_order_relaxed) + clock_->quantum.load(std::memory_order_relaxed),
                   current && current->playing});
    for (const auto& u : unitsOwned_->units) u.feeder->requestSeek(frame);
}

void TimelineAudioEngine::pause() {
    const std::int64_t s = clock_->sampleTime.load(std::memory_order_relaxed);
    const PlaybackAnchor* a = shared_->anchor.load();
    std::int64_t position = 0;
    // Freezes the frame at which the latest block began: an anchor of 96000 at sample 10512 and a
    // clock at 20512 give 106000.
    if (a) position = a->playing ? a->position + std::max<std::int64_t>(0, s - a->sampleTime) : a->position;
    publishAnchor({position, s, false});
}

bool TimelineAudioEngine::isPlaying() const {
    const PlaybackAnchor* a = shared_->anchor.load();
    return a && a->playing;
}

std::int64_t TimelineAudioEngine::feederPosition() const { return shared_->feederPosition(); }

double TimelineAudioEngine::playbackPosition() const {
    const PlaybackAnchor* a = shared_->anchor.load();
    if (!a) return 0;
    if (!a->playing) return secondsFromFrames(a->position);
    double frames = static_cast<double>(
        a->position + std::max<std::int64_t>(0, clock_->sampleTime.load(std::memory_order_relaxed) - a->sampleTime));
    const std::uint64_t then = clock_->hostTime.load(std::memory_order_relaxed);
    if (then != 0) {
        const std::uint64_t now = hostClockNanos();
        const double since = now > then ? static_cast<double>(now - then) / 1e9 : 0.0;
        // The clock moves in whole blocks, so the wall time since the last cycle is added for a
        // smooth position. The cap of two blocks, about 21 ms for 512 frames at 48 kHz, keeps the
        // position from running on when callbacks stop coming.
        const double cap = 2.0 * static_cast<double>(clock_->quantum.load(std::memory_order_relaxed)) / kEngineRate;
        frames += kEngineRate * std::min(cap, since);
    }
    return frames / kEngineRate;
}

bool TimelineAudioEngine::restartIfStopped() {
    if (mode_ != Mode::realtime || isRunning()) return false;
    // Position and playing state must be read before the anchor and clock are reset, which would
    // lose them. The interim anchor is paused, so the new output's first blocks stay silent until
    // play() or seek() anchors them to the restarted clock.
    const double p = playbackPosition();
    const bool wasPlaying = isPlaying();
    publishAnchor({framesFromSeconds(std::max(p, 0.0)), 0, false});
    clock_->update(0, 0, 0);
    output_->start([this](std::int64_t t, std::uint64_t host, int n, float* l, float* r) { renderCycle(t, host, n, l, r); });
    running_ = true;
    startFeeders();
    if (wasPlaying) play(p);
    else seek(p);
    return true;
}

void TimelineAudioEngine::setDuckGain(float gain) {
    duckGain_ = gain;
    applyOutputVolume();
}

void TimelineAudioEngine::setMuted(bool muted) {
    muted_ = muted;
    applyOutputVolume();
}

std::vector<std::pair<std::string, std::shared_ptr<MeterSlot>>> TimelineAudioEngine::trackSlots() const {
    std::vector<std::pair<std::string, std::shared_ptr<MeterSlot>>> slots;
    for (std::size_t i = 0; i < unitsOwned_->units.size(); ++i)
        slots.emplace_back(config_.tracks[i].meterKey, unitsOwned_->units[i].renderer->sharedMeterSlot());
    return slots;
}

std::vector<std::string> TimelineAudioEngine::feederThreadNames() const {
    std::vector<std::string> names;
    for (const auto& u : unitsOwned_->units) names.push_back(u.feeder->threadName());
    return names;
}

void TimelineAudioEngine::renderCycle(std::int64_t sampleTime, std::uint64_t hostNanos, int frames, float* left,
                                      float* right) {
    // Kept apart from the counting so that the early returns inside mix() are counted too; the
    // count may rise only when the cycle has finished with the units it read.
    mix(sampleTime, hostNanos, frames, left, right);
    endedCalls_->fetch_add(1, std::memory_order_seq_cst);
}

void TimelineAudioEngine::mix(std::int64_t sampleTime, std::uint64_t hostNanos, int frames, float* left, float* right) {
    clock_->update(sampleTime, hostNanos, frames);
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    const UnitSet* set = units_.load();
    const PlaybackAnchor* a = shared_->anchor.load();
    if (!set) return;
    if (!a || !a->playing) {
        for (const auto& u : set->units)
            if (u.renderer->idle()) u.feeder->wake.signal();
        return;
    }
    // Unlike the position queries this is not clamped: a block that starts 512 samples before the
    // anchor begins 512 frames before its position, which keeps the sound aligned to the sample.
    const std::int64_t first = a->position + (sampleTime - a->sampleTime);
    float* tl = trackLeft_.data();
    float* tr = trackRight_.data();
    // A track renders a block of at most its scratch size; a longer block stays silent.
    if (frames <= AudioTrackRenderer::kMaxFrames) {
        for (const auto& u : set->units) {
            // The tracks share one scratch pair, so without clearing it a track could add the
            // sound of the one before it again.
            std::fill(tl, tl + frames, 0.0f);
            std::fill(tr, tr + frames, 0.0f);
            const std::int64_t missing = u.renderer->renderTrack(first, frames, tl, tr);
            if (missing > 0) {
                clock_->underruns.fetch_add(static_cast<long>(missing), std::memory_order_relaxed);
                u.feeder->wake.signal();
            }
            for (int i = 0; i < frames; ++i) {
                left[i] += tl[i];
                right[i] += tr[i];
            }
        }
    }
    // Read once, so that one gain holds for the whole block even if the control thread changes it
    // meanwhile.
    const float volume = outputVolume_.load(std::memory_order_relaxed);
    for (int i = 0; i < frames; ++i) {
        left[i] *= volume;
        right[i] *= volume;
    }
    // Measured after the volume is applied, so a muted engine raises the meter with 0.
    masterSlot_->raise(peakOf(left, frames), peakOf(right, frames));
}

void TimelineAudioEngine::renderOffline(const std::function<bool()>& cancelled, bool& wasCancelled, FrameSink& sink,
                                        double seconds) {
    if (mode_ != Mode::offline) throw std::logic_error("renderOffline() is for an offline engine");
    wasCancelled = false;
    const std::int64_t total = framesFromSeconds(seconds);
    const long block = options_.offlineBlockFrames;
    // Without its buffer the mixdown cannot be made: an export must not pass it off as done.
    if (block < 1) throw AudioRenderError("The audio mixdown could not make its render buffer.");
    std::vector<float> left, right, interleaved;
    try {
        left.resize(static_cast<std::size_t>(block));
        right.resize(static_cast<std::size_t>(block));
        interleaved.resize(static_cast<std::size_t>(block) * 2);
    } catch (const std::bad_alloc&) {
        throw AudioRenderError("The audio mixdown could not make its render buffer.");
    }
    clock_->update(0, 0, 0);
    // With frame 0 anchored at sample 0, passing `done` as the sample time makes it the timeline
    // frame as well. A total of 10000 in blocks of 4096 runs as 4096, 4096 and 1808 frames.
    publishAnchor({0, 0, true});
    if (total < 1) return;
    for (std::int64_t done = 0; done < total;) {
        const int n = static_cast<int>(std::min<std::int64_t>(total - done, block));
        // No feeder thread runs offline: this thread decodes every track ahead of the block,
        // track by track, before it mixes the block.
        for (const auto& u : unitsOwned_->units) u.feeder->pump(done);
        renderCycle(done, 0, n, left.data(), right.data());
        for (int i = 0; i < n; ++i) {
            interleaved[2 * static_cast<std::size_t>(i)] = left[static_cast<std::size_t>(i)];
            interleaved[2 * static_cast<std::size_t>(i) + 1] = right[static_cast<std::size_t>(i)];
        }
        // Asked before the block is handed over, so the block during which the render is cancelled
        // does not reach the sink.
        if (cancelled && cancelled()) {
            wasCancelled = true;
            return;
        }
        // Frames beyond the sink's limit are dropped while the loop runs on to the end: limit 9000
        // with 8192 received takes 808 of 1808 frames, which is 1616 interleaved samples.
        const std::int64_t give = std::min<std::int64_t>(sink.limit() - sink.received(), n);
        if (give >= 1) sink.append(interleaved.data(), give * 2, give);
        done += n;
    }
}

}  // namespace platform::audio
