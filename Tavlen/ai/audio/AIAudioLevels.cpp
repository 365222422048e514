/*
 * Turns a waveform summary into figures that can be read as text: power and peak per window, an
 * overall level, stretches of silence and a coarse loudness curve. windows cuts a span of source
 * seconds into grid windows, and sourceRange gives that span for a clip. timelineWindows moves
 * such windows to timeline seconds and applies the gains; report and curve condense them, and json
 * writes out both. Power stays a linear mean square until the end, because averaging decibels
 * would give a wrong level. No state is shared, but report and curve expect their windows in time
 * order.
 */
#include "Tavlen/ai/audio/AIAudioLevels.h"

#include "model/timeline/EditClip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tavlen::AIAudioLevels {

using mcpkit::JSONValue;

namespace {

// The ceiling of a clip's gain: a linear factor of 2.
const double kLevelCeilingDB = 20 * std::log10(2.0);

// `middle` counts timeline seconds from the clip's start. Fades that together outlast the clip
// shrink in proportion: 3 s in and 3 s out on a 4 s clip become 2 s each. Both ramps are linear in
// amplitude, and the lower factor wins.
double levelFadeFactor(const EditClip& clip, double middle) {
    const double length = clip.timelineDuration();
    // The negated test also catches a NaN length, which `length <= 0` would let through.
    if (!(length > 0)) return 1;
    auto usable = [&](double fade) { return std::isfinite(fade) && fade > 0 ? std::min(fade, length) : 0.0; };
    double in = usable(clip.fadeInDuration), out = usable(clip.fadeOutDuration);
    if (in + out > length) {
        const double scale = length / (in + out);
        in *= scale;
        out *= scale;
    }
    if (in < 0.001) in = 0;
    if (out < 0.001) out = 0;
    double inFactor = 1, outFactor = 1;
    if (in > 0 && middle < in) inFactor = middle < 0 ? 0 : middle / in;
    if (out > 0 && middle > length - out) outFactor = length - middle < 0 ? 0 : (length - middle) / out;
    return std::min(inFactor, outFactor);
}

// The volume curve holds decibels over source time, so `middle` is scaled by the speed and moved
// by sourceStart before the lookup. A curve value replaces clip.volume instead of multiplying it.
double levelClipGain(const EditClip& clip, double middle) {
    if (clip.isMuted) return 0;
    const auto value = clip.volumeCurve.value(clip.sourceStart + clip.speed * middle);
    if (!value) return clip.volume;
    if (!std::isfinite(*value)) return 1;
    if (*value <= floorDB) return 0;
    // Raising 10 to the ceiling may land a hair above 2, hence the second cap.
    return std::min(std::pow(10.0, std::min(*value, kLevelCeilingDB) / 20), 2.0);
}

}  // namespace

double decibels(double amplitude) {
    if (!(amplitude > 0) || !std::isfinite(amplitude)) return floorDB;
    return std::clamp(20 * std::log10(amplitude), floorDB, kLevelCeilingDB);
}

double rounded(double value, double step) {
    // Divide by the whole number of steps per unit, so 0.1234 at 0.001 prints as 0.123.
    const double perUnit = std::round(1 / step);
    if (perUnit >= 1) return std::round(value * perUnit) / perUnit;
    // For coarse steps: with 5, 1 / 5 rounds to 0 steps per unit, so 12 becomes round(2.4) * 5 =
    // 10.
    return std::round(value / step) * step;
}

// Cuts fall on multiples of gridFrames whatever `from` is, so the first and last windows may be
// short: frames 3000 to 5000 give 3000–4096 and 4096–5000.
std::vector<Window> windows(const WaveformPeaks& peaks, double from, double to) {
    std::vector<Window> result;
    const double rate = peaks.sampleRate;
    if (!(rate > 0) || !(from < to) || peaks.chunks.empty()) return result;
    const std::int64_t first = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(rate * from)));
    const double wantedEnd = std::floor(rate * to);
    // Compared as doubles first, since casting a `to` far past the end could overflow the integer.
    const std::int64_t endFrame =
        wantedEnd < static_cast<double>(peaks.endFrame()) ? static_cast<std::int64_t>(wantedEnd) : peaks.endFrame();
    if (first >= endFrame) return result;
    result.reserve(static_cast<std::size_t>((endFrame - first) / gridFrames + 2));
    for (std::int64_t a = first; a < endFrame;) {
        const std::int64_t b = std::min(endFrame, (a / gridFrames + 1) * gridFrames);
        const auto power = peaks.meanPower(std::nullopt, a, b);
        const auto range = peaks.peak(std::nullopt, a, b, 2);
        // A stretch without data is left out, so neighbours in the result need not touch.
        if (power && range)
            result.push_back({static_cast<double>(a) / rate, static_cast<double>(b) / rate, *power,
                              std::max(std::fabs(static_cast<double>(range->first)),
                                       std::fabs(static_cast<double>(range->second)))});
        a = b;
    }
    return result;
}

// A clip at 10 s with sourceStart 5 and speed 2, asked from 12 s, starts at source second 5 + 2 *
// 2 = 9. An overlap of a millisecond or less gives nothing.
std::optional<std::pair<double, double>> sourceRange(const EditClip& clip, std::optional<double> from,
                                                     std::optional<double> to) {
    const double start = from ? std::max(clip.timelineStart, *from) : clip.timelineStart;
    const double end = to ? std::min(clip.timelineEnd(), *to) : clip.timelineEnd();
    if (!(end - start > 0.001)) return std::nullopt;
    return std::pair{clip.sourceStart + (start - clip.timelineStart) * clip.speed,
                     clip.sourceStart + (end - clip.timelineStart) * clip.speed};
}

