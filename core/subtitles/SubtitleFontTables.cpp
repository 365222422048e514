/*
 * Reads table directories, character maps, family names and a few metrics straight from font file
 * bytes. faces() lists the tables of each face, table() picks one by tag, and the remaining public
 * functions take the bytes of that single table. Reads go through u16() and u32(), which give
 * nullopt past the end; a direct dereference relies on a size check made before it. cmapsAgree()
 * and covers() both build on unicodeMaps(), and familyNames() and familyName() on familyRecords().
 */
#include "core/subtitles/SubtitleFontTables.h"

#include <algorithm>

#include "platform/text/Spaces.h"
#include "platform/text/Utf8.h"

namespace tavlen::SubtitleFontTables {

namespace {

// Big-endian reads that say whether the bytes were there.
bool fits(Bytes b, std::uint64_t at, std::uint64_t count) { return at <= b.size() && count <= b.size() - at; }

// Each byte passes through std::uint8_t first, so that 0x80 and above are not sign-extended into
// the other bits.
std::optional<std::uint16_t> u16(Bytes b, std::uint64_t at) {
    if (!fits(b, at, 2)) return std::nullopt;
    return static_cast<std::uint16_t>((std::uint8_t(b[at]) << 8) | std::uint8_t(b[at + 1]));
}

std::optional<std::uint32_t> u32(Bytes b, std::uint64_t at) {
    if (!fits(b, at, 4)) return std::nullopt;
    return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}

constexpr std::uint32_t kTrueType = 0x00010000, kTrue = tag("true"), kOpenType = tag("OTTO"),
                        kCollection = tag("ttcf");

// Reads a 12-byte header and then 16 bytes per table, so 10 tables at offset 0 need 172 bytes. A
// directory that is cut short is rejected whole, while a single table lying outside the file is
// just left out.
std::optional<std::vector<TableRecord>> directory(Bytes file, std::uint64_t at) {
    const auto version = u32(file, at);
    if (!version || (*version != kTrueType && *version != kTrue && *version != kOpenType)) return std::nullopt;
    const auto count = u16(file, at + 4);
    if (!count || !fits(file, at + 12, std::uint64_t(*count) * 16)) return std::nullopt;
    std::vector<TableRecord> out;
    for (std::uint64_t k = 0; k < *count; ++k) {
        const std::uint64_t r = at + 12 + k * 16;
        // Skips the checksum at r + 4. Table offsets count from the start of the file, not from
        // this face's directory, which matters inside a collection.
        TableRecord record{*u32(file, r), *u32(file, r + 8), *u32(file, r + 12)};
        if (fits(file, record.offset, record.length)) out.push_back(record);
    }
    return out;
}

// Format 4: segments of start/end codes with a delta or an offset into the glyph array.
bool readFormat4(Bytes t, std::uint64_t at, std::u32string_view probes, std::map<char32_t, std::uint32_t>& map) {
    if (!fits(t, at, 14)) return false;
    const std::uint16_t segX2 = *u16(t, at + 6);
    if (segX2 < 2) return false;
    // The extra 2 steps over a padding word after the end codes. With segX2 = 8 there are 4
    // segments, and the arrays start at at + 14, at + 24, at + 32 and at + 40.
    const std::uint64_t ends = at + 14, starts = ends + segX2 + 2, deltas = starts + segX2, offsets = deltas + segX2;
    if (!fits(t, ends, segX2) || !fits(t, starts, segX2) || !fits(t, deltas, segX2) || !fits(t, offsets, segX2))
        return false;
    const std::uint64_t segments = segX2 / 2;
    for (char32_t c : probes) {
        // This format holds 16-bit codes only, so a higher character gets no entry.
        if (c > 0xFFFF) continue;
        for (std::uint64_t s = 0; s < segments; ++s) {
            const std::uint16_t end = *u16(t, ends + 2 * s), start = *u16(t, starts + 2 * s);
            if (c < start || c > end) continue;
            const std::uint16_t delta = *u16(t, deltas + 2 * s), rangeOffset = *u16(t, offsets + 2 * s);
            if (rangeOffset == 0) {
                // The sum wraps at 16 bits, which is how a delta lowers a value: 0x41 + 0xFFC3 =
                // 0x10004, giving glyph 4.
                map[c] = (c + delta) & 0xFFFF;
            } else {
                // The range offset counts from the position of its own entry in the offsets array,
                // hence offsets + 2 * s in the sum.
                const auto g = u16(t, offsets + 2 * s + rangeOffset + 2 * std::uint64_t(c - start));
                if (!g) return false;
                // Glyph 0 means the character is missing, so it must stay 0 and not have the delta
                // added.
                map[c] = *g == 0 ? 0 : (*g + delta) & 0xFFFF;
            }
            break;
        }
    }
    return true;
}

// The caller must have checked that all groups lie inside t, because the reads here are
// dereferenced unchecked. Looping over the probes and not over each range keeps a group with a
// huge span cheap. With first = 0x41 and glyph = 36, the character 0x43 maps to 38.
void readFormat12(Bytes t, std::uint64_t at, std::uint32_t groups, std::u32string_view probes,
                  std::map<char32_t, std::uint32_t>& map) {
    for (std::uint64_t g = 0; g < groups; ++g) {
        const std::uint64_t r = at + 16 + g * 12;
        const std::uint32_t first = *u32(t, r), last = *u32(t, r + 4), glyph = *u32(t, r + 8);
        for (char32_t c : probes)
            if (c >= first && c <= last) map[c] = static_cast<std::uint32_t>(c - first + glyph);
    }
}

// A literal, never destroyed: a font scan still running while the process ends reads it.
constexpr std::u32string_view kAsciiLetters = U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Mac Roman's upper half.
constexpr char16_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Fails on an odd byte count or an unpaired surrogate and returns no partial text. The pair D83D
// DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
std::optional<std::u32string> utf16BigEndian(Bytes b) {
    if (b.size() % 2 != 0) return std::nullopt;
    std::u32string out;
    for (std::size_t i = 0; i < b.size(); i += 2) {
        const char32_t u = *u16(b, i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            const auto low = u16(b, i + 2);
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
            out += 0x10000 + ((u - 0xD800) << 10) + (*low - 0xDC00);
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        } else {
            out += u;
        }
    }
    return out;
}

// Every byte has a mapping, so unlike utf16BigEndian() this cannot fail.
std::u32string macRoman(Bytes b) {
    std::u32string out;
    for (char c : b) {
        const auto byte = static_cast<std::uint8_t>(c);
        out += byte < 0x80 ? char32_t(byte) : char32_t(kMacRoman[byte - 0x80]);
    }
    return out;
}

// Text made only of white space comes back empty, and familyRecords() then drops it.
std::string trimmedUtf8(const std::u32string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && platform::text::isWhiteSpace(s[a])) ++a;
    while (b > a && platform::text::isWhiteSpace(s[b - 1])) --b;
    std::string out;
    for (std::size_t i = a; i < b; ++i) platform::text::utf8::append(out, s[i]);
    return out;
}

// Keeps the ids beside the decoded text because familyName() ranks records by them.
struct NameRecord {
    std::uint16_t platform, encoding, language, nameID;
    std::string text;
};

// The family-name records that decode, in table order.
std::vector<NameRecord> familyRecords(Bytes t) {
    std::vector<NameRecord> out;
    if (t.size() < 6) return out;
    const std::uint16_t count = *u16(t, 2), strings = *u16(t, 4);
    for (std::uint64_t k = 0; k < count && fits(t, 6 + k * 12, 12); ++k) {
        const std::uint64_t r = 6 + k * 12;
        NameRecord n{*u16(t, r), *u16(t, r + 2), *u16(t, r + 4), *u16(t, r + 6), {}};
        const std::uint16_t length = *u16(t, r + 8), offset = *u16(t, r + 10);
        // Name id 1 is the family name and 16 the typographic family name; other names are passed
        // over.
        if ((n.nameID != 1 && n.nameID != 16) || length == 0) continue;
        const std::uint64_t at = std::uint64_t(strings) + offset;
        if (!fits(t, at, length)) continue;
        const Bytes raw = t.substr(at, length);
        std::optional<std::u32string> decoded;
        if (n.platform == 0 || n.platform == 3) decoded = utf16BigEndian(raw);
        else if (n.platform == 1 && n.encoding == 0) decoded = macRoman(raw);
        // A record in another encoding or with malformed text is skipped without giving up on the
        // rest.
        if (!decoded) continue;
        n.text = trimmedUtf8(*decoded);
        if (!n.text.empty()) out.push_back(std::move(n));
    }
    return out;
}

}  // namespace

