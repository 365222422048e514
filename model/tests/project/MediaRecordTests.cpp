/*
 * Tests how a project remembers its media files and finds them again. Base64 and file URLs are the
 * text forms; a record combines a path, a relative path, a size and a bookmark; resolving tries
 * these in a fixed order before it searches folders. The file-based tests create real files in a
 * temporary folder, then rename or remove them so that one way of finding a file fails and the
 * next must answer.
 */
#include "core/coding/Base64.h"
#include "core/media/FileURL.h"
#include "model/project/MediaBookmark.h"
#include "model/project/MediaRecord.h"
#include "model/project/MediaResolution.h"
#include "model/timeline/JsonCoding.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using namespace tavlen;
using tavlen::testing::TempFolder;
using tavlen::testing::writeFile;

TEST(ProjectMediaBase64, RoundTripsAndRejectsBadText) {
    // Lengths 0 to 3 cover each padding case. The last string is built with an explicit length
    // because it starts with a zero byte, which would otherwise end it at once.
    for (std::string bytes : {std::string(), std::string("a"), std::string("ab"), std::string("abc"),
                              std::string("\0\xff\x10zz", 5)})
        EXPECT_EQ(base64::decode(base64::encode(bytes)), bytes);
    EXPECT_EQ(base64::encode("hello"), "aGVsbG8=");
    // In order: a length that isn't a multiple of four, too much padding, padding before data, a
    // character outside the alphabet, and padding at the start.
    for (const char* bad : {"abc", "a===", "ab=c", "ab$d", "=abc"}) EXPECT_FALSE(base64::decode(bad)) << bad;
}

TEST(ProjectMediaFileURL, OnlyLocalFileURLsGiveAPath) {
    // Escapes are made per UTF-8 byte, so ü becomes %C3%BC. The # must be escaped or it would
    // start a fragment, while slashes stay as separators.
    EXPECT_EQ(FileURL::fromPath("/a b/ü#.mov"), "file:///a%20b/%C3%BC%23.mov");
    EXPECT_EQ(FileURL::toPath("file:///a%20b/%C3%BC%23.mov"), fs::path("/a b/ü#.mov"));
    EXPECT_EQ(FileURL::toPath("file://localhost/x.mov"), fs::path("/x.mov"));
    EXPECT_EQ(FileURL::toPath("file:/x.mov"), fs::path("/x.mov"));
    // Refused are other schemes, a foreign host, a relative path, a bare path, a cut-off escape,
    // an encoded zero byte and a query. An empty host and localhost both count as local.
    for (const char* other : {"http://example.com/x.mov", "https://h/x", "ftp:///x", "file://evil.host/x",
                              "file:relative.mov", "/plain/path.mov", "file:///x%2", "file:///x%00y",
                              "concat:/a|/b", "file:///x.mov?y"})
        EXPECT_FALSE(FileURL::toPath(other)) << other;
    EXPECT_EQ(FileURL::lastComponent("file:///m/Trip.mov"), "Trip.mov");
}

TEST(ProjectMediaRelativePath, FollowsTheStepRules) {
    struct Case { const char* folder; const char* file; std::optional<std::string> expected; };
    // Three steps up are still accepted, four are not: from /a/b/c the file /x/y is ../../../x/y,
    // but from /a/b/c/d it would need a fourth step and gives none.
    const Case cases[] = {
        {"/Users/u/Projects/p", "/Users/u/Projects/p/Media/clip.mov", "Media/clip.mov"},
        {"/Users/u/Projects/p", "/Users/u/Movies/clip.mov", "../../Movies/clip.mov"},
        {"/a/b/c", "/x/y", "../../../x/y"},
        {"/a/b/c/d", "/x/y", std::nullopt},
        {"/a/b", "/a/b/c.mov", "c.mov"},
    };
    for (const Case& c : cases) EXPECT_EQ(VideoEditProjectIO::relativePath(c.folder, c.file), c.expected) << c.file;
}

TEST(ProjectMediaRelativePath, ResolvesSymbolicLinks) {
    TempFolder tmp;
    fs::create_directories(tmp / "real/p");
    fs::create_symlink(tmp / "real", tmp / "link");
    // Links are resolved before the paths are compared. Comparing them as spelled would give
    // ../../real/m.mov, since link and real look like different folders.
    EXPECT_EQ(VideoEditProjectIO::relativePath(tmp / "link/p", tmp / "real/m.mov"), "../m.mov");
}

