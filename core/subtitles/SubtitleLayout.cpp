#include "core/subtitles/SubtitleLayout.h"
#include "core/coding/SavedBounds.h"

#include "core/coding/FieldTableJson.h"
#include "core/subtitles/SubtitleJsonRead.h"

namespace tavlen {

SubtitleLayout::SubtitleLayout(std::int64_t left, std::int64_t right, std::int64_t bottom, double scale)
    : marginLeft(left < 0 ? 0 : left),
      marginRight(right < 0 ? 0 : right),
      marginBottom(bottom < 0 ? 0 : bottom),
      fontScale(scale <= fontScaleRange.lowerBound   ? fontScaleRange.lowerBound
                : scale > fontScaleRange.upperBound ? fontScaleRange.upperBound
                                                    : scale) {}

namespace {

// A saved layout is taken as stored, past the initialiser's range too, below zero as well; only a
// scale no picture could draw (text ten times its size fills the frame, and the renderer draws a
// negative size as its positive one) is brought back, to that.
double scaleKept(double scale) { return clampedIfFinite(scale, -10.0, 10.0); }

const auto& layoutFields() {
    using L = SubtitleLayout;
    using coding::field;
    static const auto t = coding::table(field("marginLeft", &L::marginLeft).outOfRangeDefault(),
                                        field("marginRight", &L::marginRight).outOfRangeDefault(),
                                        field("marginBottom", &L::marginBottom).outOfRangeDefault(),
                                        field("fontScale", &L::fontScale, 1.0).clampedBy(scaleKept));
    return t;
}

}  // namespace

nlohmann::ordered_json SubtitleLayout::toJson() const { return coding::writeRecord(*this, layoutFields()); }

SubtitleLayout SubtitleLayout::fromJson(const nlohmann::ordered_json& json, const std::string& keyPath) {
    SubtitleLayout layout;
    coding::readFields(json, layout, layoutFields(), subtitle_json::FieldReader{keyPath});
    return layout;
}

bool repairNonFinite(SubtitleLayout& layout) { return coding::repairFields(layout, layoutFields()); }

}  // namespace tavlen

std::size_t std::hash<tavlen::SubtitleLayout>::operator()(const tavlen::SubtitleLayout& l) const noexcept {
    return tavlen::coding::hashFields(l, tavlen::layoutFields());
}
