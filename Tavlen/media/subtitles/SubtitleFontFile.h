#pragma once
// The font file a burned-in style is drawn with, chosen through fontconfig by the rules the
// burn-in renderer (libass) follows, so that the preview, the line measurement and the
// burn-in's fonts folder all use that one face:
// - the style's family and the families fontconfig's configuration substitutes for it, in
//   that order; the first of them that an installed outline face carries wins;
// - within it the face nearest in weight, slant and width (an exact one at once, else the
//   first nearest in fontconfig's font list);
// - nothing at all: the first family of fontconfig's sans-serif order.
// A character that face lacks is drawn with the first face of the same families that holds
// it, else with the first family of the sans-serif order (languages left out) that holds it.
// Results are kept for the process; any thread.
#include <filesystem>
#include <optional>
#include <string>

namespace tavlen::SubtitleFontFile {

struct Face {
    std::filesystem::path file;
    int index = 0;       // the face's index in a collection file
    std::string family;  // the family it was found under, as the font names it
    std::string postScriptName;
    friend bool operator==(const Face&, const Face&) = default;
};

// Nothing only when no outline font is installed.
std::optional<Face> styleFace(const std::string& family, bool bold, bool italic);

// The face for a character that the style's face lacks; nothing when no font holds it.
std::optional<Face> fallbackFace(const std::string& family, bool bold, bool italic, char32_t character);

// The face a name stands for: the installed face of that PostScript name (the name a fallback
// stretch is known by), else the style face of the name as a family.
std::optional<Face> face(const std::string& name, bool bold, bool italic);

}  // namespace tavlen::SubtitleFontFile