// A plain font has one face at offset 0, while a collection lists the offset of each face. Faces
// with an unreadable directory are skipped, so a position in the result can differ from the face's
// number in the file: if face 1 is bad, face 2 ends up at position 1.
std::vector<std::vector<TableRecord>> faces(Bytes file) {
    std::vector<std::vector<TableRecord>> out;
    const auto version = u32(file, 0);
    if (!version) return out;
    if (*version != kCollection) {
        if (auto face = directory(file, 0)) out.push_back(std::move(*face));
        return out;
    }
    const auto count = u32(file, 8);
    if (!count) return out;
    for (std::uint64_t k = 0; k < *count; ++k) {
        const auto offset = u32(file, 12 + 4 * k);
        if (!offset) break;  // the offset list ends early: the faces it holds are all there is
        if (auto face = directory(file, *offset)) out.push_back(std::move(*face));
    }
    return out;
}

// Returns the first record with this tag whose range fits the given file.
std::optional<Bytes> table(Bytes file, const std::vector<TableRecord>& face, std::uint32_t tableTag) {
    for (const TableRecord& r : face)
        if (r.tag == tableTag && fits(file, r.offset, r.length)) return file.substr(r.offset, r.length);
    return std::nullopt;
}

// Returns nullopt for a malformed table but an empty list when it merely has no map of a supported
// kind. Each map holds only the probes that its subtable lists; one may be present with glyph 0.
std::optional<std::vector<std::map<char32_t, std::uint32_t>>> unicodeMaps(Bytes t, std::u32string_view probes) {
    if (t.size() < 4) return std::nullopt;
    const std::uint16_t count = *u16(t, 2);
    std::vector<std::map<char32_t, std::uint32_t>> maps;
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint64_t r = 4 + k * 8;
        if (!fits(t, r, 8)) return std::nullopt;
        const std::uint16_t platform = *u16(t, r), encoding = *u16(t, r + 2);
        const std::uint64_t at = *u32(t, r + 4);
        // Runs before the platform test, so a bad offset in any record rejects the whole table.
        // The 4 bytes cover the format and the length read below.
        if (at + 4 > t.size()) return std::nullopt;
        // Accepts platform 0 (Unicode) and, on platform 3 (Windows), encodings 1 and 10, the
        // Unicode ones.
        if (!(platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10)))) continue;
        const std::uint16_t format = *u16(t, at);
        std::map<char32_t, std::uint32_t> map;
        if (format == 4) {
            const std::uint16_t length = *u16(t, at + 2);
            if (length < 16 || at + length > t.size()) return std::nullopt;
            if (!readFormat4(t, at, probes, map)) return std::nullopt;
        } else if (format == 12) {
            if (!fits(t, at, 16)) return std::nullopt;
            const std::uint32_t length = *u32(t, at + 4), groups = *u32(t, at + 12);
            // Two groups must declare exactly 16 + 24 = 40 bytes. This check is what
            // readFormat12() relies on for its unchecked reads.
            if (std::uint64_t(length) != 16 + 12 * std::uint64_t(groups) || at + length > t.size())
                return std::nullopt;
            readFormat12(t, at, groups, probes, map);
        } else {
            continue;
        }
        maps.push_back(std::move(map));
    }
    return maps;
}

