// The burn-in work folder: what ffmpeg finds in it, how cue texts are broken for it, that a
// failed preparation leaves nothing behind, and the sweep of folders a killed run left.
#include "Tavlen/media/subtitles/BurnInWorkspace.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "platform/system/Uuid.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace tavlen {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

SubtitleCue cue(std::string text) {
    SubtitleCue c;
    c.start = 1;
    c.end = 3;
    c.text = std::move(text);
    return c;
}

class BurnInWorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        mediatest::app();
        root_ = fs::temp_directory_path() / ("orvik-workspace-" + platform::Uuid::random().toString());
        fs::create_directories(root_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path root_;
};

TEST_F(BurnInWorkspaceTest, WritesThePrewrappedScriptAndTheFontsFolder) {
    const BurnInStyle style = BurnInStyle::defaultStyle();
    const std::string longText =
        "A sentence long enough that it can never fit on one line of a full HD frame at the default size, so it is "
        "broken by our own measure before libass sees it";
    const auto plain = BurnInWorkspace::prepare({SubtitleRenderBlock({cue(longText)})}, style, 16.0 / 9.0, "talk",
                                                std::nullopt, root_);
    EXPECT_EQ(plain.directory.parent_path(), root_);
    EXPECT_EQ(plain.directory.filename().string().rfind("Tavlen-", 0), 0u);
    EXPECT_EQ(plain.directory.filename().string().size(), 7u + 36u);
    EXPECT_EQ(plain.paths.assFileName, "subtitle.ass");
    EXPECT_EQ(plain.paths.fontsDirName, "fonts");
    const std::string ass = slurp(plain.directory / "subtitle.ass");
    EXPECT_NE(ass.find("WrapStyle: 2"), std::string::npos);
    EXPECT_NE(ass.find("Title: talk"), std::string::npos);
    EXPECT_NE(ass.find("\\N"), std::string::npos) << "the long cue reaches libass already broken";
    EXPECT_TRUE(fs::is_directory(plain.directory / "fonts"));
    EXPECT_TRUE(fs::is_empty(plain.directory / "fonts"));

    // With a font file: one link bearing its name, pointing at it; the file is never copied.
    const fs::path font = root_ / "My Face.ttf";
    std::ofstream(font) << "not really a font";
    const auto linked = BurnInWorkspace::prepare({}, style, 16.0 / 9.0, "preview", font, root_);
    std::vector<fs::path> entries;
    for (const auto& e : fs::directory_iterator(linked.directory / "fonts")) entries.push_back(e.path());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].filename(), "My Face.ttf");
    EXPECT_TRUE(fs::is_symlink(entries[0]));
    EXPECT_EQ(fs::read_symlink(entries[0]), font);
    EXPECT_NE(linked.directory, plain.directory) << "every preparation has a folder of its own";
    EXPECT_TRUE(fs::exists(linked.directory / "subtitle.ass")) << "no blocks still give a script";

    // A link that cannot be made is no failure.
    const auto unlinkable = BurnInWorkspace::prepare({}, style, 1.0, "x", fs::path("/"), root_);
    EXPECT_TRUE(fs::is_empty(unlinkable.directory / "fonts"));
}

