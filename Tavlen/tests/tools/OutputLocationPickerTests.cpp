// The output folder line: what it says, and that a chosen folder or a reset renames the
// waiting items' outputs while a running item keeps its own.
#include "Tavlen/tests/media/MediaTestApp.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "Tavlen/editor/widgets/ElidedLabel.h"
#include "Tavlen/tools/queueviews/OutputLocationPicker.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

struct Folders {
    Folders() {
        std::string tmpl = (fs::temp_directory_path() / "orvik-picker-XXXXXX").string();
        root = fs::canonical(::mkdtemp(tmpl.data()));
        fs::create_directories(root / "sources");
        fs::create_directories(root / "Finished exports of the summer holiday in the mountains");
    }
    ~Folders() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
};

EncodeItem waitingItem(const fs::path& input, const fs::path& output, EncodeItem::Status status) {
    EncodeItem item;
    item.inputURL = input;
    item.outputURL = output;
    item.status = status;
    return item;
}

}  // namespace

TEST(OutputLocationPickerView, ChoosingAndResettingTheFolder) {
    mediatest::app();
    Folders folders;
    const fs::path chosen = folders.root / "Finished exports of the summer holiday in the mountains";
    const fs::path source = folders.root / "sources" / "clip.mov";
    std::ofstream(chosen / "clip_compressed.mp4") << "taken";
    EncodeQueue queue("_compressed", false, std::nullopt);
    queue.append(waitingItem(source, folders.root / "sources" / "clip_compressed.mp4", EncodeItem::Status::waiting));
    const fs::path runningOutput = folders.root / "sources" / "other_compressed.mp4";
    queue.append(waitingItem(folders.root / "sources" / "other.mov", runningOutput, EncodeItem::Status::running));

    OutputLocationPicker picker(queue);
    picker.resize(260, 30);
    picker.show();
    EXPECT_EQ(picker.folderLabel()->fullText(), "Same folder as source");
    EXPECT_FALSE(picker.resetButton()->isVisible());
    EXPECT_EQ(picker.chooseButton()->text(), "Choose…");

    // A cancelled panel keeps the choice.
    picker.setFolderPanel([] { return std::nullopt; });
    picker.chooseButton()->click();
    EXPECT_EQ(queue.outputDirectory(), std::nullopt);

    picker.setFolderPanel([&] { return std::optional<fs::path>(chosen); });
    picker.chooseButton()->click();
    EXPECT_EQ(queue.outputDirectory(), chosen);
    EXPECT_EQ(picker.folderLabel()->fullText().toStdString(), chosen.filename().string());
    // Too long for the line: shortened in the middle.
    EXPECT_NE(picker.folderLabel()->text(), picker.folderLabel()->fullText());
    EXPECT_TRUE(picker.folderLabel()->text().contains(QChar(0x2026)));
    EXPECT_TRUE(picker.resetButton()->isVisible());
    // The waiting item now writes into the folder, past the name already there; the running one
    // keeps writing where it started.
    EXPECT_EQ(queue.items()[0].outputURL.parent_path(), chosen);
    EXPECT_NE(queue.items()[0].outputURL, chosen / "clip_compressed.mp4");
    EXPECT_EQ(queue.items()[1].outputURL, runningOutput);

    picker.setFolderPanel([] { return std::nullopt; });
    picker.chooseButton()->click();
    EXPECT_EQ(queue.outputDirectory(), chosen);

    picker.resetButton()->click();
    EXPECT_EQ(queue.outputDirectory(), std::nullopt);
    EXPECT_EQ(picker.folderLabel()->fullText(), "Same folder as source");
    EXPECT_FALSE(picker.resetButton()->isVisible());
    EXPECT_EQ(queue.items()[0].outputURL, folders.root / "sources" / "clip_compressed.mp4");
}
