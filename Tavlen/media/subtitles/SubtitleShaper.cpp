#include "Tavlen/media/subtitles/SubtitleShaper.h"

#include "Tavlen/media/subtitles/SubtitleFontFile.h"
#include "core/subtitles/SubtitleFontTables.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_BBOX_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <hb-ft.h>
#include <hb.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace tavlen::SubtitleShaper {

namespace {

struct Box {
    double left = 0, right = 0;
};

// Unhinted, the renderer lays glyphs out at this font size and scales the result to the size
// asked for; its advances are FreeType's hinted ones at this size, whole pixels.
constexpr double kRendererSize = 256;

struct Opened {
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr;
    double hbUnitsPerEm = 1;  // HarfBuzz's units of one em of this font
    FaceFacts facts;
    // The font units that the renderer's font size spans: usWinAscent + usWinDescent, else
    // FreeType's ascent + descent (the face's line height at its size).
    double sizedUnits = 1000;
    FT_Size rendererSize = nullptr;  // the renderer's size on `ft`, beside the outline size
    std::unordered_map<std::uint32_t, std::optional<Box>> ink;  // font units
    std::unordered_map<std::uint32_t, QPainterPath> outlines;
    std::unordered_map<std::uint32_t, double> rendererAdvances;  // pixels at kRendererSize
};

struct State {
    std::mutex lock;
    FT_Library library = nullptr;
    std::vector<std::unique_ptr<Opened>> faces;
    std::map<std::tuple<std::string, bool, bool>, FaceRef> byName;

    State() { FT_Init_FreeType(&library); }
    // Lives as long as the process: faces may be asked for while other statics go away.
    static State& shared() {
        static State* const state = new State();
        return *state;
    }
};

// The weight the renderer reads a face as: OS/2's class, else bold or regular by its style.
int weightOf(FT_Face face) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const int w = os2 ? os2->usWeightClass : 0;
    if (w == 0) return face->style_flags & FT_STYLE_FLAG_BOLD ? 700 : 400;
    if (w < 10) return w * 100;
    return w;
}

std::string sfntTable(FT_Face face, std::uint32_t tag) {
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0 || length == 0) return {};
    std::string bytes(length, '\0');
    if (FT_Load_Sfnt_Table(face, tag, 0, reinterpret_cast<FT_Byte*>(bytes.data()), &length) != 0) return {};
    return bytes;
}

