/*
 * Checks the functions that turn a selection reader's output into paths, word its failures, and
 * work out which folder a set of selected items shares. A selection is either a list of paths or a
 * failure with a sentence for the assistant, so the tests ask for one alternative by type. Most
 * inputs are plain strings for files that need not exist; only the shared-folder test makes a
 * folder on disk.
 */
#include "Tavlen/ai/files/AIFinderSelection.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tavlen {
namespace {

namespace Finder = AIFinderSelection;
using Paths = std::vector<fs::path>;

TEST(AIFinderSelection, ReadsOnePathALineWithoutBlanks) {
    EXPECT_EQ(Finder::urls("/a/one.mov\n/a/two.mov\n/b/three.mov\n\n"), (Paths{"/a/one.mov", "/a/two.mov", "/b/three.mov"}));
    // Blanks at both ends of a line are cut and lines of nothing else are dropped, while a path
    // named twice stays twice. U+2028 separates paths as a newline does, and "/a/../c/" is
    // normalised to "/c" without its last slash.
    EXPECT_EQ(Finder::urls("  /a/x.mov\t\r\n\n \n/a/x.mov\u2028/a/../c/\r"), (Paths{"/a/x.mov", "/a/x.mov", "/c"}));
    EXPECT_TRUE(Finder::urls(" \n\n").empty());
}

TEST(AIFinderSelection, LinuxHasNoSelectionAndSaysSo) {
    EXPECT_EQ(std::get<std::string>(Finder::runScript()), "");
    // Blank output becomes a failure with advice, not an empty list of paths.
    EXPECT_EQ(std::get<Finder::Failure>(Finder::selection(std::string(" \n"))).message,
              "Nothing is selected in the file manager and no file manager window is open. Ask the user to select the "
              "files or open the folder in the file manager, or to tell you the folder.");
    EXPECT_EQ(std::get<Paths>(Finder::selection(std::string("/a/b.mov\n"))), (Paths{"/a/b.mov"}));
    EXPECT_EQ(std::get<Finder::Failure>(Finder::selection(Finder::Failure{"x"})).message, "x");
}

TEST(AIFinderSelection, WordsFailuresByTheirCause) {
    const std::string refused =
        "The user has not allowed Orvik to see the file manager's selection. Ask them to tell you the folder instead.";
    // A refusal is told by the words, in either case, or by the number -1743; the exit code alone
    // does not decide it.
    EXPECT_EQ(Finder::failureMessage(1, "execution error: NOT AUTHORIZED to send Apple events"), refused);
    EXPECT_EQ(Finder::failureMessage(1, "Finder got an error (-1743)"), refused);
    EXPECT_EQ(Finder::failureMessage(1, "That is Not Allowed."), refused);
    EXPECT_EQ(Finder::failureMessage(2, "  boom\n"), "Orvik could not read the file manager's selection (the reader exited with 2: boom).");
    EXPECT_EQ(Finder::failureMessage(-3, ""), "Orvik could not read the file manager's selection (the reader exited with -3: ).");
}

TEST(AIFinderSelection, FindsTheFolderTheItemsShare) {
    const fs::path folder = fs::temp_directory_path() / ("orvik-finder-" + std::to_string(::getpid()));
    fs::create_directories(folder / "b");
    // The common folder is sought among the parents of the items: "/a/b/" has parent "/a" and
    // "/a/b/x.mov" has "/a/b", so they share "/a". No items at all give "/".
    const std::vector<std::pair<Paths, fs::path>> cases{
        {{"/a/b/one.mov", "/a/c/two.mov"}, "/a"},
        {{"/a/b/", "/a/c/"}, "/a"},
        {{"/a/b/", "/a/b/x.mov"}, "/a"},
        {{"/nowhere/at/all.mov"}, "/nowhere/at"},
        {{}, "/"},
        {{"/x.mov", "/y/z.mov"}, "/"}};
    for (const auto& [items, common] : cases) {
        const auto [found, narrowed] = Finder::commonFolder(items);
        EXPECT_EQ(found, common);
        EXPECT_EQ(narrowed, std::optional(items));
    }
    // A single item that is an existing folder is itself the answer, and without narrowing items
    // all of it gets listed.
    const auto [whole, none] = Finder::commonFolder({folder / "b"});
    EXPECT_EQ(whole, folder / "b");
    EXPECT_FALSE(none);
    fs::remove_all(folder);
}

TEST(AIFinderSelection, TellsWhatLiesInsideTheSelection) {
    // Paths are compared by whole components after ".." is resolved, so "/a/bc.mov" is not inside
    // "/a/b" though the letters match. An item lies inside itself, and an empty selection holds
    // nothing.
    const std::vector<std::tuple<fs::path, Paths, bool>> cases{
        {"/a/b/c.mov", {"/a/b"}, true},       {"/a/b", {"/a/b"}, true},         {"/a/bc.mov", {"/a/b"}, false},
        {"/a/x/../b/c.mov", {"/a/b/"}, true}, {"/Movies/Trip2", {"/Movies/Trip"}, false},
        {"/z.mov", {"/a", "/z.mov"}, true},   {"/z.mov", {}, false}};
    for (const auto& [file, items, inside] : cases) EXPECT_EQ(Finder::isInside(file, items), inside) << file;
}

}  // namespace
}  // namespace tavlen
