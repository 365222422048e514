// The command preview: the shown and copied line is the job's argument list, quoted so that a
// POSIX shell reads back exactly the same words.
#include "Tavlen/tests/media/MediaTestApp.h"
#include "Tavlen/tools/queueviews/CommandPreview.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tavlen;

namespace {

// The words /bin/sh reads from `line`, each printed NUL-terminated by the shell itself.
std::vector<std::string> wordsByShell(const std::string& line) {
    QProcess sh;
    // The line is pasted unescaped into the script, so sh itself does the splitting and unquoting:
    // `a 'b c'` becomes two words, `a` and `b c`. `set --` makes them the positional parameters
    // even if one starts with a dash, and `for w` without a list walks them.
    sh.start("/bin/sh", {"-c", QString::fromStdString("set -- " + line + "; for w; do printf '%s\\0' \"$w\"; done")});
    EXPECT_TRUE(sh.waitForFinished(30000));
    std::vector<std::string> words;
    const QByteArray out = sh.readAllStandardOutput();
    std::string current;
    for (char c : out) {
        // A NUL cannot occur inside a shell word, so it ends one unambiguously, and an empty
        // argument still comes out as an empty string.
        if (c == '\0') {
            words.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return words;
}

// Equal paths give equal commands, so a test can build the job twice and compare the results.
FFmpegCommand job(std::string input, std::string output) {
    FFmpegCommand c;
    c.inputPath = std::move(input);
    c.outputPath = std::move(output);
    c.mode = FFmpegCommand::Encode{};
    c.hasAudio = true;
    c.audioCanCopy = true;
    c.useHardwareDecode = true;
    c.sourceWidth = 1920;
    c.sourceHeight = 1080;
    return c;
}

}  // namespace

TEST(CommandPreviewView, CopiesTheLineThatTheShellSplitsIntoTheJobsWords) {
    mediatest::app();
    CommandPreview preview("ffmpeg", false);
    // Unquoted, these paths would break in several ways: the spaces split them, the apostrophe
    // opens a quote, `[1]` is a glob pattern and `$x` is expanded.
    preview.setCommand(job("/tmp/My Clips/it's [1] $x.mov", "/tmp/My Clips/it's [1] $x_compressed.mp4"));
    const std::vector<std::string> args = FFmpegArgumentBuilder::arguments(
        job("/tmp/My Clips/it's [1] $x.mov", "/tmp/My Clips/it's [1] $x_compressed.mp4"));
    EXPECT_EQ(preview.shownCommand().arguments, args);
    EXPECT_EQ(preview.commandLine().rfind("ffmpeg -hide_banner ", 0), 0u) << preview.commandLine();

    QClipboard* clipboard = QGuiApplication::clipboard();
    // The clipboard takes ownership in setMimeData, so this object is not deleted here.
    auto* before = new QMimeData;
    before->setHtml("<b>old</b>");
    before->setData("application/x-other", "x");
    clipboard->setMimeData(before);
    preview.copyCommand();
    const QString first = clipboard->text();
    EXPECT_EQ(first.toStdString(), preview.commandLine());
    // Only the plain line is left on the clipboard.
    EXPECT_FALSE(clipboard->mimeData()->hasHtml());
    EXPECT_FALSE(clipboard->mimeData()->hasFormat("application/x-other"));
    // Copying again must replace the text with the same line, not add to it.
    preview.copyCommand();
    EXPECT_EQ(clipboard->text(), first);

    // The argument list leaves out the program name, which the copied line starts with.
    std::vector<std::string> expected = {"ffmpeg"};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(wordsByShell(first.toStdString()), expected);
}

TEST(CommandPreviewView, FoldedAwayUntilItsHeaderOpensIt) {
    mediatest::app();
    CommandPreview preview("ffmpeg", false);
    preview.setCommand(job("/tmp/a.mov", "/tmp/a_compressed.mp4"));
    // A child widget counts as visible only once its window is shown; without this the folded
    // checks would pass for the wrong reason.
    preview.show();
    EXPECT_EQ(preview.header()->text(), "Equivalent ffmpeg command");
    EXPECT_FALSE(preview.copyButton()->isVisible());
    EXPECT_FALSE(preview.lineLabel()->isVisible());
    preview.header()->click();
    EXPECT_TRUE(preview.isExpanded());
    EXPECT_TRUE(preview.copyButton()->isVisible());
    EXPECT_EQ(preview.copyButton()->text(), "Copy command");
    // Shown whole, on one line, never wrapped or shortened.
    EXPECT_EQ(preview.lineLabel()->text().toStdString(), preview.commandLine());
    EXPECT_FALSE(preview.lineLabel()->wordWrap());
    // The line follows a changed job at once.
    preview.setCommand(job("/tmp/b.mov", "/tmp/b_compressed.mp4"));
    // Checked while still expanded and with no event processing in between, so setCommand itself
    // has to update the label.
    EXPECT_NE(preview.lineLabel()->text().indexOf("file:/tmp/b.mov"), -1);
    preview.header()->click();
    EXPECT_FALSE(preview.copyButton()->isVisible());
}
