// The font table readers of the subtitle font catalogue on tables built byte by byte: the
// character map's subtables and their agreement, Chinese coverage, family names in every
// language and encoding, the Windows metrics, and the table directory of fonts and collections,
// whole and cut short.
#include "core/subtitles/SubtitleFontTables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavlen {
namespace {

namespace tables = SubtitleFontTables;

// Big-endian byte builder.
struct Bytes {
    std::string b;
    Bytes& u16(std::uint32_t v) {
        b += char((v >> 8) & 0xFF);
        b += char(v & 0xFF);
        return *this;
    }
    Bytes& u32(std::uint32_t v) {
        u16(v >> 16);
        return u16(v & 0xFFFF);
    }
    Bytes& raw(const std::string& s) {
        b += s;
        return *this;
    }
};

struct Segment {
    std::uint16_t start, end;
    std::int16_t delta;
};

// A format 4 subtable of delta segments (the final 0xFFFF segment added).
std::string format4(std::vector<Segment> segments) {
    segments.push_back({0xFFFF, 0xFFFF, 1});
    const auto n = static_cast<std::uint16_t>(segments.size());
    Bytes s;
    s.u16(4).u16(16 + 8 * n).u16(0).u16(2 * n).u16(0).u16(0).u16(0);
    for (const Segment& g : segments) s.u16(g.end);
    s.u16(0);
    for (const Segment& g : segments) s.u16(g.start);
    for (const Segment& g : segments) s.u16(static_cast<std::uint16_t>(g.delta));
    for (std::size_t k = 0; k < segments.size(); ++k) s.u16(0);
    return s.b;
}

struct Group {
    std::uint32_t start, end, glyph;
};

std::string format12(const std::vector<Group>& groups) {
    Bytes s;
    s.u16(12).u16(0).u32(16 + 12 * static_cast<std::uint32_t>(groups.size())).u32(0).u32(static_cast<std::uint32_t>(groups.size()));
    for (const Group& g : groups) s.u32(g.start).u32(g.end).u32(g.glyph);
    return s.b;
}

std::string format6() {
    Bytes s;
    s.u16(6).u16(10 + 2 * 26).u16(0).u16('A').u16(26);
    for (int k = 0; k < 26; ++k) s.u16(k + 1);
    return s.b;
}

struct Sub {
    std::uint16_t platform, encoding;
    std::string bytes;
};

std::string cmap(const std::vector<Sub>& subs) {
    Bytes t;
    t.u16(0).u16(static_cast<std::uint16_t>(subs.size()));
    std::uint32_t offset = 4 + 8 * static_cast<std::uint32_t>(subs.size());
    for (const Sub& s : subs) {
        t.u16(s.platform).u16(s.encoding).u32(offset);
        offset += static_cast<std::uint32_t>(s.bytes.size());
    }
    for (const Sub& s : subs) t.raw(s.bytes);
    return t.b;
}

TEST(SubtitleFontTables, CmapAgreement) {
    const std::string letters = format4({{'A', 'Z', 3 - 'A'}, {'a', 'z', 29 - 'a'}});
    const std::string sameButNoZ = format12({{'A', 'Z', 3}, {'a', 'y', 29}});
    const std::string otherA = format12({{'A', 'A', 99}, {'B', 'Z', 4}});
    struct Case {
        const char* what;
        std::string table;
        bool agree;
    };
    const std::vector<Case> cases = {
        {"one format 4 map", cmap({{3, 1, letters}}), true},
        {"format 4 and 12 agree; one lacks z", cmap({{3, 1, letters}, {3, 10, sameButNoZ}}), true},
        {"two maps disagree on A", cmap({{0, 3, letters}, {3, 10, otherA}}), false},
        {"only format 6", cmap({{3, 1, format6()}}), false},
        {"only a symbol subtable", cmap({{3, 0, letters}}), false},
        {"a Mac subtable is passed over", cmap({{1, 0, letters}, {3, 1, letters}}), true},
        {"shorter than 4 bytes", std::string("\0\0\0", 3), false},
        {"no records", cmap({}), false},
    };
    for (const Case& c : cases) EXPECT_EQ(tables::cmapsAgree(c.table), c.agree) << c.what;
}

TEST(SubtitleFontTables, MalformedCmapsFailWithoutReadingPastThem) {
    const std::string good = cmap({{3, 1, format4({{'A', 'z', 5}})}});
    ASSERT_TRUE(tables::cmapsAgree(good));
    // Every prefix of a good table is refused (or, cut inside nothing that matters, read whole).
    for (std::size_t n = 0; n < good.size(); ++n) EXPECT_FALSE(tables::cmapsAgree(good.substr(0, n))) << n;
    // A record pointing past the table fails even for a platform that is not used.
    std::string far = cmap({{1, 0, "xx"}, {3, 1, format4({{'A', 'z', 5}})}});
    far[8] = char(0x7F);
    EXPECT_FALSE(tables::cmapsAgree(far));
    // A format 12 whose length does not match its groups fails.
    std::string badLength = format12({{'A', 'z', 5}});
    badLength[7] = char(badLength[7] + 1);
    EXPECT_FALSE(tables::cmapsAgree(cmap({{3, 10, badLength}})));
    // A glyph array offset that leads outside the table.
    std::string offsetOut = format4({{'A', 'z', 0}});
    const std::size_t rangeOffsets = offsetOut.size() - 4;
    offsetOut[rangeOffsets] = char(0x40);
    EXPECT_FALSE(tables::cmapsAgree(cmap({{3, 1, offsetOut}})));
}

TEST(SubtitleFontTables, ChineseCoverage) {
    const std::u32string sample = U"中文字幕测试的一二三";
    const std::string cjk = cmap({{3, 10, format12({{0x4E00, 0x9FFF, 100}})}});
    EXPECT_TRUE(tables::covers(cjk, sample));
    const std::string part = cmap({{3, 10, format12({{0x4E00, 0x6000, 100}})}});
    EXPECT_FALSE(tables::covers(part, sample));  // 测 and 试 lie above U+6000
    // A glyph 0 is no glyph.
    EXPECT_FALSE(tables::covers(cmap({{3, 1, format4({{0x4E00, 0x9FFF, std::int16_t(-0x4E00)}})}}), U"一"));
}

std::string nameTable(const std::vector<std::tuple<int, int, int, int, std::string>>& records) {
    Bytes t;
    t.u16(0).u16(static_cast<std::uint16_t>(records.size())).u16(static_cast<std::uint16_t>(6 + 12 * records.size()));
    std::string strings;
    for (const auto& [platform, encoding, language, nameID, text] : records) {
        t.u16(platform).u16(encoding).u16(language).u16(nameID).u16(static_cast<std::uint16_t>(text.size()));
        t.u16(static_cast<std::uint16_t>(strings.size()));
        strings += text;
    }
    return t.b + strings;
}

std::string utf16be(const std::u16string& s) {
    Bytes b;
    for (char16_t c : s) b.u16(c);
    return b.b;
}

TEST(SubtitleFontTables, FamilyNames) {
    const std::string table = nameTable({
        {1, 0, 0, 1, "Caf\x8E Sans"},                  // Mac Roman é
        {3, 1, 0x409, 1, utf16be(u"Café Sans")},        // the same name again
        {3, 1, 0x804, 1, utf16be(u"  咖啡黑体\n")},     // trimmed
        {3, 1, 0x409, 2, utf16be(u"Regular")},          // not a family name
        {3, 1, 0x409, 16, utf16be(u"Café")},            // typographic family
        {3, 1, 0x409, 1, utf16be(std::u16string(1, char16_t(0xD800)))},  // a lone surrogate: passed over
        {1, 1, 0, 1, "Mac Japanese"},                   // not Mac Roman: passed over
        {3, 1, 0x409, 1, ""},                           // empty
    });
    EXPECT_EQ(tables::familyNames(table), (std::vector<std::string>{"Café Sans", "咖啡黑体", "Café"}));
    // The face's own family: the typographic family in US English.
    EXPECT_EQ(tables::familyName(table), std::optional<std::string>("Café"));
    EXPECT_EQ(tables::familyName(nameTable({{3, 1, 0x804, 1, utf16be(u"黑体")}, {3, 1, 0x409, 1, utf16be(u"Hei")}})),
              std::optional<std::string>("Hei"));
    EXPECT_TRUE(tables::familyNames(table.substr(0, 5)).empty());
    EXPECT_FALSE(tables::familyName(nameTable({})));
    // Cut anywhere, the readers keep to what lies inside.
    for (std::size_t n = 0; n < table.size(); ++n) EXPECT_LE(tables::familyNames(table.substr(0, n)).size(), 3u);
}

TEST(SubtitleFontTables, WinMetricsAndUnitsPerEm) {
    std::string os2(78, '\0');
    os2[74] = char(0x07), os2[75] = char(0x6D);  // 1901
    os2[76] = char(0x01), os2[77] = char(0xE3);  // 483
    EXPECT_EQ(tables::winMetrics(os2), (tables::WinMetrics{1901, 483}));
    EXPECT_FALSE(tables::winMetrics(os2.substr(0, 77)));
    std::string head(54, '\0');
    head[18] = char(0x08);
    EXPECT_EQ(tables::unitsPerEm(head), std::optional<std::uint16_t>(2048));
    EXPECT_FALSE(tables::unitsPerEm(head.substr(0, 19)));
}

// A font of the given tables, and a collection of fonts.
std::string font(const std::vector<std::pair<const char*, std::string>>& named, std::uint32_t base = 0) {
    Bytes dir;
    dir.u32(0x00010000).u16(static_cast<std::uint16_t>(named.size())).u16(0).u16(0).u16(0);
    std::uint32_t offset = base + 12 + 16 * static_cast<std::uint32_t>(named.size());
    std::string body;
    for (const auto& [name, bytes] : named) {
        const std::uint32_t tag = (std::uint32_t(std::uint8_t(name[0])) << 24) | (std::uint32_t(std::uint8_t(name[1])) << 16) |
                                  (std::uint32_t(std::uint8_t(name[2])) << 8) | std::uint32_t(std::uint8_t(name[3]));
        dir.u32(tag).u32(0).u32(offset).u32(static_cast<std::uint32_t>(bytes.size()));
        offset += static_cast<std::uint32_t>(bytes.size());
        body += bytes;
    }
    return dir.b + body;
}

TEST(SubtitleFontTables, FacesOfFontsAndCollections) {
    const std::string c = cmap({{3, 1, format4({{'A', 'z', 5}})}});
    const std::string n = nameTable({{3, 1, 0x409, 1, utf16be(u"One")}});
    const std::string single = font({{"cmap", c}, {"name", n}});
    const auto faces = tables::faces(single);
    ASSERT_EQ(faces.size(), 1u);
    ASSERT_EQ(faces[0].size(), 2u);
    EXPECT_EQ(tables::table(single, faces[0], tables::tag("cmap")), std::optional<std::string_view>(c));
    EXPECT_FALSE(tables::table(single, faces[0], tables::tag("OS/2")));

    // A collection of two faces; the second has no name table.
    Bytes ttc;
    ttc.raw("ttcf").u32(0x00010000).u32(2);
    const std::uint32_t first = 20;
    const std::string a = font({{"cmap", c}, {"name", n}}, first);
    const std::uint32_t second = first + static_cast<std::uint32_t>(a.size());
    const std::string b = font({{"cmap", c}}, second);
    ttc.u32(first).u32(second).raw(a).raw(b);
    const auto both = tables::faces(ttc.b);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_TRUE(tables::table(ttc.b, both[1], tables::tag("cmap")));
    EXPECT_FALSE(tables::table(ttc.b, both[1], tables::tag("name")));

    // Cut short: no table that would pass the end, never more faces than there are.
    for (std::size_t k = 0; k < ttc.b.size(); ++k) {
        const std::string cut = ttc.b.substr(0, k);
        for (const auto& face : tables::faces(cut))
            for (const auto& r : face) EXPECT_LE(std::uint64_t(r.offset) + r.length, cut.size());
    }
    EXPECT_TRUE(tables::faces("not a font at all").empty());
}

}  // namespace
}  // namespace tavlen
