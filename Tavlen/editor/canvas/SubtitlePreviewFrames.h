#pragma once
// Where the subtitle blocks of the preview lie, for their click targets, the drag box and the
// inline editor: the drawn blocks report their heights, and a block's tracks take the width
// between its margins at that height (a two-track block splits it: translation below).
#include "model/timeline/SubtitleScreenBlock.h"
#include "core/subtitles/BurnInStyle.h"

#include <QRectF>
#include <QSizeF>

#include <map>
#include <string>

namespace tavlen {

// Heights of drawn blocks in box points, by block key; the key plus ".tail" holds the height of
// a two-track block's translation part. Kept for the layer's lifetime.
class SubtitleBlockMeasurements {
public:
    using Heights = std::map<std::string, double>;
    // Both answer whether the stored value changed.
    bool setHeight(double height, const std::string& key);
    bool setTailHeight(double height, const std::string& key) { return setHeight(height, key + ".tail"); }
    const Heights& heights() const { return heights_; }

private:
    Heights heights_;
};

struct SubtitlePreviewFrames {
    QSizeF boxSize;
    BurnInStyle style;
    SubtitleBlockMeasurements::Heights heights;
    double time = 0;

    // The rectangle (box points, origin top left) of the whole block: the width between its
    // margins, at least 30, and its measured height, at least 24, on its bottom margin.
    QRectF blockRect(const SubtitleScreenBlock& block) const;
    // The rectangle that `track`'s lines take in `block`.
    QRectF rect(const SubtitleScreenBlock& block, SubtitleTrack track) const;
    double height(const std::string& key) const;
};

}  // namespace tavlen
