// Which subtitle file goes with which video when files arrive together.
#include "Tavlen/tools/burnin/BurnInPairing.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using tavlen::BurnInWorkspace::pairSubtitles;
using tavlen::BurnInWorkspace::stem;

namespace {

// Checks how subtitle files are matched to videos by name, on paths that need not exist on disk.
// paths puts bare names under one folder, pairSubtitles turns a list of videos and a list of
// subtitles into a map from video to subtitle, and the table compares that map with the expected
// one.
std::vector<fs::path> paths(std::initializer_list<const char*> names) {
    std::vector<fs::path> out;
    for (const char* n : names) out.push_back(fs::path("/media") / n);
    return out;
}

}  // namespace

TEST(BurnInPairing, StemsAreLowerCasedWithoutTheLastExtension) {
    // The last extension alone is removed, so the language mark stays in the stem; the prefix rule
    // relies on this, as "talk.en" begins with "talk".
    EXPECT_EQ(stem("/x/Talk.EN.srt"), "talk.en");
    EXPECT_EQ(stem("/x/Talk.mp4"), "talk");
    // Lower-casing has to reach beyond ASCII, or accented names would match in one case and not in
    // the other.
    EXPECT_EQ(stem("/x/ÉTÉ.srt"), "été");
}

TEST(BurnInPairing, PairsByNameExactFirstThenPrefix) {
    struct Case {
        const char* what;
        std::vector<fs::path> videos, subtitles;
        // A video without a subtitle is left out of the map and has no empty entry.
        std::map<fs::path, fs::path> expected;
    };
    const auto v = [](const char* n) { return fs::path("/media") / n; };
    // A lone video and a lone file are paired whatever their names, but with two videos the names
    // must agree. The stem "movie2" begins with "movie", so movie2.srt would also fit movie.mp4 as
    // a prefix.
    const Case cases[] = {
        {"same stem", paths({"clip.mp4"}), paths({"clip.srt"}), {{v("clip.mp4"), v("clip.srt")}}},
        {"prefix, any case", paths({"clip.mp4", "other.mp4"}), paths({"Clip.EN.srt"}), {{v("clip.mp4"), v("Clip.EN.srt")}}},
        {"two videos, no name matches", paths({"a.mp4", "b.mp4"}), paths({"notes.srt"}), {}},
        {"one of each, unrelated names", paths({"a.mp4"}), paths({"notes.srt"}), {{v("a.mp4"), v("notes.srt")}}},
        // An earlier video's prefix match never takes a later video's exact file.
        {"exact before prefix", paths({"movie.mp4", "movie2.mp4"}), paths({"movie2.srt"}),
         {{v("movie2.mp4"), v("movie2.srt")}}},
        {"exact before prefix, both have one", paths({"movie.mp4", "movie2.mp4"}), paths({"movie2.srt", "movie.srt"}),
         {{v("movie.mp4"), v("movie.srt")}, {v("movie2.mp4"), v("movie2.srt")}}},
        {"a file goes to one video", paths({"ep.mp4", "ep.mov"}), paths({"ep.srt"}), {{v("ep.mp4"), v("ep.srt")}}},
        {"first free file wins", paths({"ep.mp4"}), paths({"ep.fr.srt", "ep.en.srt"}), {{v("ep.mp4"), v("ep.fr.srt")}}},
        {"no subtitles", paths({"ep.mp4"}), {}, {}},
        {"no videos", {}, paths({"ep.srt"}), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(pairSubtitles(c.videos, c.subtitles), c.expected) << c.what;
}
