/*
 * Turns one time slice of a source video into a chunk in the store. loadSource collects the facts
 * and the file's identity, and transcode derives the slice, frame size and bit rate from them,
 * encodes into a temporary and commits it. The identity taken at loading names both the
 * temporary's folder and the index entry, so the chunk belongs to the file as it was then. The
 * failures handled here come back as Failure values.
 */
#include "Tavlen/media/optimized/OptimizedMediaTranscoder.h"

#include "Tavlen/media/read/BackgroundReadHold.h"
#include "model/rules/OptimizedMediaPlan.h"
#include "platform/media/ChunkEncoder.h"
#include "platform/system/RegularFile.h"

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace tavlen::OptimizedMediaTranscoder {

namespace {
Failure failure(Failure::Kind kind, std::string text = {}) { return Failure{kind, std::move(text)}; }

void removeIfPresent(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
}
}  // namespace

Size targetSize(double w, double h) {
    // Halves once and does not cap: 3840×2160 becomes 1920×1080 and 7680×4320 becomes 3840×2160. A
    // longer side of exactly 2560 is kept.
    if (std::max(w, h) > 2560) {
        w /= 2;
        h /= 2;
    }
    // Rounds to an even number of at least 2: 1917 / 2 = 958.5 rounds to 959 and gives 1918, while
    // 0 gives 2.
    auto even = [](double x) { return std::max(2, 2 * static_cast<int>(std::round(x / 2))); };
    return {even(w), even(h)};
}

std::int64_t averageBitRate(int width, int height) {
    // The rate grows with the pixel count from 12 Mbit/s at 1920×1080. 1280×720 gets about 5.33
    // Mbit/s, and 3840×2160 would get 48 but is held at 40.
    double b = static_cast<double>(width) * height * 12'000'000.0 / 2'073'600.0;
    if (std::isnan(b) || b < 2'000'000) b = 2'000'000;
    b = std::min(b, 40'000'000.0);
    return static_cast<std::int64_t>(b);
}

std::optional<std::string> unsupportedReason(int bitsPerComponent, const std::string& transfer) {
    // Depth is tested first, so a 10-bit HLG source is reported as "10-bit".
    if (bitsPerComponent > 8) return std::to_string(bitsPerComponent) + "-bit";
    // libav's names of the HLG and PQ transfer functions.
    if (transfer == "arib-std-b67" || transfer == "smpte2084") return "HDR (" + transfer + ")";
    return std::nullopt;
}

Result<Source> loadSource(const fs::path& url) {
    // Taken before the media is read: if the file changes during loading, the recorded identity no
    // longer matches it and the chunk is not taken for the new content.
    const auto identity = OptimizedMediaStore::identity(url);
    if (!identity) return failure(Failure::Kind::readerFailed, "stat");
    // Only a regular file: reading a pipe or a device could block the shared queue for good.
    if (platform::RegularFile::problem(url)) return failure(Failure::Kind::readerFailed, "stat");
    platform::media::ChunkSourceFacts facts;
    try {
        const platform::media::AssetFacts asset = platform::media::loadAsset(url);
        if (asset.videoTracks.empty()) return failure(Failure::Kind::noVideoTrack);
        facts = platform::media::readChunkSourceFacts(url);
    } catch (const platform::media::MediaReadError&) {
        // A read error from the media layer is reported in the same way as a file without video.
        return failure(Failure::Kind::noVideoTrack);
    }
    // The end of the last chunk is computed from the duration, so it has to be a finite number.
    if (!std::isfinite(facts.duration)) return failure(Failure::Kind::readerFailed, "load");
    Source source;
    source.url = url;
    source.naturalWidth = facts.naturalWidth;
    source.naturalHeight = facts.naturalHeight;
    source.a = facts.track.a;
    source.b = facts.track.b;
    source.c = facts.track.c;
    source.d = facts.track.d;
    source.nominalFrameRate = facts.track.nominalFrameRate;
    source.duration = facts.duration;
    source.identity = *identity;
    if (auto reason = unsupportedReason(facts.bitsPerComponent, facts.transfer))
        return failure(Failure::Kind::unsupportedSource, *reason);
    return source;
}

Result<fs::path> transcode(const Source& source, std::int64_t chunk, const CancelFlag& cancel,
                           const Limits& limits) {
    const double start = OptimizedMediaPlan::chunkSeconds * static_cast<double>(chunk);
    // The last chunk is cut short at the end of the source.
    const double end = std::min(source.duration, start + OptimizedMediaPlan::chunkSeconds);
    // Refuses slices of a millisecond or less, and negative ones past the end. Written as a
    // negation so that a NaN fails too.
    if (!(end - start > 0.001)) return failure(Failure::Kind::readerFailed, "块在源的结尾之外");
    const OptimizedMediaPlan::FrameDuration frame = OptimizedMediaPlan::frameDuration(source.nominalFrameRate);
    const Size size = targetSize(source.naturalWidth, source.naturalHeight);

    platform::media::ChunkEncodeRequest request;
    request.source = source.url;
    request.output = OptimizedMediaStore::temporaryURL(source.identity);
    request.start = start;
    request.end = end;
    request.frameDurationValue = frame.value;
    request.frameDurationTimescale = frame.timescale;
    request.width = size.width;
    request.height = size.height;
    request.averageBitRate = averageBitRate(size.width, size.height);
    // The request only borrows the flag, so `cancel` must stay alive until transcode returns.
    request.cancel = &cancel.cancelled;
    request.stepLimit = limits.stepLimit;
    // A chunk exists to be played and scrubbed in the preview, again and again.
    request.cheapToDecode = true;
    // Every long-GOP source gets its chunks made in the background right after an import, in
    // software here, where the platform this was designed on makes them on a hardware encoder.
    request.fastestPreset = true;
    // A chunk only makes later previews smoother: it waits while an export runs.
    request.betweenFrames = [&cancel] {
        // The wait is given the cancel flag so that a cancelled chunk need not sit out the hold.
        BackgroundReadHold::waitWhileHeld([&cancel] { return cancel.cancelled.load(); });
    };

    using Status = platform::media::ChunkEncodeResult::Status;
    const platform::media::ChunkEncodeResult encoded = platform::media::encodeChunk(request);
    Result<fs::path> result = failure(Failure::Kind::readerFailed);
    switch (encoded.status) {
    case Status::cancelled: result = failure(Failure::Kind::cancelled); break;
    case Status::readerFailed: result = failure(Failure::Kind::readerFailed, encoded.text); break;
    case Status::writerFailed: result = failure(Failure::Kind::writerFailed, encoded.text); break;
    // A timeout counts as a writer failure, with the number of frames written kept in the text.
    case Status::timedOut:
        result = failure(Failure::Kind::writerFailed, "timed out after " + std::to_string(encoded.framesWritten) +
                                                          " frames: " + encoded.text);
        break;
    case Status::written:
        // commit throws when the folder or the move fails; here that becomes a Failure like the
        // others.
        try {
            result = OptimizedMediaStore::commit(chunk, request.output, source.identity,
                                                 OptimizedMediaStore::Clock::now(), limits.capacityBytes);
        } catch (const std::exception& e) {
            result = failure(Failure::Kind::writerFailed, std::string("commit: ") + e.what());
        }
        break;
    }
    // Reached after each status above. A committed file has already been renamed away, so this
    // finds nothing; otherwise it clears what the encoder left.
    removeIfPresent(request.output);
    return result;
}

}  // namespace tavlen::OptimizedMediaTranscoder
