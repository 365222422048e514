/*
 * Checks the provider names and the marker file that stores a set of providers as JSON. The tests
 * cover where the file lives, how leniently it is read, when a write is skipped, and what remains
 * after a write fails. The file tests share a fixture that gives each of them its own temporary
 * folder.
 */
#include "mcp-kit/MCPProvider.h"

#include "mcp-kit/tests/JSONPrinting.h"
#include "platform/system/AtomicFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include <unistd.h>

using mcpkit::MCPProvider;
using mcpkit::MCPProviderSet;
namespace marker = mcpkit::MCPProviderMarker;
namespace fs = std::filesystem;

namespace {

// Gives each test a fresh folder and a marker path one level below it. The app folder is not
// created in SetUp, so a test can see whether writing makes it; put creates it for tests that
// start from existing content.
class MarkerFile : public ::testing::Test {
protected:
    fs::path folder;
    std::string path;
    void SetUp() override {
        // A writable array is needed because mkdtemp replaces the six X characters in place with
        // the name it chose.
        char name[] = "/tmp/mkmarkerXXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder = name;
        path = (folder / "app" / "mcp-providers.json").string();
    }
    void TearDown() override { fs::remove_all(folder); }

    void put(const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of the statement and a
        // read right after sees the whole text.
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string contents() const {
        std::ifstream file(path, std::ios::binary);
        std::stringstream s;
        s << file.rdbuf();
        return s.str();
    }
};

}  // namespace

TEST(Provider, RawValuesAreExact) {
    EXPECT_EQ(mcpkit::rawValue(MCPProvider::pellam), "pellam");
    EXPECT_EQ(mcpkit::providerFromRaw("pellam"), MCPProvider::pellam);
    EXPECT_EQ(mcpkit::providerFromRaw("Pellam"), std::nullopt);
    EXPECT_EQ(mcpkit::allProviders(), MCPProviderSet{MCPProvider::pellam});
}

TEST(Provider, MarkerLivesInTheDataHomeFolderOfTheBundle) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied before the variable is changed, since the pointer from getenv may not outlive a call
    // to setenv.
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(marker::url("com.tavlen.Tavlen", "/home/u"), "/data/com.tavlen.Tavlen/mcp-providers.json");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(marker::url("com.tavlen.Tavlen", "/home/u"), "/home/u/.local/share/com.tavlen.Tavlen/mcp-providers.json");
    // Restored only if it was set before; otherwise it stays unset, as it was found.
    if (old) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

TEST_F(MarkerFile, ReadingIsLenientAndExact) {
    EXPECT_EQ(marker::read(path), MCPProviderSet{});  // missing file
    struct Case {
        std::string text;
        MCPProviderSet expected;
    };
    // Unknown entries are passed over one by one, but a wrong shape or text that is not JSON gives
    // an empty set, not an error.
    const Case cases[] = {
        {R"({"providers":["pellam","other",3]})", {MCPProvider::pellam}},
        {R"({"providers":["Pellam"]})", {}},
        {R"({"providers":"pellam"})", {}},
        {R"({})", {}},
        {R"(["pellam"])", {}},
        {"not json", {}},
        {"", {}},
        {R"({"providers":[]})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        put(c.text);
        EXPECT_EQ(marker::read(path), c.expected);
    }
}

TEST_F(MarkerFile, WritingSkipsAnUnchangedSetAndLeavesUnknownEntries) {
    const std::string original = R"({"providers":["pellam","other",3]})";
    put(original);
    // The file already reads as this set, so nothing is written and the unknown entries survive. A
    // real change, as below, rewrites the whole list and drops them.
    EXPECT_FALSE(marker::write({MCPProvider::pellam}, path));
    EXPECT_EQ(contents(), original);
    EXPECT_TRUE(marker::write({}, path));
    EXPECT_EQ(contents(), R"({"providers":[]})");
}

TEST_F(MarkerFile, WritingCreatesTheFolderAndTellsWhetherItWrote) {
    // An absent file reads as the empty set, yet writing the empty set still creates it. Only the
    // second identical write is skipped.
    EXPECT_TRUE(marker::write({}, path));
    EXPECT_EQ(contents(), R"({"providers":[]})");
    EXPECT_FALSE(marker::write({}, path));
    EXPECT_TRUE(marker::write({MCPProvider::pellam}, path));
    EXPECT_EQ(contents(), R"({"providers":["pellam"]})");
    EXPECT_FALSE(marker::write({MCPProvider::pellam}, path));
    EXPECT_EQ(marker::read(path), MCPProviderSet{MCPProvider::pellam});
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
        EXPECT_EQ(entry.path().filename(), "mcp-providers.json") << "no temporary file is left behind";
}

TEST_F(MarkerFile, AFolderThatCannotBeMadeIsReportedAndNothingIsWritten) {
    // A regular file stands where a folder is needed, so the folders below it cannot be created.
    std::ofstream(folder / "file") << "x";
    const std::string blocked = (folder / "file" / "sub" / "mcp-providers.json").string();
    EXPECT_THROW(marker::write({MCPProvider::pellam}, blocked), std::system_error);
}

TEST_F(MarkerFile, AFailedMoveIntoPlaceIsReportedAndLeavesNoTemporaryFile) {
    // A folder in the marker's place makes the final rename fail, even for root.
    fs::create_directories(fs::path(path) / "inside");
    EXPECT_THROW(marker::write({MCPProvider::pellam}, path), platform::FileError);
    EXPECT_TRUE(fs::is_directory(fs::path(path) / "inside"));
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path())) {
        EXPECT_EQ(entry.path().filename(), "mcp-providers.json");
        ++entries;
    }
    // The count also rules out an empty folder, for which the loop above would check nothing.
    EXPECT_EQ(entries, 1U);
}
