#include "core/subtitles/SubtitleStyle.h"

#include "core/subtitles/SubtitleHashing.h"
#include "core/subtitles/SubtitleJsonRead.h"

namespace tavlen {

using namespace subtitle_json;

nlohmann::ordered_json SubtitleStyle::toJson() const {
    Json j = Json::object();
    j["name"] = name;
    j["fontName"] = fontName;
    j["fontSize"] = fontSize;
    j["primaryColour"] = primaryColour;
    j["secondaryColour"] = secondaryColour;
    j["outlineColour"] = outlineColour;
    j["backColour"] = backColour;
    j["bold"] = bold;
    j["italic"] = italic;
    j["underline"] = underline;
    j["strikeOut"] = strikeOut;
    j["scaleX"] = scaleX;
    j["scaleY"] = scaleY;
    j["spacing"] = spacing;
    j["angle"] = angle;
    j["borderStyle"] = borderStyle;
    j["outline"] = outline;
    j["shadow"] = shadow;
    j["alignment"] = alignment;
    j["marginL"] = marginL;
    j["marginR"] = marginR;
    j["marginV"] = marginV;
    j["encoding"] = encoding;
    return j;
}

SubtitleStyle SubtitleStyle::fromJson(const nlohmann::ordered_json& json,
                                      const std::string& path) {
    requireObject(json, path);
    SubtitleStyle s;
    s.name = readString(json, "name", path);
    s.fontName = readString(json, "fontName", path);
    s.fontSize = readNumber(json, "fontSize", path);
    s.primaryColour = readString(json, "primaryColour", path);
    s.secondaryColour = readString(json, "secondaryColour", path);
    s.outlineColour = readString(json, "outlineColour", path);
    s.backColour = readString(json, "backColour", path);
    s.bold = readBool(json, "bold", path);
    s.italic = readBool(json, "italic", path);
    s.underline = readBool(json, "underline", path);
    s.strikeOut = readBool(json, "strikeOut", path);
    s.scaleX = readNumber(json, "scaleX", path);
    s.scaleY = readNumber(json, "scaleY", path);
    s.spacing = readNumber(json, "spacing", path);
    s.angle = readNumber(json, "angle", path);
    s.borderStyle = readInt(json, "borderStyle", path);
    s.outline = readNumber(json, "outline", path);
    s.shadow = readNumber(json, "shadow", path);
    s.alignment = readInt(json, "alignment", path);
    s.marginL = readInt(json, "marginL", path);
    s.marginR = readInt(json, "marginR", path);
    s.marginV = readInt(json, "marginV", path);
    s.encoding = readInt(json, "encoding", path);
    return s;
}

}  // namespace tavlen

std::size_t std::hash<tavlen::SubtitleStyle>::operator()(
    const tavlen::SubtitleStyle& s) const noexcept {
    std::size_t h = 0;
    tavlen::hashCombine(h, s.name);
    tavlen::hashCombine(h, s.fontName);
    tavlen::hashCombine(h, s.fontSize);
    tavlen::hashCombine(h, s.primaryColour);
    tavlen::hashCombine(h, s.secondaryColour);
    tavlen::hashCombine(h, s.outlineColour);
    tavlen::hashCombine(h, s.backColour);
    tavlen::hashCombine(h, s.bold);
    tavlen::hashCombine(h, s.italic);
    tavlen::hashCombine(h, s.underline);
    tavlen::hashCombine(h, s.strikeOut);
    tavlen::hashCombine(h, s.scaleX);
    tavlen::hashCombine(h, s.scaleY);
    tavlen::hashCombine(h, s.spacing);
    tavlen::hashCombine(h, s.angle);
    tavlen::hashCombine(h, s.borderStyle);
    tavlen::hashCombine(h, s.outline);
    tavlen::hashCombine(h, s.shadow);
    tavlen::hashCombine(h, s.alignment);
    tavlen::hashCombine(h, s.marginL);
    tavlen::hashCombine(h, s.marginR);
    tavlen::hashCombine(h, s.marginV);
    tavlen::hashCombine(h, s.encoding);
    return h;
}
