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
