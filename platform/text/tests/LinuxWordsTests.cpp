// The words of Linux keys and of the file manager, row by row of the platform's word table, and
// the texts of the application that hold them.
#include <gtest/gtest.h>

#include "platform/text/LinuxWords.h"

#include <string_view>

using namespace platform::text;

namespace {

struct Row {
    std::string_view written;
    std::string_view shown;
};

}  // namespace

TEST(LinuxWords, KeyGlyphsReadAsTheDesktopNamesTheKeys) {
    const Row rows[] = {
        // ⌘ is Ctrl; a run is one combination in the desktop's order.
        {"\u2318S", "Ctrl+S"},
        {"\u2318\u21E7S", "Ctrl+Shift+S"},
        {"\u21E7\u2318S", "Ctrl+Shift+S"},
        {"\u21E7\u2318F", "Ctrl+Shift+F"},
        {"\u2318B", "Ctrl+B"},
        {"\u2318b", "Ctrl+B"},
        {"\u23181", "Ctrl+1"},
        {"\u2318-", "Ctrl+-"},
        {"\u2318=", "Ctrl+="},
        {"\u2318\u23CE", "Ctrl+Return"},
        // ⌥ is Alt, ⇧ is Shift, also without a key.
        {"\u2325Click", "Alt+Click"},
        {"\u2325", "Alt"},
        {"\u21E7", "Shift"},
        {"Track volume. Drag to adjust (\u21E7 for fine steps); \u2325-click or double-click for 0 dB.",
         "Track volume. Drag to adjust (Shift for fine steps); Alt+click or double-click for 0 dB."},
        // ⌫ is Backspace, alone or after a modifier.
        {"\u232B", "Backspace"},
        {"\u2318\u232B", "Ctrl+Backspace"},
        // The platform's full-screen key.
        {"Esc to shrink \u00B7 \u2303\u2318F for full screen", "Esc to shrink \u00B7 F11 for full screen"},
        // Keys the word table leaves as they read on Linux: Return, Control, Delete, Esc.
        {"\u23CE", "Return"},
        {"\u2303Click", "Ctrl+Click"},
        {"\u2326", "Delete"},
        {"\u238B", "Esc"},
        // The Mac's spelled names.
        {"Undo the latest edits in Orvik, like pressing Command-Z.", "Undo the latest edits in Orvik, like pressing Ctrl+Z."},
        {"Toolbar gear, File > Settings\u2026 and Command-comma open the same window and stores.",
         "Toolbar gear, File > Settings\u2026 and Ctrl+comma open the same window and stores."},
        {"Click again with Option held to select the clip underneath",
         "Click again with Alt held to select the clip underneath"},
        {"show settings\uFF1A\u5E94\u7528\u83DC\u5355\u91CC\u627E\u4E0D\u5230 \u2318, \u90A3\u4E00\u9879",
         "show settings\uFF1A\u5E94\u7528\u83DC\u5355\u91CC\u627E\u4E0D\u5230 Ctrl+, \u90A3\u4E00\u9879"},
        // Text without keys is kept, arrows of a details line too.
        {"\u2192 12 MB \u00B7 38% smaller", "\u2192 12 MB \u00B7 38% smaller"},
        {"Options and Commands", "Options and Commands"},
        {"", ""},
    };
    for (const Row& row : rows) EXPECT_EQ(keyGlyphs(row.written), row.shown) << row.written;
}

TEST(LinuxWords, TheFinderReadsAsTheFileManager) {
    const Row rows[] = {
        {"Show in Finder", "Show in Folder"},
        {"Reveal in Finder", "Show in Folder"},
        {"the Finder's selection", "the file manager's selection"},
        {"Orvik cannot read the Finder's selection.", "Orvik cannot read the file manager's selection."},
        {"it opens in the Finder", "it opens in the file manager"},
        {"Use what the user selected in Finder instead of path.",
         "Use what the user selected in the file manager instead of path."},
        {"Nothing is selected in Finder and no Finder window is open.",
         "Nothing is selected in the file manager and no file manager window is open."},
        {"open_folder (Finder selection)", "open_folder (file manager selection)"},
        {"The Finder shows it", "The file manager shows it"},
        // Words that only look like it stay.
        {"Show in Folder", "Show in Folder"},
        {"AIFinderSelection", "AIFinderSelection"},
        {"Finders keepers", "Finders keepers"},
    };
    for (const Row& row : rows) EXPECT_EQ(finderWords(row.written), row.shown) << row.written;
}