TEST(ProjectMediaRecord, MakesAndKeepsWhatAMissingFileCantTell) {
    TempFolder tmp;
    fs::path file = writeFile(tmp / "p/Media/clip.mov", "12345");
    MediaRecord r = MediaRecord::make(file, tmp / "p", nullptr);
    EXPECT_EQ(r.path, file.string());
    EXPECT_EQ(r.fileName, "clip.mov");
    EXPECT_EQ(r.relativePath, "Media/clip.mov");
    EXPECT_EQ(r.byteSize, 5);
    ASSERT_TRUE(r.bookmark);

    fs::remove(file);
    // The file is gone, so its bookmark and size can no longer be read from disk; they are carried
    // over from the previous record passed in.
    MediaRecord again = MediaRecord::make(file, tmp / "p", &r);
    EXPECT_EQ(again.bookmark, r.bookmark);
    EXPECT_EQ(again.byteSize, 5);

    // With no previous record and no project folder those fields stay empty, while the name still
    // comes from the path.
    MediaRecord bare = MediaRecord::make(file, std::nullopt, nullptr);
    EXPECT_FALSE(bare.bookmark);
    EXPECT_FALSE(bare.byteSize);
    EXPECT_FALSE(bare.relativePath);
    EXPECT_EQ(bare.fileName, "clip.mov");
}

TEST(ProjectMediaRecord, JsonRoundTripAndStrictKinds) {
    MediaRecord r{"/m/a.mov", std::string("\x01\x02", 2), "m/a.mov", "a.mov", 42};
    EXPECT_EQ(MediaRecord::fromJson(r.toJson()), r);
    // The saved form, byte for byte: keys in name order, bookmark bytes as Base64.
    EXPECT_EQ(r.toJson().dump(),
              R"({"bookmark":"AQI=","byteSize":42,"fileName":"a.mov","path":"/m/a.mov","relativePath":"m/a.mov"})");
    // Empty optional fields are left out of the object rather than written as null.
    EXPECT_EQ((MediaRecord{"/m/a.mov", std::nullopt, std::nullopt, "a.mov", std::nullopt}).toJson().dump(),
              R"({"fileName":"a.mov","path":"/m/a.mov"})");

    // Every key but the path removed: the name follows the path, the rest is absent.
    for (const char* text : {R"({"path":"/m/b.mov"})", R"({"fileName":null,"path":"/m/b.mov"})"}) {
        const MediaRecord minimal = MediaRecord::fromJson(nlohmann::ordered_json::parse(text));
        EXPECT_EQ(minimal, (MediaRecord{"/m/b.mov", std::nullopt, std::nullopt, "b.mov", std::nullopt})) << text;
    }

    // One bad field fails the whole record; it isn't treated as absent. The path is the one
    // required key, and a size must be a whole number, so 1.5 is refused where 42.0 passes in the
    // next test.
    for (const char* bad : {R"({})", R"({"path":null})", R"({"path":3})", R"({"path":"/a","byteSize":"3"})",
                            R"({"path":"/a","byteSize":1.5})", R"({"path":"/a","bookmark":"@@@@"})",
                            R"({"path":"/a","fileName":false})", R"([])"})
        EXPECT_THROW(MediaRecord::fromJson(nlohmann::ordered_json::parse(bad)), json::DecodingError) << bad;
}

// Converting a double outside the range of int64 is undefined in C++, so the check has to come
// before the conversion.
TEST(ProjectMediaRecord, ByteSizesAreRangeCheckedBeforeConversion) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> size;  // none: the record fails
    };
    // The largest size is 9223372036854775807, or 2^63 - 1. The value 9.223372036854775808e18 is
    // exactly 2^63 as a double, one too many. 18446744073709551615 parses as an unsigned integer
    // and would turn into -1 if simply cast. The sign isn't checked, so a real -1 passes.
    const std::vector<Case> cases = {
        {"42", 42},
        {"42.0", 42},
        {"9.2e18", 9200000000000000000},
        {"9223372036854775807", 9223372036854775807},
        {"-1", -1},
        {"9.3e18", std::nullopt},
        {"9.223372036854775808e18", std::nullopt},
        {"1e19", std::nullopt},
        {"-1e19", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"9223372036854775808", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto j = nlohmann::ordered_json::parse(std::string(R"({"path":"/a","byteSize":)") + c.text + "}");
        if (c.size) {
            EXPECT_EQ(MediaRecord::fromJson(j).byteSize, c.size);
        } else {
            EXPECT_THROW(MediaRecord::fromJson(j), json::DecodingError);
        }
    }
}

