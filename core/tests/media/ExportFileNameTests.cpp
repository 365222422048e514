#include "core/media/ExportFileName.h"

#include <gtest/gtest.h>

#include <set>

using namespace tavlen;

TEST(ExportFileName, Stem) {
    struct Case {
        const char* source;
        const char* drop;
        const char* expected;
    };
    const Case cases[] = {
        {"  clip.MOV ", "mov", "clip"},
        {"a/b:c.mp4", "mp4", "a-b-c"},
        {"..hidden", "", "hidden"},
        {"...", "", "fallback"},
        {"movie.mp4", "", "movie.mp4"},
        {"movie.mp4", "mkv", "movie.mp4"},
        {".mp4", "mp4", "fallback"},
        {"Été, «Ciné» #1.MP4", "mp4", "Été, «Ciné» #1"},
        {"\n\t", "", "fallback"},
        // Unicode white space and line breaks at either end, also after the dots are gone.
        {"\xE3\x80\x80" "clip.mov\xE2\x80\x83", "mov", "clip"},   // ideographic, em space
        {"\xC2\xA0" "clip.MOV\xE2\x80\xA8", "mov", "clip"},         // no-break, line separator
        {"\xE1\x9A\x80 name \xE2\x81\x9F\xC2\x85", "", "name"},    // ogham, math space, NEL
        {"..\xE2\x80\xAF" "x", "", "x"},                               // narrow no-break space
        {"\xE2\x80\x8B" "clip", "", "\xE2\x80\x8B" "clip"},           // zero-width space stays
        // The extension is compared without case beyond ASCII.
        {"Film.\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", "Film"},        // Film.ÉTÉ, été
        {"notes.\xCE\xA7\xCE\x91\xCE\x9F\xCE\xA3", "\xCF\x87\xCE\xB1\xCE\xBF\xCF\x82", "notes"},  // ΧΑΟΣ, χαος
        {"Stra\xC3\x9F" "e.MKV", "mkv", "Stra\xC3\x9F" "e"},          // kept characters keep their case
        {"clip.mp4", "MP4", "clip"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExportFileName::stem(c.source, c.drop, "fallback"), c.expected) << c.source;
    }
    EXPECT_EQ(ExportFileName::stem("", "", " keep "), " keep ");
}

TEST(ExportFileName, Unoccupied) {
    std::set<std::string> taken = {"/out/clip.mp4", "/out/clip 2.mp4"};
    auto exists = [&](const std::filesystem::path& p) { return taken.count(p.string()) > 0; };
    EXPECT_EQ(ExportFileName::unoccupied("/out", "clip", "mp4", exists), "/out/clip 3.mp4");
    EXPECT_EQ(ExportFileName::unoccupied("/empty", "clip", "mp4", exists), "/empty/clip.mp4");
    int asked = 0;
    auto upToNine = [&](const std::filesystem::path& p) {
        ++asked;
        return p.filename() != "clip 10.mp4";
    };
    EXPECT_EQ(ExportFileName::unoccupied("/out", "clip", "mp4", upToNine), "/out/clip 10.mp4");
    EXPECT_EQ(asked, 10);
}

// The search ends at " 999", as recordings do, and says so: a test that takes every name (a
// path cut short at a NUL names the folder itself) can never hold the caller for good.
// The numbers go on as far as the names are taken, without leading zeros.
TEST(ExportFileName, UnoccupiedCountsOnPastEveryTakenNumber) {
    const struct {
        int takenUpTo;  // "clip.mp4" and "clip 2.mp4" ... "clip N.mp4" are taken
        const char* free;
    } cases[] = {{9, "/out/clip 10.mp4"}, {998, "/out/clip 999.mp4"}, {999, "/out/clip 1000.mp4"},
                 {12000, "/out/clip 12001.mp4"}};
    for (const auto& c : cases) {
        int asked = 0;
        auto taken = [&](const std::filesystem::path&) { return ++asked <= c.takenUpTo; };
        EXPECT_EQ(ExportFileName::unoccupied("/out", "clip", "mp4", taken), c.free) << c.takenUpTo;
    }
}

// No file gets a control character in its name; the refusal shows it escaped, not cut at it.
TEST(ExportFileName, UnoccupiedRefusesControlCharacters) {
    auto none = [](const std::filesystem::path&) { return false; };
    const struct {
        std::string_view stem;
        std::string_view extension;
        const char* shown;
    } cases[] = {
        {std::string_view("a\0b and more", 12), "m4a", "\u201Ca\\u0000b and more\u201D"},
        {"bell\a", "mp4", "\u201Cbell\\u0007\u201D"},
        {"\x1B[31mred", "mp4", "\u201C\\u001B[31mred\u201D"},
        {"next\xC2\x85line", "mp4", "\u201Cnext\\u0085line\u201D"},
        {"clip", std::string_view("mp\0", 3), "\u201Cmp\\u0000\u201D"},
        {"bidi\xE2\x80\xAE" "4pm.exe", "mp4", "\u201Cbidi\\u202E4pm.exe\u201D"},
        {"\xE2\x81\xA7name", "orvik", "\u201C\\u2067name\u201D"},
    };
    for (const auto& c : cases) {
        try {
            ExportFileName::unoccupied("/out", c.stem, c.extension, none);
            ADD_FAILURE() << "a name was given for " << c.shown;
        } catch (const ExportFileName::NameError& error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string("The name ") + c.shown +
                          " holds a control character (a line break, a tab, a mark that reorders the text or the like), which Orvik does not put in "
                          "file or folder names. Use a name without one.");
        }
    }
}