// Compares each later map with the first, looking only at letters present in both. A single map
// agrees with itself, while a malformed table or one without usable maps gives false.
bool cmapsAgree(Bytes cmap) {
    const auto maps = unicodeMaps(cmap, kAsciiLetters);
    if (!maps || maps->empty()) return false;
    const auto& first = maps->front();
    for (std::size_t k = 1; k < maps->size(); ++k)
        for (const auto& [c, glyph] : (*maps)[k])
            if (const auto it = first.find(c); it != first.end() && it->second != glyph) return false;
    return true;
}

// Different characters may be found in different maps, and glyph 0 counts as not found. An empty
// character list is covered by any table that parses.
bool covers(Bytes cmap, std::u32string_view characters) {
    const auto maps = unicodeMaps(cmap, characters);
    if (!maps) return false;
    return std::all_of(characters.begin(), characters.end(), [&](char32_t c) {
        return std::any_of(maps->begin(), maps->end(), [&](const auto& m) {
            const auto it = m.find(c);
            return it != m.end() && it->second != 0;
        });
    });
}

std::vector<std::string> familyNames(Bytes nameTable) {
    std::vector<std::string> out;
    for (NameRecord& n : familyRecords(nameTable))
        if (std::find(out.begin(), out.end(), n.text) == out.end()) out.push_back(std::move(n.text));
    return out;
}

// The lowest rank wins, and language outweighs name id: Windows English with id 1 scores 1 and
// beats Mac English with id 16, which scores 2. On a tie the strict comparison keeps the earlier
// record.
std::optional<std::string> familyName(Bytes nameTable) {
    const auto records = familyRecords(nameTable);
    auto rank = [](const NameRecord& n) {
        const bool english = n.platform == 3 && n.language == 0x409;
        const bool macEnglish = n.platform == 1 && n.language == 0;
        return (n.nameID == 16 ? 0 : 1) + (english ? 0 : macEnglish ? 2 : 4);
    };
    const NameRecord* best = nullptr;
    for (const NameRecord& n : records)
        if (!best || rank(n) < rank(*best)) best = &n;
    if (!best) return std::nullopt;
    return best->text;
}

// Both values are 16-bit words at bytes 74 and 76, so a table shorter than 78 bytes has no answer.
std::optional<WinMetrics> winMetrics(Bytes os2) {
    if (os2.size() < 78) return std::nullopt;
    return WinMetrics{*u16(os2, 74), *u16(os2, 76)};
}

// A zero in the table is returned as zero, so a caller that divides by the result has to test for
// it.
std::optional<std::uint16_t> unitsPerEm(Bytes head) { return u16(head, 18); }

}  // namespace tavlen::SubtitleFontTables
