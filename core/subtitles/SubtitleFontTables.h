#pragma once
// Readers of the few OpenType tables the subtitle font catalogue and the per-script font scale
// need, straight from a font file's bytes: the table directory of a font or a collection, the
// character map (formats 4 and 12), the family names of the name table, and the Windows
// metrics of the OS/2 table. Every offset is checked against the bytes before it is read, so
// any file, truncated or hostile, gives an answer (mostly "nothing") and never reads past it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen::SubtitleFontTables {

// Font bytes (a whole file or one table): a view, the caller keeps the bytes alive.
using Bytes = std::string_view;

constexpr std::uint32_t tag(const char (&t)[5]) {
    return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
           (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}

struct TableRecord {
    std::uint32_t tag = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    friend bool operator==(const TableRecord&, const TableRecord&) = default;
};

// The table directory of each face of a font file: one face for a plain font ("true", 0x00010000
// or "OTTO"), one per entry of a collection ("ttcf"). Tables that do not lie within the file
// are left out; a face whose directory does not fit is left out. Not a font: no faces.
std::vector<std::vector<TableRecord>> faces(Bytes file);

// The bytes of the table `tableTag` of one face; nothing when the face has none.
std::optional<Bytes> table(Bytes file, const std::vector<TableRecord>& face, std::uint32_t tableTag);

// The glyphs a character map gives the probe characters, one map per Unicode subtable used
// (platform 0, or platform 3 with encoding 1 or 10; formats 4 and 12). Nothing when the table
// is malformed in a way the catalogue refuses (a record or a used subtable outside the table).
std::optional<std::vector<std::map<char32_t, std::uint32_t>>> unicodeMaps(Bytes cmap, std::u32string_view probes);

// The whole-file test of the catalogue: at least one Unicode subtable, and all of them agree
// on the glyph of every ASCII letter that two of them map.
bool cmapsAgree(Bytes cmap);

// True when every one of `characters` maps to a glyph other than 0 in some Unicode subtable.
bool covers(Bytes cmap, std::u32string_view characters);

// The family (1) and typographic family (16) names of a name table, all languages, trimmed,
// unique, in table order.
std::vector<std::string> familyNames(Bytes nameTable);

// The face's own family name: the typographic family, else the family, in US English on
// Windows, else the first such name of the table; nothing when it has none.
std::optional<std::string> familyName(Bytes nameTable);

struct WinMetrics {
    std::uint16_t winAscent = 0;
    std::uint16_t winDescent = 0;
    friend bool operator==(const WinMetrics&, const WinMetrics&) = default;
};
// usWinAscent and usWinDescent; nothing for a table shorter than 78 bytes.
std::optional<WinMetrics> winMetrics(Bytes os2);

// unitsPerEm of a head table; nothing when it is too short.
std::optional<std::uint16_t> unitsPerEm(Bytes head);

}  // namespace tavlen::SubtitleFontTables
