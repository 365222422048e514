/*
 * Swaps the file behind a clip while keeping its place in the edit, and words each refusal for the
 * agent that asked. apply first checks that the file's kind, sound and length suit the clip, and
 * only then starts to write, so a refused file leaves the clip untouched. pictureChangeNote
 * compares the clip before and after a swap, so the caller needs a copy of the old one.
 */
#include "model/timeline/ClipFileReplacement.h"
#include "model/timeline/JsonRead.h"
#include "core/media/FileURL.h"

#include "model/edits/ClipSourceSwap.h"
#include "model/timeline/AIToolFailure.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tavlen {

namespace {

// Locale-free "%.Nf": these texts must read the same whatever the process locale.
std::string fixed(double v, int decimals) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    // A number too long for the buffer, such as 1e100 written out in full, reads as "?".
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("?");
}

}  // namespace

std::string_view rawValue(ClipSoundMode m) { return m == ClipSoundMode::separate ? "separate" : "only"; }

void ClipFileReplacement::apply(EditClip& clip, double sourceIn, double maxImageSeconds) const {
    // The refusals name the clip by its file, as the agent placed it.
    const std::string clipName = clip.mediaName();
    // The file as the agent named it: decoded, so "my clip.mp4" is not quoted as "my%20clip.mp4".
    const std::string fileName = FileURL::lastComponent(url);

    // A sound clip accepts a video file as long as it has sound; a picture clip accepts video or
    // an image.
    if (clip.isAudioOnly) {
        if (kind == Kind::image)
            throw AIToolFailure(clipName + " is a sound clip; give it an audio or video file, not an image.");
        if (!hasAudio) throw AIToolFailure(fileName + " has no sound.");
    } else if (kind == Kind::audio) {
        throw AIToolFailure(clipName + " has a picture; give it a video or image file (add sound with add_clips).");
    }

    // An image has no position to start from, so sourceIn is ignored for it, even when negative or
    // NaN.
    double E = kind == Kind::image ? 0.0 : sourceIn;
    if (E < 0) {
        // A start just below zero counts as rounding: -0.03 becomes 0, while -0.05 is refused.
        if (E > -0.05) E = 0;
        else throw AIToolFailure("source_in cannot be negative.");
    }
    // NaN and positive infinity pass the test for negative values and are stopped here.
    if (!std::isfinite(E)) throw AIToolFailure("source_in cannot be negative.");

    const double L = clip.sourceDuration;
    if (kind == Kind::image) {
        // The negated form also refuses a NaN length, which a plain greater-than test would let
        // through.
        if (!(L <= maxImageSeconds + 0.05))
            throw AIToolFailure("An image can show for at most " + fixed(maxImageSeconds, 0) + " s; this clip is " +
                                fixed(L, 2) + " s. Trim it first.");
    } else if (!(E + L <= duration + 0.05)) {
        // The file may fall up to 0.05 s short, and the clip is then cut to fit: a 10 s file used
        // from 6 s for a clip of 4.04 s passes, and sourceDuration becomes 4.
        throw AIToolFailure(fileName + " is " + fixed(duration, 2) + " s long; from " + fixed(E, 2) +
                            " s in it, this clip needs " + fixed(L, 2) +
                            " s. Use an earlier source_in, a longer file, or trim the clip first.");
    }

    // Must run before sourceStart is overwritten, since the offset is measured from the old start:
    // going from 10 to 3 shifts by -7.
    ClipSourceSwap::shift(clip, E - clip.sourceStart);
    clip.sourceStart = E;
    switch (kind) {
        case Kind::image:
            clip.sourceDuration = std::min(maxImageSeconds, L);
            // When a video made from the still exists, the clip plays that, and stillImageURL
            // keeps pointing at the image itself.
            clip.sourceURL = stillVideo ? *stillVideo : url;
            clip.info = info;
            clip.stillImageURL = url;
            clip.audioAssetDuration.reset();
            break;
        case Kind::audio:
            clip.sourceDuration = std::min(duration - E, L);
            clip.sourceURL = url;
            clip.info.reset();
            clip.audioAssetDuration = duration;
            break;
        case Kind::video:
            clip.sourceDuration = std::min(duration - E, L);
            clip.sourceURL = url;
            clip.info = info;
            clip.stillImageURL.reset();
            // A sound clip also records the full length of the file its sound comes from; a
            // picture clip carries none.
            if (clip.isAudioOnly) clip.audioAssetDuration = duration;
            else clip.audioAssetDuration.reset();
            break;
    }
    // Cleared for every kind, so that no value set for the previous file stays on the clip.
    clip.remoteKey.reset();
    clip.upscale.reset();
    clip.needsStillConversion = false;
}

std::optional<std::string> ClipFileReplacement::pictureChangeNote(const EditClip& oldClip, const EditClip& newClip) {
    if (newClip.isAudioOnly || !oldClip.info || !newClip.info) return std::nullopt;
    const double ow = oldClip.info->displaySize.width, oh = oldClip.info->displaySize.height;
    const double nw = newClip.info->displaySize.width, nh = newClip.info->displaySize.height;
    if (!(ow > 0) || !(oh > 0) || !(nw > 0) || !(nh > 0)) return std::nullopt;
    // Only the shape counts, with one percent of leeway: 1920 by 1080 to 1280 by 720 gives no
    // note, while a change to 1080 by 1080 does.
    if (std::fabs((nw / nh) / (ow / oh) - 1) <= 0.01) return std::nullopt;
    const std::string times = "\xC3\x97";  // U+00D7 multiplication sign
    return "The new picture is " + fixed(nw, 0) + times + fixed(nh, 0) + " (was " + fixed(ow, 0) + times +
           fixed(oh, 0) +
           "): the clip keeps its old crop and placement, so call edit_clip fit=fill (or fit) again if it should "
           "fill the frame.";
}

}  // namespace tavlen

template <>
std::optional<tavlen::ClipSoundMode> tavlen::json::fromRaw<tavlen::ClipSoundMode>(std::string_view raw) {
    if (raw == "separate") return tavlen::ClipSoundMode::separate;
    if (raw == "only") return tavlen::ClipSoundMode::only;
    return std::nullopt;
}
