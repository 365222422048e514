#include "Tavlen/cloud/progress/CloudJobProgress.h"

#include "model/project/Localized.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

// Whole numbers for the texts: halves away from zero, non-finite as 0 and clamped to what the
// texts can hold (no caller gives such values; they must still not be undefined behaviour).
long long wholeNumber(double value) {
    if (!std::isfinite(value)) return 0;
    constexpr double limit = 1e15;
    return static_cast<long long>(std::round(std::clamp(value, -limit, limit)));
}

double secondsSince(CloudJobProgress::Clock::time_point start, CloudJobProgress::Clock::time_point at) {
    return std::max(0.0, std::chrono::duration<double>(at - start).count());
}

// The looked-up format with its first "%d" replaced by `number` and "%%" made a percent sign.
std::string formatNumber(std::string_view format, long long number) {
    const std::string text = localized(format);
    std::string out;
    out.reserve(text.size() + 8);
    bool filled = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size()) {
            if (text[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (text[i + 1] == 'd' && !filled) {
                out += std::to_string(number);
                filled = true;
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

bool CloudJobProgress::update(std::optional<CloudJobProgress>& current, const CloudJobPhase& next,
                              const std::optional<double>& typicalSeconds, Clock::time_point now) {
    // A number that is not finite is not known: NaN never equals itself, and would read as a
    // change on every report. Field by field, without copies of the phase: a transfer reports
    // many times a second, and this is the cloud task list's hot path.
    const bool hasFraction = next.fraction.has_value() && std::isfinite(*next.fraction);
    const double fraction = hasFraction ? *next.fraction : 0.0;
    if (!current) {
        CloudJobProgress& made = current.emplace();
        made.phase.kind = next.kind;
        if (hasFraction) made.phase.fraction = fraction;
        if (next.position) made.phase.position = *next.position;
        made.phaseStarted = now;
        if (typicalSeconds && std::isfinite(*typicalSeconds)) made.typicalSeconds = *typicalSeconds;
        return true;
    }
    // Moving keeps the typical duration, and the start while the case stays: the result differs
    // exactly when the phase does.
    CloudJobPhase& phase = current->phase;
    const bool hasPosition = next.position.has_value();
    const int position = hasPosition ? *next.position : 0;
    const bool sameFraction = phase.fraction.has_value() == hasFraction && (!hasFraction || *phase.fraction == fraction);
    const bool samePosition = phase.position.has_value() == hasPosition && (!hasPosition || *phase.position == position);
    if (phase.kind == next.kind && sameFraction && samePosition) return false;
    if (phase.kind != next.kind) current->phaseStarted = now;
    phase.kind = next.kind;
    if (hasFraction) phase.fraction = fraction;
    else phase.fraction.reset();
    if (hasPosition) phase.position = position;
    else phase.position.reset();
    return true;
}

JSONValue::Object CloudJobProgress::jsonValue(Clock::time_point now) const {
    JSONValue::Object out;
    out["phase"] = std::string(phase.word());
    out["phase_seconds"] = std::round(secondsSince(phaseStarted, now));
    // JSON has no word for a non-finite number: such a value is left out rather than sent as one.
    const bool transfer = phase.kind == CloudJobPhase::Case::uploading || phase.kind == CloudJobPhase::Case::downloading;
    if (transfer && phase.fraction && std::isfinite(*phase.fraction))
        out["transfer_percent"] = std::round(*phase.fraction * 100);
    if (phase.kind == CloudJobPhase::Case::queued && phase.position) out["queue_position"] = *phase.position;
    if (typicalSeconds && std::isfinite(*typicalSeconds)) out["typical_seconds"] = std::round(*typicalSeconds);
    return out;
}

std::string CloudJobProgress::clockText(double seconds) {
    long long whole = 0;
    if (std::isfinite(seconds) && seconds > 0) whole = static_cast<long long>(std::floor(std::min(seconds, 1e15)));
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

std::string CloudJobProgress::typicalHint() const {
    if (!typicalSeconds || !std::isfinite(*typicalSeconds)) return {};
    const long long minutes = std::max(1LL, wholeNumber(*typicalSeconds / 60));
    return " \u00B7 " + formatNumber("usually about %d min", minutes);
}

std::string CloudJobProgress::title(Clock::time_point at) const {
    using Case = CloudJobPhase::Case;
    switch (phase.kind) {
        case Case::preparing: return localized("Preparing");
        case Case::uploading:
            if (!phase.fraction) return localized("Uploading");
            return formatNumber("Uploading %d%%", wholeNumber(*phase.fraction * 100));
        case Case::queued:
            if (!phase.position) return localized("In queue");
            return formatNumber("In queue (%d)", *phase.position);
        case Case::processing:
            return localizedFormat("Processing %@", clockText(secondsSince(phaseStarted, at))) + typicalHint();
        case Case::downloading:
            if (!phase.fraction) return localized("Downloading");
            return formatNumber("Downloading %d%%", wholeNumber(*phase.fraction * 100));
        case Case::finishing: return localized("Finishing");
    }
    return {};
}

std::string CloudJobProgress::label(Clock::time_point at) const {
    using Case = CloudJobPhase::Case;
    // The word alone is looked up; the number and the percent sign stay outside the lookup.
    const auto percent = [](std::string word, double fraction) {
        return word + " " + std::to_string(wholeNumber(fraction * 100)) + "%";
    };
    switch (phase.kind) {
        case Case::preparing: return localized("preparing");
        case Case::uploading:
            if (!phase.fraction) return localized("uploading");
            return percent(localized("uploading"), *phase.fraction);
        case Case::queued:
            if (!phase.position) return localized("in queue");
            return formatNumber("in queue (%d)", *phase.position);
        case Case::processing:
            return localized("processing") + " " + clockText(secondsSince(phaseStarted, at)) + typicalHint();
        case Case::downloading:
            if (!phase.fraction) return localized("downloading");
            return percent(localized("downloading"), *phase.fraction);
        case Case::finishing: return localized("finishing");
    }
    return {};
}

}  // namespace tavlen
