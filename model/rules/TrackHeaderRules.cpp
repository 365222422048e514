/*
 * Decides what a track header shows, its strip colour and height, and where each header stands.
 * The parts depend on the row's kind, tested in the order ruler, slot, subtitle; any other row
 * gets just its icon. Headers stay level with their rows only if stackTops receives the same row
 * heights, spacing and gap as the rows themselves use.
 */
#include "model/rules/TrackHeaderRules.h"

#include "model/rules/TimelineRowSpec.h"

#include <algorithm>
#include <array>

namespace tavlen::TrackHeaderRules {

Parts parts(const TimelineRowSpec& row) {
    Parts p;
    if (row.isRuler) {
        p.icon = "speaker.wave.2";
        p.masterFader = true;
        return p;
    }
    p.icon = row.icon;
    if (row.slot) {
        p.colorStrip = true;
        p.trackFader = true;
        p.eye = Eye::track;
        // A slot without a height key keeps its fader and eye but cannot be resized.
        if (row.heightKey) p.resizeKind = row.slot->kind == TrackSlot::Kind::audio ? TrackRowKind::audio : TrackRowKind::video;
    } else if (row.subtitleKind) {
        p.eye = *row.subtitleKind == SubtitleTrack::original ? Eye::originalSubtitles : Eye::translatedSubtitles;
    }
    return p;
}

std::string eyeHelp(Eye eye) {
    switch (eye) {
    case Eye::track: return "Hide or show this track";
    case Eye::originalSubtitles: return "Hide or show the original subtitle track";
    case Eye::translatedSubtitles: return "Hide or show the translated subtitle track";
    case Eye::none: break;
    }
    return {};
}

HSBColor laneBaseColor(int colorIndex, bool isAudio) {
    static constexpr std::array<double, 6> video{186, 282, 232, 326, 205, 258};
    static constexpr std::array<double, 5> audio{34, 124, 72, 8, 152};
    const auto pick = [colorIndex](const auto& palette) {
        const int n = static_cast<int>(palette.size());
        // The second modulo keeps negative indices in range: with six hues, -1 becomes 5 and 7
        // becomes 1.
        return palette[static_cast<std::size_t>(((colorIndex % n) + n) % n)];
    };
    return {(isAudio ? pick(audio) : pick(video)) / 360.0, 0.72, 0.7, 1};
}

double colorStripHeight(double rowHeight) { return std::max(rowHeight - 10, 10.0); }

std::vector<double> stackTops(const std::vector<TimelineRowSpec>& rows, double spacing,
                              const std::optional<std::string>& gapRowID, double gap) {
    std::vector<double> tops;
    tops.reserve(rows.size());
    double y = topPadding;
    for (const TimelineRowSpec& r : rows) {
        // The gap is added before the top is stored, so this row and the ones below it shift. Two
        // 40-point rows with spacing 5 stand at 2 and 47, or 2 and 70 with a 23-point gap above
        // the second.
        if (gapRowID && *gapRowID == r.id) y += gap;
        tops.push_back(y);
        y += r.height + spacing;
    }
    return tops;
}

}  // namespace tavlen::TrackHeaderRules
