#include "core/media/ExportFileName.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include <unistd.h>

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

// The stem and extension are used as given, control characters too: a name holding a bell, an
// escape, a line break or a reordering mark is a name the file system takes, and the search
// numbers it like any other.
TEST(ExportFileName, UnoccupiedTakesEveryStemAsGiven) {
    const struct {
        std::string_view stem;
        std::string_view extension;
        const char* first;
        const char* second;  // when the first is taken
    } cases[] = {
        {"bell\a", "mp4", "/out/bell\a.mp4", "/out/bell\a 2.mp4"},
        {"\x1B[31mred", "mp4", "/out/\x1B[31mred.mp4", "/out/\x1B[31mred 2.mp4"},
        {"two\nlines\ttab", "m4a", "/out/two\nlines\ttab.m4a", "/out/two\nlines\ttab 2.m4a"},
        {"next\xC2\x85line", "mp4", "/out/next\xC2\x85line.mp4", "/out/next\xC2\x85line 2.mp4"},
        {"bidi\xE2\x80\xAE" "4pm.exe", "mp4", "/out/bidi\xE2\x80\xAE" "4pm.exe.mp4", "/out/bidi\xE2\x80\xAE" "4pm.exe 2.mp4"},
        {"clip", "m\x7F" "4a", "/out/clip.m\x7F" "4a", "/out/clip 2.m\x7F" "4a"},
    };
    for (const auto& c : cases) {
        const auto none = [](const std::filesystem::path&) { return false; };
        EXPECT_EQ(ExportFileName::unoccupied("/out", c.stem, c.extension, none).string(), c.first) << c.first;
        const std::string first = c.first;
        const auto firstTaken = [&](const std::filesystem::path& p) { return p.string() == first; };
        EXPECT_EQ(ExportFileName::unoccupied("/out", c.stem, c.extension, firstTaken).string(), c.second) << c.first;
    }
}

// On a real folder: a name holding controls is one the file system writes and reads back, and
// the next search skips it.
TEST(ExportFileName, UnoccupiedNamesWithControlsAreWrittenAndSkipped) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvik-names-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto onDisk = [](const std::filesystem::path& p) {
        std::error_code error;
        return std::filesystem::exists(std::filesystem::symlink_status(p, error));
    };
    const std::string stem = "ring\abell\x1B[0m \xE2\x80\xAE" "fdp";
    const std::filesystem::path first = ExportFileName::unoccupied(folder, stem, "m4a", onDisk);
    EXPECT_EQ(first, folder / (stem + ".m4a"));
    std::ofstream(first) << "voice";
    ASSERT_TRUE(std::filesystem::is_regular_file(first));
    EXPECT_EQ(ExportFileName::unoccupied(folder, stem, "m4a", onDisk), folder / (stem + " 2.m4a"));
    std::filesystem::remove_all(folder);
}