TEST_F(BurnInWorkspaceTest, APreparationThatFailsLeavesNoFolder) {
    // The folder itself cannot be made: its parent is a file.
    const fs::path file = root_ / "plain-file";
    std::ofstream(file) << "x";
    EXPECT_THROW(BurnInWorkspace::prepare({}, BurnInStyle::defaultStyle(), 1.5, "t", std::nullopt, file),
                 std::exception);

    // The script cannot be written (the file size limit refuses it): the made folder goes again.
    // Run in a child so that the limit stays there.
    const fs::path limited = root_ / "limited";
    fs::create_directories(limited);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{8, 8};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int code = 1;
        try {
            BurnInWorkspace::prepare({SubtitleRenderBlock({cue("Hello there")})}, BurnInStyle::defaultStyle(), 1.5,
                                     "t", std::nullopt, limited);
            code = 2;  // it should have failed
        } catch (const std::exception&) {
            code = fs::is_empty(limited) ? 0 : 3;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no failure, 3: the half-made folder stayed";
    EXPECT_TRUE(fs::is_empty(limited));
}

TEST_F(BurnInWorkspaceTest, ScaledCuesBreakTextsAndMoveTheirHighlights) {
    const BurnInStyle style = BurnInStyle::defaultStyle();
    EXPECT_TRUE(BurnInWorkspace::scaledCues({}, style, 16.0 / 9.0).empty());

    // Blank texts stay exactly as they were, override blocks and all.
    for (const std::string blank : {"", "   ", " \n ", "{\\an8}"}) {
        const auto out = BurnInWorkspace::scaledCues({SubtitleRenderBlock({cue(blank)})}, style, 16.0 / 9.0);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].cues[0].text, blank);
    }

    // Two paragraphs, and a lit range across their break: one range on each line.
    SubtitleRenderBlock block({cue("first words\nsecond words")});
    block.highlight = SubtitleWordHighlight{};
    block.highlights[block.cues[0].id] = {SubtitleTextRange{6, 12}};
    const auto out = BurnInWorkspace::scaledCues({block}, style, 16.0 / 9.0);
    EXPECT_EQ(out[0].cues[0].text, "first words\nsecond words");
    const auto& moved = out[0].highlights.at(block.cues[0].id);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].location, 6);
    EXPECT_EQ(moved[0].length, 5);
    EXPECT_EQ(moved[1].location, 12);
    EXPECT_EQ(moved[1].length, 6);

    // Margins wider than the frame leave a sliver: every word on a line of its own.
    SubtitleRenderBlock squeezed({cue("three short words")}, SubtitleLayout{1500, 1500, 0, 1});
    const auto narrow = BurnInWorkspace::scaledCues({squeezed}, style, 16.0 / 9.0);
    EXPECT_EQ(narrow[0].cues[0].text, "three\nshort\nwords");
}

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Without a root of its own a burn-in works in the user's cache, where only the user may look:
// the cue text is theirs. A root an earlier version left open to others is closed again.
TEST_F(BurnInWorkspaceTest, TheWorkFolderIsPrivateInTheUsersCache) {
    const fs::path cache = root_ / "cache";
    tavlen::testing::ScopedEnv xdg("XDG_CACHE_HOME", cache.string());
    EXPECT_EQ(BurnInWorkspace::defaultRoot(), cache / "Tavlen" / "burnin");
    fs::create_directories(BurnInWorkspace::defaultRoot());
    fs::permissions(BurnInWorkspace::defaultRoot(), fs::perms(0755));

    const fs::path font = root_ / "Face.ttf";
    std::ofstream(font) << "not really a font";
    const auto work = BurnInWorkspace::prepare({SubtitleRenderBlock({cue("Private words")})},
                                               BurnInStyle::defaultStyle(), 16.0 / 9.0, "talk", font);
    EXPECT_EQ(work.directory.parent_path(), BurnInWorkspace::defaultRoot());
    EXPECT_EQ(modeOf(BurnInWorkspace::defaultRoot()), 0700u);
    EXPECT_EQ(modeOf(work.directory), 0700u);
    EXPECT_EQ(modeOf(work.directory / "subtitle.ass"), 0600u);
    EXPECT_EQ(modeOf(work.directory / "fonts"), 0700u);
    EXPECT_NE(slurp(work.directory / "subtitle.ass").find("Private words"), std::string::npos);

    // Listed for the launch sweep, beside what is not a work folder of its own.
    const fs::path other = BurnInWorkspace::defaultRoot() / "Holiday";
    fs::create_directories(other);
    const auto left = BurnInWorkspace::leftWorkFolders(BurnInWorkspace::defaultRoot());
    EXPECT_EQ(left, std::vector<fs::path>{work.directory});
    BurnInWorkspace::removeLeftWorkFolders(left, BurnInWorkspace::defaultRoot());
    EXPECT_FALSE(fs::exists(work.directory));
    EXPECT_TRUE(fs::is_directory(other));
    EXPECT_TRUE(fs::exists(font)) << "the linked font is never followed";
}

}  // namespace
}  // namespace tavlen
