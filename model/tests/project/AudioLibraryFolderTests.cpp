#include "model/project/AudioLibraryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

namespace {

using tavlen::AudioLibraryFolder::fileStem;
using tavlen::AudioLibraryFolder::fileURL;
using tavlen::AudioLibraryFolder::sanitizedName;

TEST(AudioLibraryFolder, NamesKeepLettersNumbersUnderscoresAndDashesOfAnyScript) {
    struct Case {
        const char* id;
        const char* name;
    };
    const Case cases[] = {
        {"rain/night 01", "rain_night_01"},
        {"sfx-door_slam", "sfx-door_slam"},
        {"雨夜-01", "雨夜-01"},
        {"Café", "Café"},
        {"Cafe\u0301", "Cafe\u0301"},               // a decomposed accent is one character with its letter
        {"../../etc/passwd", "______etc_passwd"},  // every dot and slash goes: nothing leaves the folder
        {"a\tb\nc", "a_b_c"},
        {"👨‍👩‍👧 theme", "__theme"},  // one family emoji is one character, so one "_"
        {"٣ أغنية", "٣_أغنية"},
        {"\xff\xfe", "__"},  // bytes that are no UTF-8
    };
    for (const Case& c : cases) EXPECT_EQ(sanitizedName(c.id), c.name) << c.id;
}

TEST(AudioLibraryFolder, EmptyAndOverlongIdsGetStableBoundedNames) {
    const std::string empty = sanitizedName("");
    ASSERT_FALSE(empty.empty());
    EXPECT_EQ(empty.find_first_not_of("0123456789"), std::string::npos) << empty;

    const std::string longAscii(600, 'a');
    const std::string longChinese = [] {
        std::string s;
        for (int i = 0; i < 300; ++i) s += "雨";
        return s;
    }();
    for (const std::string& id : {longAscii, longChinese}) {
        const std::string name = sanitizedName(id);
        EXPECT_LE(name.size() + std::string(".m4a.part").size(), 255u) << "fits a file name";
        EXPECT_EQ(name, sanitizedName(id)) << "the same id names the same file";
        EXPECT_NE(name, sanitizedName(id + "b")) << "ids that share the kept start differ by the hash";
    }
}

TEST(AudioLibraryFolder, IdsThatSanitizeAlikeGetFilesOfTheirOwn) {
    // An id kept whole is its own name; one that sanitizing changed carries its hash.
    EXPECT_EQ(fileStem("a_b"), "a_b");
    EXPECT_EQ(fileStem("雨夜-01"), "雨夜-01");
    for (const char* id : {"a/b", "a b", "a.b"}) {
        const std::string stem = fileStem(id);
        EXPECT_TRUE(stem.starts_with("a_b~")) << stem;
        EXPECT_EQ(stem.size(), std::string("a_b~").size() + 16) << stem;
        EXPECT_EQ(stem, fileStem(id)) << "the same id names the same file in every run";
    }
    EXPECT_NE(fileStem("a/b"), fileStem("a b"));
    EXPECT_NE(fileStem("a/b"), fileStem("a_b"));
    std::string longAltered(600, 'a');
    longAltered += "/x";
    EXPECT_LE(fileStem(longAltered).size() + std::string(".m4a.part").size(), 255u) << "fits a file name";
}

// The files are the sources of clips: they live with the application's data, not in the
// caches folder that cleaners empty.
TEST(AudioLibraryFolder, TheFileLiesInTheDataFolderWhateverTheId) {
    const char* before = std::getenv("XDG_DATA_HOME");
    const std::string saved = before ? before : "";
    ::setenv("XDG_DATA_HOME", "/tmp/orvik-data-home", 1);
    EXPECT_EQ(fileURL("rain_night_01"), std::filesystem::path("/tmp/orvik-data-home/Tavlen/AudioLibrary/rain_night_01.m4a"));
    EXPECT_EQ(fileURL("rain/night 01").parent_path(), std::filesystem::path("/tmp/orvik-data-home/Tavlen/AudioLibrary"));
    EXPECT_EQ(fileURL("../x").parent_path(), std::filesystem::path("/tmp/orvik-data-home/Tavlen/AudioLibrary"));
    if (before) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
}

}  // namespace

namespace {

// No id of one kind can take the key (and so the file and the clips' remote key) of an item of
// the other: music "sfx:boom" and the effect "boom", music "music:x" and music "x", and so on.
TEST(AudioLibraryFolder, KeysAreOneToOneWithKindAndId) {
    using tavlen::AudioLibraryFolder::libraryKey;
    struct Case {
        const char* id;
        bool effect;
        const char* key;
    };
    const Case cases[] = {
        {"boom", true, "sfx:boom"},
        {"sfx:boom", false, "music:sfx:boom"},
        {"boom", false, "boom"},  // music keeps the key (and file) it always had
        {"music:boom", false, "music:music:boom"},
        {"music:boom", true, "sfx:music:boom"},
        {"sfx:boom", true, "sfx:sfx:boom"},
        {"sfx", false, "sfx"},
        {"SFX:boom", false, "SFX:boom"},
    };
    std::set<std::string> keys, files;
    for (const Case& c : cases) {
        EXPECT_EQ(libraryKey(c.id, c.effect), c.key) << c.id << (c.effect ? " (effect)" : " (music)");
        keys.insert(libraryKey(c.id, c.effect));
        files.insert(fileStem(libraryKey(c.id, c.effect)));
    }
    EXPECT_EQ(keys.size(), std::size(cases));
    EXPECT_EQ(files.size(), std::size(cases)) << "and every key its own file";
}

}  // namespace
