#include "core/subtitles/SubtitleLayout.h"

#include <nlohmann/json.hpp>

#include "core/subtitles/SubtitleHashing.h"
#include "core/subtitles/SubtitleJsonRead.h"

namespace tavlen {

SubtitleLayout::SubtitleLayout(std::int64_t left, std::int64_t right, std::int64_t bottom, double scale)
    : marginLeft(left < 0 ? 0 : left),
      marginRight(right < 0 ? 0 : right),
      marginBottom(bottom < 0 ? 0 : bottom),
      fontScale(scale <= fontScaleRange.lowerBound   ? fontScaleRange.lowerBound
                : scale > fontScaleRange.upperBound ? fontScaleRange.upperBound
                                                    : scale) {}

nlohmann::ordered_json SubtitleLayout::toJson() const {
    nlohmann::ordered_json j;
    j["marginLeft"] = marginLeft;
    j["marginRight"] = marginRight;
    j["marginBottom"] = marginBottom;
    j["fontScale"] = fontScale;
    return j;
}

SubtitleLayout SubtitleLayout::fromJson(const nlohmann::ordered_json& json, const std::string& keyPath) {
    using namespace subtitle_json;
    requireObject(json, keyPath);
    SubtitleLayout layout;
    layout.marginLeft = readInt(json, "marginLeft", keyPath);
    layout.marginRight = readInt(json, "marginRight", keyPath);
    layout.marginBottom = readInt(json, "marginBottom", keyPath);
    layout.fontScale = readNumber(json, "fontScale", keyPath);
    return layout;
}

}  // namespace tavlen

std::size_t std::hash<tavlen::SubtitleLayout>::operator()(const tavlen::SubtitleLayout& l) const noexcept {
    std::size_t h = 0;
    tavlen::hashCombine(h, l.marginLeft);
    tavlen::hashCombine(h, l.marginRight);
    tavlen::hashCombine(h, l.marginBottom);
    tavlen::hashCombine(h, l.fontScale);
    return h;
}
