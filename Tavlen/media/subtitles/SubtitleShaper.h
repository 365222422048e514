#pragma once
// Shapes and measures subtitle text the way the burn-in renderer (libass) does: the font files
// fontconfig gives it (SubtitleFontFile), shaped by HarfBuzz without kerning (the burn-in's
// subtitle file does not ask for it) and measured on the unhinted FreeType outlines, with the
// same synthetic bold and slant for a face that lacks the wanted weight or slope. Each glyph
// advances by the renderer's own whole-pixel advance at its internal layout size, scaled to the
// size asked for, so long lines come out exactly as wide as it draws them. Lengths are in
// the pixels of the em size handed in; the outlines are kept in font units for drawing.
// Faces are opened once for the process; every call takes one lock, so any thread may call.
#include <QPainterPath>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen::SubtitleShaper {

// An opened face; -1 stands for none.
using FaceRef = int;

struct FaceFacts {
    std::filesystem::path file;
    int index = 0;
    std::string family;
    std::string postScriptName;
    int unitsPerEm = 1000;
    // FreeType's ascender and descender (both positive downwards for the descender), font units.
    double ascender = 800;
    double descender = 200;
    // OS/2 usWinAscent and usWinDescent when the face has an OS/2 table of 78 bytes or more.
    std::optional<std::pair<int, int>> win;
    bool syntheticBold = false;    // drawn emboldened: the face is far lighter than bold
    bool syntheticItalic = false;  // drawn slanted: the face is upright
};

// The face the burn-in draws `fontName` (a family or a PostScript name) with in these traits;
// -1 when no outline font is installed.
FaceRef face(const std::string& fontName, bool bold, bool italic);
// The facts of an opened face (nothing for -1).
std::optional<FaceFacts> facts(FaceRef face);
// The face maps the character to a glyph other than 0.
bool hasGlyph(FaceRef face, char32_t character);

// One stretch of a paragraph drawn with one face at one em size (pixels).
struct Piece {
    std::int64_t start = 0;   // UTF-16 units of the paragraph
    std::int64_t length = 0;
    FaceRef face = -1;
    double emSize = 0;
};

struct Glyph {
    std::uint32_t id = 0;
    FaceRef face = -1;
    double emSize = 0;
    std::int64_t cluster = 0;  // UTF-16 offset in the paragraph of the glyph's character
    double x = 0, y = 0;       // origin on the line, y down from the baseline
    double advance = 0;        // letter spacing included
    bool hasInk = false;
    double inkLeft = 0, inkRight = 0;  // ink along the line; both x when there is none
};

// The glyphs of a paragraph laid out on one line, in visual order. Units not covered by a
// piece are left out; `letterSpacing` pixels are added after every glyph.
std::vector<Glyph> shape(std::u16string_view paragraph, const std::vector<Piece>& pieces, double letterSpacing);

// A glyph's outline in font units, y down, synthetic bold and slant applied: scale it by
// emSize / unitsPerEm and move it to the glyph's origin.
QPainterPath outline(FaceRef face, std::uint32_t glyph);

}  // namespace tavlen::SubtitleShaper