TEST(ProjectMediaBookmark, FollowsARenamedFileAndARenamedFolder) {
    TempFolder tmp;
    fs::path file = writeFile(tmp / "shoot/day1/a.mov", "abc");
    // The same bookmark bytes are used to the end of the test and never made anew, so each later
    // resolve has to find the file from what was stored here.
    std::string bm = *MediaBookmark::make(file);
    EXPECT_EQ(MediaBookmark::resolve(bm), file);

    fs::rename(file, tmp / "shoot/day1/renamed.mov");
    EXPECT_EQ(MediaBookmark::resolve(bm), tmp / "shoot/day1/renamed.mov");

    // Now neither the file's name nor its folder's name matches what the bookmark was made from.
    fs::rename(tmp / "shoot/day1", tmp / "shoot/first day");
    EXPECT_EQ(MediaBookmark::resolve(bm), tmp / "shoot/first day/renamed.mov");

    fs::remove(tmp / "shoot/first day/renamed.mov");
    // A deleted file, bytes that are no bookmark and a file that never existed all give an empty
    // result, not an exception.
    EXPECT_FALSE(MediaBookmark::resolve(bm));
    EXPECT_FALSE(MediaBookmark::resolve("not a bookmark"));
    EXPECT_FALSE(MediaBookmark::make(tmp / "nothing.mov"));
}

TEST(ProjectMediaBookmark, AFileNameThatIsNotUTF8GetsNoBookmarkInsteadOfAnError) {
    TempFolder tmp;
    // Linux allows nearly any bytes in a file name; E9 followed by a space, and FF, are not valid
    // UTF-8.
    fs::path file = writeFile(tmp / std::string("caf\xE9 \xFF.mov"), "abc");
    std::optional<std::string> bm;
    EXPECT_NO_THROW(bm = MediaBookmark::make(file));
    EXPECT_FALSE(bm);
}

// Googletest builds a new fixture for each test, so each starts with an empty folder and the full
// search budget. The helper resolves against the project folder p and, unless roots are passed,
// gives the search no folders.
class ProjectMediaResolve : public ::testing::Test {
protected:
    TempFolder tmp;
    int budget = VideoEditProjectIO::kSearchBudget;
    VideoEditProjectIO::Resolution run(const MediaRecord& r, std::vector<fs::path> roots = {}) {
        return VideoEditProjectIO::resolve(r, tmp / "p", roots, budget);
    }
};

TEST_F(ProjectMediaResolve, StoredPathWinsAndIsNotRelocated) {
    fs::path file = writeFile(tmp / "p/a.mov", "x");
    fs::path other = writeFile(tmp / "other/a.mov", "x");
    MediaRecord r = MediaRecord::make(file, tmp / "p", nullptr);
    // The bookmark and the relative path both lead to the other existing file, so the result shows
    // which source is asked first. The last false in the expected value means the file was not
    // relocated.
    r.bookmark = MediaBookmark::make(other);
    r.relativePath = "../other/a.mov";
    EXPECT_EQ(run(r), (VideoEditProjectIO::Resolution{true, file, false}));
}