FaceRef open(State& s, const SubtitleFontFile::Face& found, bool bold, bool italic) {
    auto opened = std::make_unique<Opened>();
    if (!s.library || FT_New_Face(s.library, found.file.c_str(), found.index, &opened->ft) != 0) return -1;
    FT_Face ft = opened->ft;
    FT_Set_Char_Size(ft, 0, static_cast<FT_F26Dot6>(std::max<int>(ft->units_per_EM, 16)) * 64, 72, 72);
    opened->hb = hb_ft_font_create_referenced(ft);
    hb_ft_font_set_load_flags(opened->hb, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    int xScale = 0, yScale = 0;
    hb_font_get_scale(opened->hb, &xScale, &yScale);
    opened->hbUnitsPerEm = xScale > 0 ? xScale : 1;
    FaceFacts& f = opened->facts;
    f.file = found.file;
    f.index = found.index;
    f.family = found.family;
    f.postScriptName = found.postScriptName;
    f.unitsPerEm = ft->units_per_EM > 0 ? ft->units_per_EM : 1000;
    f.ascender = ft->ascender;
    f.descender = -static_cast<double>(ft->descender);
    const std::string os2 = sfntTable(ft, TTAG_OS2);
    if (const auto win = SubtitleFontTables::winMetrics(os2)) f.win = std::make_pair(int(win->winAscent), int(win->winDescent));
    const double win = f.win ? double(f.win->first) + double(f.win->second) : 0;
    opened->sizedUnits = win != 0 ? win : f.ascender + f.descender;
    if (!(opened->sizedUnits > 0)) opened->sizedUnits = f.unitsPerEm;
    // The renderer asks FreeType for the size whose line height is its font size; the same
    // scales, given directly, leave the face's own ascent and descent alone.
    FT_Size outlineSize = ft->size;
    if (FT_New_Size(ft, &opened->rendererSize) == 0 && FT_Activate_Size(opened->rendererSize) == 0) {
        const FT_Long scale = FT_DivFix(static_cast<FT_Long>(kRendererSize * 64),
                                        static_cast<FT_Long>(std::lround(opened->sizedUnits)));
        FT_Size_RequestRec request{};
        request.type = FT_SIZE_REQUEST_TYPE_SCALES;
        request.width = scale;
        request.height = scale;
        if (FT_Request_Size(ft, &request) != 0) {
            FT_Done_Size(opened->rendererSize);
            opened->rendererSize = nullptr;
        }
    } else {
        opened->rendererSize = nullptr;
    }
    FT_Activate_Size(outlineSize);
    f.syntheticBold = bold && !(ft->style_flags & FT_STYLE_FLAG_BOLD) && 700 > weightOf(ft) + 150;
    f.syntheticItalic = italic && !(ft->style_flags & FT_STYLE_FLAG_ITALIC);
    s.faces.push_back(std::move(opened));
    return static_cast<FaceRef>(s.faces.size() - 1);
}

Opened* opened(State& s, FaceRef face) {
    if (face < 0 || static_cast<std::size_t>(face) >= s.faces.size()) return nullptr;
    return s.faces[static_cast<std::size_t>(face)].get();
}

// Loads the glyph's unscaled outline with the synthetic slant and weight the renderer adds.
FT_Outline* styledOutline(Opened& o, std::uint32_t glyph) {
    if (FT_Load_Glyph(o.ft, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) return nullptr;
    FT_GlyphSlot slot = o.ft->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
    if (o.facts.syntheticItalic) {
        FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &shear);
    }
    if (o.facts.syntheticBold) FT_Outline_Embolden(&slot->outline, o.facts.unitsPerEm / 64);
    return &slot->outline;
}

std::optional<Box> inkOf(Opened& o, std::uint32_t glyph) {
    if (const auto it = o.ink.find(glyph); it != o.ink.end()) return it->second;
    std::optional<Box> box;
    if (FT_Outline* outline = styledOutline(o, glyph); outline && outline->n_points > 0) {
        FT_BBox b;
        if (FT_Outline_Get_BBox(outline, &b) == 0 && b.xMax > b.xMin && b.yMax > b.yMin)
            box = Box{static_cast<double>(b.xMin), static_cast<double>(b.xMax)};
    }
    o.ink.emplace(glyph, box);
    return box;
}

// The glyph's advance as the renderer has it at kRendererSize; nothing when it cannot be loaded.
std::optional<double> rendererAdvance(Opened& o, std::uint32_t glyph) {
    if (!o.rendererSize) return std::nullopt;
    if (const auto it = o.rendererAdvances.find(glyph); it != o.rendererAdvances.end()) return it->second;
    FT_Size outlineSize = o.ft->size;
    std::optional<double> advance;
    if (FT_Activate_Size(o.rendererSize) == 0 &&
        FT_Load_Glyph(o.ft, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM) == 0)
        advance = static_cast<double>(o.ft->glyph->metrics.horiAdvance) / 64.0;
    // HarfBuzz reads the advances of the active size: hand it its own back at once.
    FT_Activate_Size(outlineSize);
    if (advance) o.rendererAdvances.emplace(glyph, *advance);
    return advance;
}

}  // namespace

FaceRef face(const std::string& fontName, bool bold, bool italic) {
    State& s = State::shared();
    std::lock_guard guard(s.lock);
    const auto key = std::make_tuple(fontName, bold, italic);
    if (const auto it = s.byName.find(key); it != s.byName.end()) return it->second;
    FaceRef ref = -1;
    if (const auto found = SubtitleFontFile::face(fontName, bold, italic)) {
        // One opened face per file, face index and synthetic styling.
        for (std::size_t k = 0; k < s.faces.size() && ref < 0; ++k) {
            const FaceFacts& f = s.faces[k]->facts;
            if (f.file != found->file || f.index != found->index) continue;
            const FT_Face ft = s.faces[k]->ft;
            const bool synthBold = bold && !(ft->style_flags & FT_STYLE_FLAG_BOLD) && 700 > weightOf(ft) + 150;
            const bool synthItalic = italic && !(ft->style_flags & FT_STYLE_FLAG_ITALIC);
            if (f.syntheticBold == synthBold && f.syntheticItalic == synthItalic) ref = static_cast<FaceRef>(k);
        }
        if (ref < 0) ref = open(s, *found, bold, italic);
    }
    s.byName.emplace(key, ref);
    return ref;
}

std::optional<FaceFacts> facts(FaceRef face) {
    State& s = State::shared();
    std::lock_guard guard(s.lock);
    if (Opened* o = opened(s, face)) return o->facts;
    return std::nullopt;
}

