/*
 * Turns export state and audio measurements into the texts shown to the user. Numbers are first
 * formatted as strings and then placed into localised patterns. The content function ties this
 * together: it compares the snapshot's owner with the asking generation and fills either that
 * owner's progress, error and result or a waiting message.
 */
#include "Tavlen/export/ui/ExportStatusTexts.h"

#include "model/project/Localized.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace tavlen::ExportStatusTexts {
namespace {

// The format must take exactly one double. Output beyond 63 characters is cut off.
std::string fixed(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// `format` looked up, then each "%@" (or "%1$@", "%2$@" ...) replaced in turn.
std::string filled(std::string_view format, std::initializer_list<std::string> arguments) {
    std::string text = localized(format);
    std::size_t n = 1;
    for (const std::string& argument : arguments) {
        const std::string numbered = "%" + std::to_string(n++) + "$@";
        // The numbered form is tried first, which lets a translation put the arguments in another
        // order; plain "%@" marks are filled from left to right.
        auto at = text.find(numbered);
        std::size_t width = numbered.size();
        if (at == std::string::npos) {
            at = text.find("%@");
            width = 2;
        }
        // A translation with fewer marks than arguments simply leaves out the rest.
        if (at == std::string::npos) break;
        text.replace(at, width, argument);
    }
    return text;
}

}  // namespace

// Takes a fraction and does not clamp it: 0.456 gives "46%".
std::string percent(double progress) { return fixed("%.0f%%", progress * 100); }

std::string progressLabel(double progress) { return filled("Exporting… %@", {percent(progress)}); }

std::string waiting(const std::string& ownerName, double progress) {
    return filled("“%1$@” is exporting… %2$@. This project can export when it is done.",
                  {ownerName, percent(progress)});
}

Loudness loudnessReport(const ExportAudioMixdown::Levels& levels) {
    Loudness report;
    // The floor avoids the logarithm of zero, so silence reads -180.0. A peak of 0.5 reads -6.0.
    const std::string peak = fixed("%.1f", 20 * std::log10(std::max<double>(levels.outputPeak, 1e-9)));
    report.summary = levels.loudnessLUFS
                         ? filled("Loudness %@ LUFS · Peak %@ dBFS", {fixed("%.1f", *levels.loudnessLUFS), peak})
                         : filled("Peak %@ dBFS", {peak});
    if (levels.limitedFrames > 0) {
        // Frames are counted at 48000 per second: 24000 limited frames give "0.50".
        const std::string seconds = fixed("%.2f", static_cast<double>(levels.limitedFrames) / 48000);
        const std::string reduction = fixed("%.1f", levels.maxReductionDB);
        // Advice on the volume needs more than 3 dB of reduction; exactly 3 gets the shorter text.
        // The reduction is passed twice because it fills two marks.
        report.warning = levels.maxReductionDB > 3
                             ? filled("The sound went over -1 dBFS for %@ s and was pushed down by up to %@ dB. "
                                      "Lowering the master volume by %@ dB would be cleaner.",
                                      {seconds, reduction, reduction})
                             : filled("The sound went over -1 dBFS for %@ s and was pushed down by up to %@ dB.",
                                      {seconds, reduction});
    }
    return report;
}

Content content(const Snapshot& snapshot, std::uint64_t generation) {
    Content shown;
    // A generation that does not own the export sees neither its error nor its result, just the
    // waiting text while it runs. Once it has ended, such a generation gets empty content.
    if (snapshot.ownerGeneration && *snapshot.ownerGeneration == generation) {
        if (snapshot.isExporting) shown.progressLabel = progressLabel(snapshot.progress);
        shown.error = snapshot.errorMessage;
        if (snapshot.finishedURL) {
            shown.finishedName = snapshot.finishedURL->filename().string();
            if (snapshot.finishedAudioLevels) shown.loudness = loudnessReport(*snapshot.finishedAudioLevels);
        }
    } else if (snapshot.isExporting && snapshot.ownerGeneration) {
        shown.waiting = waiting(snapshot.ownerName, snapshot.progress);
    }
    return shown;
}

}  // namespace tavlen::ExportStatusTexts
