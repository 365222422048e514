#include "Tavlen/cloud/upscale/UpscaleSourceTrimmer.h"

#include "platform/system/RegularFile.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace fs = std::filesystem;

namespace tavlen::UpscaleSourceTrimmer {

namespace {

void removeIfPresent(const fs::path& file) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(file, ec))) return;  // never a folder someone named by mistake
    fs::remove(file, ec);
}

// The encoder's failures in the words of the trim.
Failure failureOf(const platform::media::ChunkEncodeResult& encoded) {
    using Status = platform::media::ChunkEncodeResult::Status;
    switch (encoded.status) {
    case Status::cancelled: return Failure::cancelled();
    case Status::timedOut:
        return Failure::writerFailed("not ready after " + std::to_string(encoded.framesWritten) + " frames");
    case Status::writerFailed: return Failure::writerFailed(encoded.text.empty() ? "?" : encoded.text);
    case Status::readerFailed:
        if (encoded.framesWritten == 0 && encoded.text == platform::media::ChunkEncodeResult::noFrameText)
            return Failure::readerFailed(noFrameReadText);
        return Failure::readerFailed(encoded.text.empty() ? "reading" : encoded.text);
    case Status::written: break;
    }
    return Failure::writerFailed("finishWriting");
}

}  // namespace

Result<Source> loadSource(const fs::path& url) {
    // Only a regular file: a pipe or a device could hold the shared media-read queue for good.
    if (platform::RegularFile::problem(url)) return Failure::noVideoTrack();
    platform::media::ChunkSourceFacts facts;
    try {
        const platform::media::AssetFacts asset = platform::media::loadAsset(url);
        if (asset.videoTracks.empty()) return Failure::noVideoTrack();
        facts = platform::media::readChunkSourceFacts(url);
    } catch (const platform::media::MediaReadError&) {
        return Failure::noVideoTrack();
    }
    if (!std::isfinite(facts.duration) || facts.duration < 0) return Failure::readerFailed("load");
    Source source;
    source.asset = url;
    source.track = facts.track;
    source.naturalWidth = facts.naturalWidth;
    source.naturalHeight = facts.naturalHeight;
    source.preferredTransform = {facts.track.a, facts.track.b, facts.track.c, facts.track.d, 0, 0};
    source.nominalFrameRate = facts.track.nominalFrameRate;
    source.frameRateNumerator = facts.frameRateNumerator;
    source.frameRateDenominator = facts.frameRateDenominator;
    source.duration = facts.duration;
    return source;
}

std::int64_t averageBitRate(double width, double height, double nominalFrameRate) {
    const double rate = nominalFrameRate > 1 ? nominalFrameRate : 1;  // NaN counts as below 1
    const double bits = width * height * rate * 0.3;
    if (!(bits >= 6'000'000)) return 6'000'000;  // NaN included
    if (bits > 20'000'000) return 20'000'000;
    return static_cast<std::int64_t>(bits);
}

int expectedFrameRate(double nominalFrameRate) {
    const double rounded = std::round(nominalFrameRate);
    if (!(rounded >= 1)) return 1;
    return static_cast<int>(std::min(rounded, 1000.0));
}

platform::media::ChunkEncodeRequest encodeRequest(const Source& source, double start, double end,
                                                  const fs::path& output) {
    platform::media::ChunkEncodeRequest request;
    request.source = source.asset;
    request.output = output;
    request.start = start;
    request.end = end;
    // The source's own frame times: a rounded rate would repeat or drop frames (30 for
    // 30000/1001 repeats one frame in a thousand) and tell the service the wrong rate.
    const double exact = source.frameRateDenominator > 0
                             ? static_cast<double>(source.frameRateNumerator) / source.frameRateDenominator
                             : 0;
    if (source.frameRateNumerator > 0 && exact >= 1 && exact <= 1000) {
        request.frameDurationValue = source.frameRateDenominator;
        request.frameDurationTimescale = source.frameRateNumerator;
    } else {
        request.frameDurationValue = 1;
        request.frameDurationTimescale = expectedFrameRate(source.nominalFrameRate);
    }
    // Truncated, not rounded to even sizes: the pixels stay those of the original.
    auto side = [](double x) { return x >= 0 && x < 1e5 ? static_cast<int>(x) : 0; };
    request.width = side(source.naturalWidth);
    request.height = side(source.naturalHeight);
    request.averageBitRate = averageBitRate(source.naturalWidth, source.naturalHeight, source.nominalFrameRate);
    // A keyframe every two seconds: the service decodes the file once, from its start.
    request.maxKeyframeInterval = 2.0;
    request.container = platform::media::ChunkContainer::mp4;
    request.times = platform::media::ChunkTimes::fromStart;
    // Only frames that begin in the range are sent: a range past the picture's last frame
    // (a sound track that runs longer) has none, and is refused rather than sent as a still.
    request.needsFrameInRange = true;
    return request;
}

Result<fs::path> trim(const Source& source, double start, double end, const fs::path& output,
                      const UpscaleCancelFlag& cancel) {
    // A range cannot begin before the file does.
    if (start < 0) start = 0;
    const double clampedEnd = std::min(end, source.duration);
    if (!(clampedEnd - start > 0.001)) return Failure::readerFailed(rangeBeyondEndText);

    removeIfPresent(output);
    platform::media::ChunkEncodeRequest request = encodeRequest(source, start, clampedEnd, output);
    request.isCancelled = [&cancel] { return cancel.isCancelled(); };
    const platform::media::ChunkEncodeResult encoded = platform::media::encodeChunk(request);
    if (encoded.status == platform::media::ChunkEncodeResult::Status::written) return output;
    // Whatever went wrong, nothing half-written is left behind for someone to upload.
    removeIfPresent(output);
    return failureOf(encoded);
}

}  // namespace tavlen::UpscaleSourceTrimmer