TEST_F(ProjectMediaResolve, BookmarkThenRelativePathThenSearch) {
    fs::path file = writeFile(tmp / "p/Media/a.mov", "xyz");
    MediaRecord r = MediaRecord::make(file, tmp / "p", nullptr);

    fs::rename(file, tmp / "p/Media/b.mov");  // bookmark follows
    EXPECT_EQ(run(r), (VideoEditProjectIO::Resolution{true, tmp / "p/Media/b.mov", true}));

    // A copied project folder: stored path and bookmark fail, the relative path works.
    writeFile(tmp / "copy/Media/a.mov", "xyz");
    // This also removes b.mov, which the bookmark would still have found.
    fs::remove_all(tmp / "p/Media");
    // The relative path is joined to the project folder of this call, so Media/a.mov is found
    // inside the copy.
    EXPECT_EQ(VideoEditProjectIO::resolve(r, tmp / "copy", {}, budget),
              (VideoEditProjectIO::Resolution{true, tmp / "copy/Media/a.mov", true}));

    // Only the search finds it, by name and size.
    writeFile(tmp / "p/deep/x/a.mov", "xy");   // wrong size
    writeFile(tmp / "p/deep/y/a.mov", "xyz");
    // The record holds a size of 3 bytes, so the two-byte file of the same name in deep/x is
    // passed over.
    EXPECT_EQ(run(r, {tmp / "p"}), (VideoEditProjectIO::Resolution{true, tmp / "p/deep/y/a.mov", true}));
    // Without roots the same record isn't found, which shows that the line above succeeded through
    // the search alone.
    EXPECT_FALSE(run(r).found);
}

TEST(ProjectMediaSearch, DepthSizeHiddenAndBudget) {
    TempFolder tmp;
    writeFile(tmp / "1/2/3/4/deep.mov", "x");
    writeFile(tmp / "1/2/3/level4.mov", "x");
    writeFile(tmp / "1/2/three.mov", "x");
    writeFile(tmp / ".hidden/h.mov", "x");
    writeFile(tmp / "1/sized.mov", "xx");
    int budget = 4000;
    // A file may lie two folders below the root, as 1/2/three.mov does, but not three, as
    // 1/2/3/level4.mov does. The calls share one budget, which each search reduces, so it must be
    // large enough for them all.
    EXPECT_FALSE(VideoEditProjectIO::search("deep.mov", std::nullopt, tmp.path(), budget));
    EXPECT_FALSE(VideoEditProjectIO::search("level4.mov", std::nullopt, tmp.path(), budget));
    EXPECT_EQ(VideoEditProjectIO::search("three.mov", std::nullopt, tmp.path(), budget), tmp / "1/2/three.mov");
    EXPECT_FALSE(VideoEditProjectIO::search("h.mov", std::nullopt, tmp.path(), budget));
    EXPECT_FALSE(VideoEditProjectIO::search("sized.mov", 3, tmp.path(), budget));
    EXPECT_EQ(VideoEditProjectIO::search("sized.mov", 2, tmp.path(), budget), tmp / "1/sized.mov");
    // Names are compared with their case, and a root that doesn't exist gives no result instead of
    // an error.
    EXPECT_FALSE(VideoEditProjectIO::search("THREE.mov", std::nullopt, tmp.path(), budget));
    EXPECT_FALSE(VideoEditProjectIO::search("x", std::nullopt, tmp / "none", budget));

    int one = 1;  // n units examine n - 1 entries and leave 0
    // With one unit no entry is examined, so the file is missed although it lies directly in the
    // root.
    EXPECT_FALSE(VideoEditProjectIO::search("sized.mov", std::nullopt, tmp / "1", one));
    EXPECT_EQ(one, 0);
}

TEST(ProjectMediaLocate, RelocatesMissingAndWidensTheRoots) {
    TempFolder tmp;
    fs::path proj = tmp / "p";
    writeFile(proj / "found/one/a.mov", "a");
    writeFile(proj / "found/one/b.mov", "b");
    fs::path here = writeFile(proj / "here.mov", "h");
    std::vector<std::string> urls = {FileURL::fromPath(tmp / "old/a.mov"), FileURL::fromPath(here),
                                     FileURL::fromPath(tmp / "old/b.mov"), FileURL::fromPath(tmp / "old/gone.mov"),
                                     "https://example.com/a.mov"};
    auto result = VideoEditProjectIO::locate(urls, {}, proj);
    EXPECT_EQ(result.relocations.size(), 2u);
    EXPECT_EQ(result.relocations[urls[0]], FileURL::fromPath(proj / "found/one/a.mov"));
    EXPECT_EQ(result.relocations[urls[2]], FileURL::fromPath(proj / "found/one/b.mov"));
    // The file that still exists appears in neither list. The web address counts as missing even
    // though the project holds an a.mov, and the list keeps the order of the input.
    EXPECT_EQ(result.missing, (std::vector<std::string>{urls[3], urls[4]}));
}
