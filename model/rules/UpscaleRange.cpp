#include "model/rules/UpscaleRange.h"

#include "model/edits/ClipSourceSwap.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {

// Room for the rounding of a time divided by a frame step: 16 s at 30 fps divides to
// 480.00000000000006, which is frame 480, not 481.
constexpr double kFrameSlack = 1e-9;
// How much longer than the limit a stretch may stay before handles are given up, and how
// close to the use a moved edge may come.
constexpr double kLimitSlack = 0.000000001;
// The finest frame step, ten million frames a second: a second of handles is given up in at
// most ten million steps (some milliseconds). A finer one from a damaged rate (1e300, or an
// infinite rate whose step is 0) would give them up for ever.
constexpr double kFinestStep = 1e-7;

}  // namespace

std::vector<UpscaleUse> UpscaleUse::uses(const std::string& url, const TimelineState& state) {
    std::vector<UpscaleUse> out;
    for (const platform::Uuid& id : ClipSourceSwap::clipIDs(url, state)) {
        const EditClip* clip = state.clip(id);
        if (!clip) continue;
        const double offset = clip->upscale ? clip->upscale->sourceOffset : 0.0;
        out.push_back({id, clip->sourceStart + offset, clip->sourceDuration});
    }
    return out;
}

std::optional<UpscaleUse> UpscaleUse::longest(const std::vector<UpscaleUse>& uses) {
    if (uses.empty()) return std::nullopt;
    const UpscaleUse* best = &uses.front();
    std::string bestText = best->clipID.toString();
    for (const UpscaleUse& use : uses) {
        if (use.duration > best->duration) {
            best = &use;
            bestText = use.clipID.toString();
        } else if (use.duration == best->duration) {
            std::string text = use.clipID.toString();
            if (text < bestText) {
                best = &use;
                bestText = std::move(text);
            }
        }
    }
    return *best;
}

std::optional<UpscaleUse> UpscaleUse::longer(const platform::Uuid& clipID, const std::vector<UpscaleUse>& uses) {
    const auto own = std::find_if(uses.begin(), uses.end(), [&](const UpscaleUse& u) { return u.clipID == clipID; });
    if (own == uses.end()) return std::nullopt;
    const std::optional<UpscaleUse> best = longest(uses);
    if (!best || best->clipID == clipID) return std::nullopt;
    if (best->duration - own->duration > 0.001) return best;
    return std::nullopt;
}

UpscaleRange UpscaleRange::make(UpscaleRangeChoice choice, const platform::Uuid& clipID,
                                const std::vector<UpscaleUse>& uses, double fileDuration, double frameRate,
                                std::optional<double> maxSeconds) {
    const double step = frameRate > 0 ? std::max(1.0 / frameRate, kFinestStep) : 1.0 / 24.0;
    std::optional<UpscaleUse> use;
    switch (choice) {
        case UpscaleRangeChoice::thisClip: {
            const auto it =
                std::find_if(uses.begin(), uses.end(), [&](const UpscaleUse& u) { return u.clipID == clipID; });
            if (it != uses.end()) use = *it;
            break;
        }
        case UpscaleRangeChoice::longestUse: use = UpscaleUse::longest(uses); break;
        case UpscaleRangeChoice::wholeFile: break;
    }

    UpscaleRange range;
    if (!use) {
        range.end = std::max(0.0, fileDuration);
        for (const UpscaleUse& u : uses) range.coveredClipIDs.push_back(u.clipID);
        return range;
    }

    const double s = use->start;
    const double e = use->start + use->duration;
    const double handle = maxSeconds ? std::clamp((*maxSeconds - use->duration) / 2, 0.0, 1.0) : 1.0;
    range.start = std::max(0.0, step * std::floor((s - handle) / step + kFrameSlack));
    range.end = std::min(fileDuration, step * std::ceil((e + handle) / step - kFrameSlack));
    if (maxSeconds) {
        const double limit = *maxSeconds + kLimitSlack;
        while (range.end - range.start > limit && range.start + step <= s + kLimitSlack) range.start += step;
        while (range.end - range.start > limit && range.end - step >= e - kLimitSlack) range.end -= step;
    }
    for (const UpscaleUse& u : uses)
        if (u.start >= range.start - ClipSourceSwap::windowTolerance &&
            u.start + u.duration <= range.end + ClipSourceSwap::windowTolerance)
            range.coveredClipIDs.push_back(u.clipID);
    range.end = std::max(range.end, range.start);
    range.chosen = use;
    return range;
}

}  // namespace tavlen
