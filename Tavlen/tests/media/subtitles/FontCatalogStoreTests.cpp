// The subtitle font catalogue: its order and one entry per family, the default font, look-ups,
// the loading states of the store, and the scan of the installed fonts judged by fontconfig's
// own reading of the same files.
#include "Tavlen/media/subtitles/FontCatalogStore.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace tavlen {
namespace {

SubtitleFont entry(std::string family, bool chinese, std::string file = "/fonts/a.ttf",
                   std::vector<std::string> aliases = {}) {
    return SubtitleFont{std::move(family), file, chinese, std::move(aliases)};
}

std::vector<std::string> names(const std::vector<SubtitleFont>& fonts) {
    std::vector<std::string> out;
    for (const auto& f : fonts) out.push_back(f.familyName);
    return out;
}

TEST(FontCatalogStore, CatalogueOrderAndOneEntryPerFamily) {
    mediatest::app();
    const auto catalogue = FontCatalogStore::catalogue({
        entry("Arial 10", false),
        entry("arial 9", false),
        entry("Zhong Song", true),
        entry("an Hei", true),
        entry("Twice", false, "/fonts/first.ttf"),
        entry("Twice", true, "/fonts/second.ttf", {"两次"}),
        entry("Kept", true, "/fonts/first.ttf"),
        entry("Kept", false, "/fonts/second.ttf"),
        entry("Kept", true, "/fonts/third.ttf"),
    });
    // Chinese-capable first; by name ignoring case, digits by their value.
    EXPECT_EQ(names(catalogue), (std::vector<std::string>{"an Hei", "Kept", "Twice", "Zhong Song", "arial 9", "Arial 10"}));
    const auto twice = std::find_if(catalogue.begin(), catalogue.end(), [](const auto& f) { return f.familyName == "Twice"; });
    EXPECT_EQ(twice->fileURL, "/fonts/second.ttf");
    EXPECT_EQ(twice->aliases, (std::vector<std::string>{"两次"}));
    const auto kept = std::find_if(catalogue.begin(), catalogue.end(), [](const auto& f) { return f.familyName == "Kept"; });
    EXPECT_EQ(kept->fileURL, "/fonts/first.ttf");
}

TEST(FontCatalogStore, PreferredDefault) {
    EXPECT_FALSE(FontCatalogStore::preferredDefault({}));
    EXPECT_EQ(FontCatalogStore::preferredDefault({entry("Zed", false), entry("Yed", false)})->familyName, "Zed");
    EXPECT_EQ(FontCatalogStore::preferredDefault({entry("Zed", false), entry("Hei", true)})->familyName, "Hei");
    EXPECT_EQ(FontCatalogStore::preferredDefault({entry("Hei", true), entry("Arial", false), entry("Helvetica", false)})
                  ->familyName,
              "Helvetica");
    EXPECT_EQ(FontCatalogStore::preferredDefault({entry("Arial", false), entry("Noto Sans CJK SC", true)})->familyName,
              "Noto Sans CJK SC");
}

TEST(FontCatalogStore, LoadsOnceAndPublishesTheListBeforeLoadingEnds) {
    mediatest::app();
    int scans = 0;
    FontCatalogStore store([&scans] {
        ++scans;
        return std::vector<SubtitleFont>{entry("Hei", true, "/fonts/hei.ttf", {"黑体"}), entry("Sans", false)};
    });
    EXPECT_TRUE(store.isLoading());
    EXPECT_TRUE(store.fonts().empty());
    EXPECT_FALSE(store.font("Hei"));
    bool listSeenWhenLoaded = false;
    QObject::connect(&store, &FontCatalogStore::isLoadingChanged, [&] { listSeenWhenLoaded = store.fonts().size() == 2; });
    std::vector<SubtitleFont> handed;
    bool called = false;
    store.loadedFonts(&store, [&](std::vector<SubtitleFont> fonts) {
        handed = std::move(fonts);
        called = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(called, 5000);
    EXPECT_TRUE(listSeenWhenLoaded);
    EXPECT_FALSE(store.isLoading());
    EXPECT_EQ(names(handed), (std::vector<std::string>{"Hei", "Sans"}));
    // Exact family names only: no alias, no other letter case.
    EXPECT_TRUE(store.font("Hei"));
    EXPECT_FALSE(store.font("黑体"));
    EXPECT_FALSE(store.font("hei"));
    store.loadIfNeeded();
    QTest::qWait(50);
    EXPECT_EQ(scans, 1);
}

TEST(FontCatalogStore, FilesWithABadFaceGiveNoEntry) {
    mediatest::app();
    const auto folder = mediatest::fixtures().folder / "catalogue-files";
    std::filesystem::create_directories(folder);
    // A real font, and a collection of it twice in which the second face lacks its character map.
    const auto dejavu = FontCatalogStore::facesOfFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_EQ(dejavu.size(), 1u);
    EXPECT_EQ(dejavu[0].familyName, "DejaVu Sans");
    EXPECT_FALSE(dejavu[0].supportsChinese);
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 1000u);
    // ttcf header of two faces: both directories point at the same tables; the second copy of the
    // directory has its cmap tag renamed.
    std::string ttc = "ttcf";
    auto u32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
    };
    const std::uint16_t tableCount = static_cast<std::uint16_t>((std::uint8_t(bytes[4]) << 8) | std::uint8_t(bytes[5]));
    const std::size_t directory = 12 + 16 * std::size_t(tableCount);
    const std::uint32_t head = 20;
    ttc += u32(0x00010000) + u32(2) + u32(head) + u32(head + std::uint32_t(directory));
    std::string first = bytes.substr(0, directory), second = first;
    for (std::size_t k = 0; k < tableCount; ++k)
        if (second.compare(12 + 16 * k, 4, "cmap") == 0) second.replace(12 + 16 * k, 4, "xmap");
    // Table offsets in a collection count from the start of the file: shift them.
    const std::uint32_t shift = head + 2 * std::uint32_t(directory);
    for (std::string* d : {&first, &second})
        for (std::size_t k = 0; k < tableCount; ++k) {
            const std::size_t at = 12 + 16 * k + 8;
            const std::uint32_t offset = (std::uint32_t(std::uint8_t((*d)[at])) << 24) |
                                         (std::uint32_t(std::uint8_t((*d)[at + 1])) << 16) |
                                         (std::uint32_t(std::uint8_t((*d)[at + 2])) << 8) | std::uint8_t((*d)[at + 3]);
            d->replace(at, 4, u32(offset - std::uint32_t(directory) + shift));
        }
    ttc += first + second + bytes.substr(directory);
    std::ofstream(folder / "broken.ttc", std::ios::binary) << ttc;
    std::ofstream(folder / "broken-sound-face.ttc", std::ios::binary)
        << ttc.substr(0, 16) + u32(head) + first + first + bytes.substr(directory);
    EXPECT_TRUE(FontCatalogStore::facesOfFile(folder / "broken.ttc").empty());
    EXPECT_EQ(FontCatalogStore::facesOfFile(folder / "broken-sound-face.ttc").size(), 2u);
    // A truncated copy reads as no font, and so do files of other kinds.
    std::ofstream(folder / "cut.ttf", std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    std::ofstream(folder / "notes.txt") << "not a font";
    const auto scanned = FontCatalogStore::scanFolders({folder, folder / "missing"});
    EXPECT_EQ(names(scanned), (std::vector<std::string>{"DejaVu Sans"}));
    std::filesystem::remove_all(folder);
}

// The shared store is destroyed as the process ends and joins a scan still running then; by that
// time what was made after the store is gone already, and the scan must read none of it (the
// letters and the Chinese sample it probes each font's character map with).
TEST(FontCatalogStoreDeathTest, AScanStillRunningWhenTheProcessEndsReadsNothingAlreadyGone) {
    const std::filesystem::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_TRUE(std::filesystem::exists(dejavu));
    // A fresh process, whatever this one read before.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Made before the first reading below, as the shared store is made before its scan.
            static FontCatalogStore store([dejavu] {
                std::vector<SubtitleFont> found;
                for (int i = 0; i < 400; ++i)
                    for (SubtitleFont& f : FontCatalogStore::facesOfFile(dejavu)) found.push_back(std::move(f));
                return found;
            });
            (void)FontCatalogStore::facesOfFile(dejavu);
            store.loadIfNeeded();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// Every entry of the scan of the installed fonts, checked with fontconfig's reading of its file.
TEST(FontCatalogStoreJudge, ScanAgreesWithFontconfig) {
    ORVIK_REQUIRE_TOOL("fc-scan");
    mediatest::app();
    const auto fonts = FontCatalogStore::scanFontFolders();
    ASSERT_FALSE(fonts.empty());
    // The files fontconfig finds every character of the Chinese sample in.
    std::set<std::string> chineseFiles;
    {
        const auto run = mediatest::runTool(
            {"fc-list", ":charset=4e2d 6587 5b57 5e55 6d4b 8bd5 7684 4e00 4e8c 4e09", "file"}, false);
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);)
            if (const auto colon = line.rfind(':'); colon != std::string::npos) chineseFiles.insert(line.substr(0, colon));
    }
    ASSERT_FALSE(chineseFiles.empty());
    std::set<std::string> families;
    bool chineseGroup = true;
    for (const SubtitleFont& f : fonts) {
        SCOPED_TRACE(f.familyName + " in " + f.fileURL.string());
        EXPECT_NE(f.familyName.front(), '.');
        EXPECT_TRUE(families.insert(f.familyName).second) << "listed twice";
        if (!f.supportsChinese) chineseGroup = false;
        EXPECT_FALSE(f.supportsChinese && !chineseGroup) << "a Chinese-capable font after the others";
        // fontconfig names the family among the faces of the file, and agrees on Chinese.
        const auto run = mediatest::runTool(
            {"fc-scan", "--format", "%{family}\\n", f.fileURL.string()}, false);
        ASSERT_EQ(run.exitCode, 0);
        bool named = false;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream parts(line);
            for (std::string name; std::getline(parts, name, ',');) named = named || name == f.familyName;
        }
        EXPECT_TRUE(named) << run.out;
        EXPECT_EQ(f.supportsChinese, chineseFiles.count(f.fileURL.string()) == 1);
        for (const std::string& alias : f.aliases) EXPECT_NE(alias, f.familyName);
    }
    // The CJK faces this machine installs for the tests, and a Latin family.
    for (const char* family : {"Noto Sans CJK SC", "Noto Sans CJK JP"}) {
        const auto it = std::find_if(fonts.begin(), fonts.end(), [&](const auto& f) { return f.familyName == family; });
        ASSERT_NE(it, fonts.end()) << family;
        EXPECT_TRUE(it->supportsChinese);
    }
    const auto dejavu = std::find_if(fonts.begin(), fonts.end(), [](const auto& f) { return f.familyName == "DejaVu Sans"; });
    ASSERT_NE(dejavu, fonts.end());
    EXPECT_FALSE(dejavu->supportsChinese);
    EXPECT_EQ(FontCatalogStore::preferredDefault(fonts)->familyName, "Noto Sans CJK SC");
}

}  // namespace
}  // namespace tavlen
