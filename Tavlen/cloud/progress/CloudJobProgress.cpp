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

CloudJobProgress CloudJobProgress::moving(const CloudJobPhase& next, Clock::time_point at) const {
    CloudJobProgress moved = *this;
    moved.phase = next;
    if (next.kind != phase.kind) moved.phaseStarted = at;
    return moved;
}

std::optional<CloudJobProgress> CloudJobProgress::updated(const std::optional<CloudJobProgress>& current,
                                                          const CloudJobPhase& next,
                                                          std::optional<double> typicalSeconds, Clock::time_point now) {
    const CloudJobProgress start = current ? *current : CloudJobProgress{next, now, typicalSeconds};
    CloudJobProgress moved = start.moving(next, now);
    if (current && moved == *current) return std::nullopt;
    return moved;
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
