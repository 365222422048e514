/*
 * Stores the measured heights of drawn blocks and turns them into rectangles in the preview box.
 * The measurements fill a map by block key; SubtitlePreviewFrames carries such a map with the box
 * size, style and time, so its results depend only on its own fields and the block passed in.
 */
#include "Tavlen/editor/canvas/SubtitlePreviewFrames.h"

#include "Tavlen/media/subtitles/SubtitleFrameGeometry.h"

#include <algorithm>

namespace tavlen {

bool SubtitleBlockMeasurements::setHeight(double height, const std::string& key) {
    auto it = heights_.find(key);
    // Compared exactly, so reporting the same height again answers false.
    if (it != heights_.end() && it->second == height) return false;
    heights_[key] = height;
    return true;
}

double SubtitlePreviewFrames::height(const std::string& key) const {
    const auto it = heights.find(key);
    return it == heights.end() ? 0 : it->second;
}

QRectF SubtitlePreviewFrames::blockRect(const SubtitleScreenBlock& block) const {
    const double h = height(block.blockKey());
    const SubtitleLayout m = SubtitleFrameGeometry{boxSize, style, block.layout, h}.resolvedLayout();
    // Margins are given for the reference height and scale with the box: at half that height, a
    // margin of 40 takes 20.
    const double s = boxSize.height() / BurnInStyle::referenceHeight;
    const double x = s * static_cast<double>(m.marginLeft);
    const double width = std::max(boxSize.width() - x - s * static_cast<double>(m.marginRight), 30.0);
    const double height = std::max(h, 24.0);
    // Measured up from the bottom: a box 360 high, a scaled margin of 20 and a height of 50 give y
    // = 290.
    const double y = boxSize.height() - s * static_cast<double>(m.marginBottom) - height;
    return {x, y, width, height};
}

QRectF SubtitlePreviewFrames::rect(const SubtitleScreenBlock& block, SubtitleTrack track) const {
    const std::string key = block.blockKey();
    const QRectF whole = blockRect(block);
    if (block.tracks.size() < 2) return whole;
    const auto tail = heights.find(key + ".tail");
    // Both texts must be present at this time, because a tail height stored earlier stays in the
    // map after one of them has gone.
    const bool both = block.text(SubtitleTrack::original, time) && block.text(SubtitleTrack::translation, time);
    if (!both || tail == heights.end()) return whole;
    const double t = tail->second;
    // The split must leave more than 1 for each part. With a block 60 high and a tail of 25, the
    // original takes the upper 35 and the translation the lower 25.
    if (!(t > 1 && t < whole.height() - 1)) return whole;
    if (track == SubtitleTrack::translation) return QRectF(whole.left(), whole.bottom() - t, whole.width(), t);
    return QRectF(whole.left(), whole.top(), whole.width(), whole.height() - t);
}

}  // namespace tavlen
