/*
 * Keeps one segment's decoded sound buffered ahead of the playhead. A new stream starts writing at
 * the playhead or the segment's first frame, whichever is later; each fill decodes at the source
 * time that matches the write position, and a seek either keeps the buffered sound or restarts the
 * ring. Gain and scene travel apart from the samples, as boxes that are published whole instead of
 * being edited.
 */
#include "platform/audio/SegmentStream.h"

#include "platform/audio/AudioFormat.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

namespace {

std::shared_ptr<SceneChainPort> makeConfiguredChain(const SceneSettings& s, const SceneChainMaker& makeChain) {
    if (!makeChain) return nullptr;
    std::shared_ptr<SceneChainPort> chain = makeChain(s.kind, 8192);
    if (!chain) return nullptr;
    chain->tailSeconds.store(chain->configure(s.kind, s.first, s.second), std::memory_order_relaxed);
    return chain;
}

}  // namespace

std::shared_ptr<SegmentStream> SegmentStream::make(const AudioEngineConfig::Segment& segment,
                                                   const SegmentUpdate& update, std::int64_t position,
                                                   const SceneChainMaker& makeChain) {
    auto reader = AudioSegmentReader::open(segment.url, segment.speed);
    if (!reader) return nullptr;
    auto s = std::make_shared<SegmentStream>();
    s->reader = std::move(reader);
    s->segment = segment;
    s->gain.publish(std::make_shared<const GainBox>(GainBox{update.gain}));
    if (update.scene) {
        if (auto chain = makeConfiguredChain(*update.scene, makeChain)) {
            s->scene = std::make_unique<AudioPublished<SceneBox>>();
            s->scene->publish(std::make_shared<const SceneBox>(SceneBox{*update.scene, update.compensation, chain}));
        }
    }
    s->startFrame = framesFromSeconds(segment.start);
    s->endFrame = framesFromSeconds(segment.end);
    s->writePosition = std::max(s->startFrame, position);
    s->ring.restart(s->writePosition);
    return s;
}

std::int64_t SegmentStream::tailFrames() const {
    if (!scene) return 0;
    const SceneBox* box = scene->load();
    if (!box || !box->chain) return 0;
    return static_cast<std::int64_t>(std::ceil(box->chain->tailSeconds.load(std::memory_order_relaxed) * kEngineRate));
}

void SegmentStream::seek(std::int64_t frame) {
    const std::int64_t target = std::max(startFrame, frame);
    // A target from the oldest buffered frame up to the write position itself needs no restart:
    // with 1000 to 5000 buffered, a seek to 3000 or 5000 returns here and leaves `exhausted` as it
    // was.
    if (target >= ring.bufferedFrom(writePosition) && target <= writePosition) return;
    writePosition = target;
    exhausted = false;
    ring.restart(writePosition);
}

void SegmentStream::fill(float* scratchLeft, float* scratchRight) {
    for (;;) {
        const std::int64_t remaining = endFrame - writePosition;
        if (remaining <= 0) return;
        // The reserve is ours only while the render thread still counts the dropped frames;
        // then any room is filled at once, however small.
        const bool pending = ring.restartPending();
        const std::int64_t free = ring.freeSpace() - (pending ? 0 : kRestartReserve);
        if (free <= 0) return;
        // Outside a restart, a small gap waits for a whole chunk unless the rest of the segment
        // fits in it: 1000 free with 50000 remaining returns, 1000 free with 600 remaining writes
        // 600.
        if (!pending && free < kChunk && free < remaining) return;
        const std::int64_t n = std::min({remaining, free, kChunk});
        std::int64_t count = n;
        if (!exhausted) {
            // Elapsed timeline time is scaled by the speed: 2 s into a segment with source start
            // 10 and speed 1.5 reads from 13 s.
            const double t = segment.sourceStart + secondsFromFrames(writePosition - startFrame) * segment.speed;
            const std::int64_t got = reader->read(n, scratchLeft, scratchRight, t);
            // A read of nothing marks the end of the source; silence then pads the stream up to
            // endFrame unless a restart clears the flag. A short read is written as it is and the
            // loop asks again.
            if (got == 0) {
                exhausted = true;
            } else {
                if (reader->channels() == 1) std::copy(scratchLeft, scratchLeft + got, scratchRight);
                count = got;
            }
        }
        if (exhausted) {
            std::fill(scratchLeft, scratchLeft + n, 0.0f);
            std::fill(scratchRight, scratchRight + n, 0.0f);
            count = n;
        }
        ring.write(scratchLeft, scratchRight, count);
        writePosition += count;
    }
}

void SegmentStream::updateScene(const std::optional<SceneSettings>& next, float compensation,
                                const SceneChainMaker& makeChain) {
    if (!scene || !next) return;
    const SceneBox* box = scene->load();
    if (!box) return;
    // The same kind reuses the chain object with new parameters. Another kind needs a new chain,
    // and when that cannot be made the old box stays published.
    if (box->chain && box->chain->kind() == next->kind) {
        box->chain->tailSeconds.store(box->chain->configure(next->kind, next->first, next->second),
                                      std::memory_order_relaxed);
        scene->publish(std::make_shared<const SceneBox>(SceneBox{*next, compensation, box->chain}));
        return;
    }
    if (auto chain = makeConfiguredChain(*next, makeChain))
        scene->publish(std::make_shared<const SceneBox>(SceneBox{*next, compensation, chain}));
}

}  // namespace platform::audio