bool hasGlyph(FaceRef face, char32_t character) {
    State& s = State::shared();
    std::lock_guard guard(s.lock);
    Opened* o = opened(s, face);
    return o && FT_Get_Char_Index(o->ft, character) != 0;
}

std::vector<Glyph> shape(std::u16string_view paragraph, const std::vector<Piece>& pieces, double letterSpacing) {
    std::vector<Glyph> out;
    State& s = State::shared();
    std::lock_guard guard(s.lock);
    hb_buffer_t* buffer = hb_buffer_create();
    // The burn-in's subtitle file asks for no kerning, and the renderer drops ligatures where
    // letters are spaced out.
    std::vector<hb_feature_t> features{{HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END}};
    if (letterSpacing != 0) {
        features.push_back({HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
        features.push_back({HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
    }
    double pen = 0;
    for (const Piece& piece : pieces) {
        Opened* o = opened(s, piece.face);
        if (!o || piece.length <= 0 || piece.start < 0 ||
            piece.start + piece.length > static_cast<std::int64_t>(paragraph.size()))
            continue;
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(paragraph.data()),
                            static_cast<int>(paragraph.size()), static_cast<unsigned>(piece.start),
                            static_cast<int>(piece.length));
        hb_buffer_guess_segment_properties(buffer);
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_shape(o->hb, buffer, features.data(), static_cast<unsigned>(features.size()));
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
        const double f = piece.emSize / o->hbUnitsPerEm;
        const double units = piece.emSize / o->facts.unitsPerEm;
        // From the renderer's size to this piece's: its font size over the renderer's.
        const double fromRenderer = piece.emSize * o->sizedUnits / (o->facts.unitsPerEm * kRendererSize);
        for (unsigned i = 0; i < count; ++i) {
            Glyph g;
            g.id = info[i].codepoint;
            g.face = piece.face;
            g.emSize = piece.emSize;
            g.cluster = info[i].cluster;
            g.x = pen + pos[i].x_offset * f;
            g.y = -pos[i].y_offset * f;
            // The shaper's own adjustments (marks, contextual positioning) stay as it made them;
            // the glyph's own advance is the renderer's whole-pixel one. Zeroed marks stay zero.
            double advance = pos[i].x_advance * f;
            if (pos[i].x_advance != 0)
                if (const auto whole = rendererAdvance(*o, g.id)) {
                    const hb_position_t nominal = hb_font_get_glyph_h_advance(o->hb, g.id);
                    advance = *whole * fromRenderer + (pos[i].x_advance - nominal) * f;
                }
            g.advance = advance + letterSpacing;
            g.inkLeft = g.inkRight = g.x;
            if (const auto box = inkOf(*o, g.id)) {
                g.hasInk = true;
                g.inkLeft = g.x + box->left * units;
                g.inkRight = g.x + box->right * units;
            }
            pen += g.advance;
            out.push_back(g);
        }
    }
    hb_buffer_destroy(buffer);
    return out;
}

QPainterPath outline(FaceRef face, std::uint32_t glyph) {
    State& s = State::shared();
    std::lock_guard guard(s.lock);
    Opened* o = opened(s, face);
    if (!o) return {};
    if (const auto it = o->outlines.find(glyph); it != o->outlines.end()) return it->second;
    QPainterPath path;
    if (FT_Outline* outline = styledOutline(*o, glyph)) {
        FT_Outline_Funcs funcs{};
        funcs.move_to = [](const FT_Vector* to, void* user) {
            auto* p = static_cast<QPainterPath*>(user);
            p->closeSubpath();
            p->moveTo(double(to->x), -double(to->y));
            return 0;
        };
        funcs.line_to = [](const FT_Vector* to, void* user) {
            static_cast<QPainterPath*>(user)->lineTo(double(to->x), -double(to->y));
            return 0;
        };
        funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
            static_cast<QPainterPath*>(user)->quadTo(double(c->x), -double(c->y), double(to->x), -double(to->y));
            return 0;
        };
        funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
            static_cast<QPainterPath*>(user)->cubicTo(double(c1->x), -double(c1->y), double(c2->x), -double(c2->y),
                                                      double(to->x), -double(to->y));
            return 0;
        };
        FT_Outline_Decompose(outline, &funcs, &path);
        path.closeSubpath();
        // FreeType's fill rule: non-zero for TrueType and CFF alike unless the outline says even-odd.
        path.setFillRule(outline->flags & FT_OUTLINE_EVEN_ODD_FILL ? Qt::OddEvenFill : Qt::WindingFill);
    }
    o->outlines.emplace(glyph, path);
    return path;
}

}  // namespace tavlen::SubtitleShaper