std::vector<Window> timelineWindows(const std::vector<Window>& windows, const EditClip& clip, double trackGain) {
    std::vector<Window> result;
    result.reserve(windows.size());
    for (const Window& w : windows) {
        // A stored speed of 0 would put every window at infinity: map through the clip's
        // effective speed, as every other timeline mapping does.
        const double start = clip.timelineTime(w.start), end = clip.timelineTime(w.end);
        const double middle = (start + end) / 2 - clip.timelineStart;
        const double gain = trackGain * levelClipGain(clip, middle) * levelFadeFactor(clip, middle);
        // One gain, taken at the window's middle, serves the whole window. Power grows with its
        // square: a gain of 0.5 halves the peak and quarters the mean square.
        result.push_back({start, end, w.meanSquare * gain * gain, w.peak * gain});
    }
    return result;
}

// The level is weighted by duration and leaves out every silent window, even those in runs too
// short to be listed. If nothing is audible, levelDB stays empty.
Report report(const std::vector<Window>& windows, double silenceDB, double minimumSilence) {
    Report out;
    double peak = 0, sum = 0, total = 0;
    std::optional<Silence> run;
    auto close = [&] {
        if (run && run->end - run->start >= minimumSilence - 1e-9) {
            out.silences.push_back(*run);
            out.silentSeconds += run->end - run->start;
        }
        run.reset();
    };
    for (const Window& w : windows) {
        peak = std::max(peak, w.peak);
        const bool silent = decibels(std::sqrt(w.meanSquare)) < silenceDB;
        if (silent) {
            // The tolerance absorbs rounding in the window times; a real gap ends the run.
            if (run && std::fabs(w.start - run->end) <= 1e-6) {
                run->end = w.end;
            } else {
                close();
                run = Silence{w.start, w.end};
            }
        } else {
            close();
            sum += w.meanSquare * (w.end - w.start);
            total += w.end - w.start;
        }
    }
    // A run that lasts to the final window is still open here and would otherwise be lost.
    close();
    if (total > 0) out.levelDB = decibels(std::sqrt(sum / total));
    out.peakDB = decibels(peak);
    return out;
}

// Takes the finest step that keeps within maxPoints: 100 s at 60 points skips 0.5 and 1 and
// settles on 2, for 50 buckets. The 600 s fallback applies even if it exceeds maxPoints.
std::optional<Curve> curve(const std::vector<Window>& windows, int maxPoints) {
    if (windows.empty()) return std::nullopt;
    Curve out;
    out.from = windows.front().start;
    const double span = windows.back().end - out.from;
    constexpr std::array<double, 10> steps{0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300};
    out.step = 600;
    for (double step : steps)
        if (span / step <= maxPoints) {
            out.step = step;
            break;
        }
    std::vector<std::pair<double, double>> buckets;
    for (const Window& w : windows) {
        // A window counts wholly towards the bucket its start falls in. Buckets that get none keep
        // a length of 0 and read -60.
        const auto k = static_cast<std::size_t>(std::max(0.0, std::floor((w.start - out.from) / out.step)));
        if (k >= buckets.size()) buckets.resize(k + 1);
        buckets[k].first += w.meanSquare * (w.end - w.start);
        buckets[k].second += w.end - w.start;
    }
    out.db.reserve(buckets.size());
    for (const auto& [sum, length] : buckets)
        out.db.push_back(static_cast<int>(std::round(decibels(length > 0 ? std::sqrt(sum / length) : 0.0))));
    return out;
}

std::optional<double> loudestAt(const Curve& curve) {
    if (curve.db.empty()) return std::nullopt;
    const auto best = std::max_element(curve.db.begin(), curve.db.end());  // first of equal maxima
    // The half step moves from the bucket's start to its middle: from 10 with step 2, index 3
    // gives 17.
    return curve.from + curve.step * (static_cast<double>(best - curve.db.begin()) + 0.5);
}

// "silences" is a list of [start, end] pairs when detailed, otherwise just their count.
// silent_seconds covers the silences past the listed 50 too.
JSONValue::Object json(const Report& report, const std::optional<Curve>& curve, bool detailed) {
    JSONValue::Object out;
    out["peak_db"] = rounded(report.peakDB, 0.1);
    out["level_db"] = report.levelDB ? JSONValue(rounded(*report.levelDB, 0.1)) : JSONValue("silent");
    constexpr std::size_t kMostSilences = 50;
    if (detailed) {
        JSONValue::Array list;
        for (std::size_t i = 0; i < report.silences.size() && i < kMostSilences; ++i)
            list.push_back(JSONValue::Array{rounded(report.silences[i].start, 0.001),
                                            rounded(report.silences[i].end, 0.001)});
        out["silences"] = std::move(list);
        if (report.silences.size() > kMostSilences)
            out["more_silences"] = static_cast<double>(report.silences.size() - kMostSilences);
    } else {
        out["silences"] = static_cast<double>(report.silences.size());
    }
    if (report.silentSeconds > 0) out["silent_seconds"] = rounded(report.silentSeconds, 0.001);
    if (curve) {
        if (auto loudest = loudestAt(*curve)) out["loudest_at"] = rounded(*loudest, 0.001);
        if (detailed) {
            JSONValue::Array db;
            for (int v : curve->db) db.push_back(static_cast<double>(v));
            out["curve"] = JSONValue::Object{
                {"from", rounded(curve->from, 0.001)}, {"step", rounded(curve->step, 0.001)}, {"db", std::move(db)}};
        }
    }
    return out;
}

}  // namespace tavlen::AIAudioLevels
