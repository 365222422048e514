// The queue list: what each row says for each state of its job, which actions it offers, and
// that the list follows the queue (empty state, rows kept by id).
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "Tavlen/tools/queueviews/EncodeQueueListView.h"
#include "Tavlen/tools/queueviews/QueueStatusSymbol.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tavlen;
using Status = EncodeItem::Status;

namespace {

// Checks the text and widgets of a queue row against hand-made items, with no encode run. The two
// helpers build those items: one gives the facts of a 75-second 1080p clip with a chosen file
// size, the other an item in a chosen state, with or without such facts. The first test compares
// the details line as plain text; the others build a row from a queue and an item, show it and
// read its widgets.
MediaInfo probed(std::int64_t bytes) {
    MediaInfo info;
    info.duration = 75;
    info.displaySize = {1920, 1080};
    info.frameRate = 30;
    info.fileBytes = bytes;
    return info;
}

EncodeItem itemIn(Status status, std::optional<MediaInfo> info = std::nullopt) {
    EncodeItem item;
    item.inputURL = "/videos/holiday clip.mov";
    item.outputURL = "/videos/holiday clip_compressed.mp4";
    item.status = status;
    item.info = std::move(info);
    return item;
}

}  // namespace

TEST(EncodeQueueRowText, TheDetailsLineOfEachState) {
    struct Case {
        const char* name;
        EncodeItem item;
        std::string expected;
    };
    // Sizes are shown in decimal megabytes, so 50,000,000 bytes read as 50 MB. The speed 1.83 is
    // cut to one decimal, and 185 seconds become 3 minutes.
    EncodeItem running = itemIn(Status::running, probed(50'000'000));
    running.progress = 0.42;
    running.speed = 1.83;
    running.etaSeconds = 185;
    EncodeItem runningBare = itemIn(Status::running);
    // Rounds to 100% although the job still runs. Without probed facts the line starts at the
    // percentage.
    runningBare.progress = 0.999;
    EncodeItem finished = itemIn(Status::finished, probed(50'000'000));
    // 31 of 50 MB is 0.62 of the source, hence 38% smaller; below, 15 of 10 MB is 1.5 times, hence
    // 50% larger.
    finished.outputBytes = 31'000'000;
    EncodeItem finishedLarger = itemIn(Status::finished, probed(10'000'000));
    finishedLarger.outputBytes = 15'000'000;
    // A source of 0 bytes gives no ratio to work out: both sizes become dashes and the percentage
    // is left out.
    EncodeItem finishedZero = itemIn(Status::finished, probed(0));
    finishedZero.outputBytes = 0;
    // With outputBytes left unset, the arrow and the size after it are dropped altogether.
    EncodeItem finishedUnknown = itemIn(Status::finished, probed(50'000'000));
    EncodeItem failed = itemIn(Status::failed);
    failed.errorMessage = "Invalid data found when processing input";
    // Probing and failed jobs expect an empty line. The failed one carries a message, which
    // belongs to the row's error label and must not be repeated here.
    const Case cases[] = {
        {"waiting, not probed", itemIn(Status::waiting), "Waiting"},
        {"waiting, probed", itemIn(Status::waiting, probed(50'000'000)), "1920×1080 · 1:15 · 50 MB · Waiting"},
        {"probing", itemIn(Status::probing), ""},
        {"running", running, "1920×1080 · 1:15 · 50 MB · 42% · 1.8× · 3 min left"},
        {"running without speed or time", runningBare, "100%"},
        {"finished", finished, "1920×1080 · 1:15 · 50 MB · → 31 MB · 38% smaller"},
        {"finished larger", finishedLarger, "1920×1080 · 1:15 · 10 MB · → 15 MB · 50% larger"},
        {"finished, sizes 0", finishedZero, "1920×1080 · 1:15 · — · → —"},
        {"finished, output size unknown", finishedUnknown, "1920×1080 · 1:15 · 50 MB"},
        {"failed", failed, ""},
        {"cancelled", itemIn(Status::cancelled), "Cancelled"},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeQueueRow::detailsLine(c.item), c.expected) << c.name;
}

TEST(EncodeQueueRowView, EachStateOffersItsActionsAndMarks) {
    mediatest::app();
    EncodeQueue queue("_compressed", false, std::nullopt);
    struct Case {
        Status status;
        QueueStatusSymbol::Mark mark;
        bool reveal, cancel, remove, progress;
    };
    using Mark = QueueStatusSymbol::Mark;
    // Jobs not yet ended can be cancelled, ended ones removed, and a waiting one offers both.
    // Reveal needs a finished output, and the bar needs a running encode.
    const Case cases[] = {
        {Status::waiting, Mark::clock, false, true, true, false},
        {Status::probing, Mark::spinner, false, true, false, false},
        {Status::running, Mark::spinner, false, true, false, true},
        {Status::finished, Mark::checkmark, true, false, true, false},
        {Status::failed, Mark::failure, false, false, true, false},
        {Status::cancelled, Mark::slash, false, false, true, false},
    };
    for (const Case& c : cases) {
        EncodeQueueRow row(queue, itemIn(c.status));
        // Qt reports a child as not visible while its parent is hidden, so the row must be shown
        // before the checks below mean anything.
        row.show();
        SCOPED_TRACE(std::string(rawValue(c.status)));
        EXPECT_EQ(row.statusSymbol()->mark(), c.mark);
        EXPECT_EQ(row.statusSymbol()->isSpinning(), c.mark == Mark::spinner);
        EXPECT_EQ(row.revealButton()->isVisible(), c.reveal);
        ASSERT_NE(row.revealButton()->findChild<InstantHelpModifier*>(), nullptr);
        EXPECT_EQ(row.revealButton()->findChild<InstantHelpModifier*>()->label(), "Show in Folder");
        EXPECT_EQ(row.cancelButton()->isVisible(), c.cancel);
        EXPECT_EQ(row.removeButton()->isVisible(), c.remove);
        EXPECT_EQ(row.progressBar()->isVisible(), c.progress);
        // Holds for the failed case too, since its item has no message to show.
        EXPECT_FALSE(row.errorLabel()->isVisible());
        // The input's name with its extension; the output's name is not shown.
        EXPECT_EQ(row.nameLabel()->text(), "holiday clip.mov");
    }
}

TEST(EncodeQueueRowView, AFailureShowsItsMessageSelectableAndAtMostThreeLinesHigh) {
    mediatest::app();
    EncodeQueue queue("_compressed", false, std::nullopt);
    EncodeItem failed = itemIn(Status::failed);
    std::string message = "ffmpeg could not read the input: Invalid data found when processing input.";
    // Brings the message to 278 characters, so that it has to wrap at the row's width of 420
    // pixels.
    for (int i = 0; i < 6; ++i) message += " And more words that make it long.";
    failed.errorMessage = message;
    EncodeQueueRow row(queue, failed);
    row.resize(420, 200);
    row.show();
    EXPECT_TRUE(row.errorLabel()->isVisible());
    // The label keeps the full text even when its height is limited, so nothing is cut from the
    // string itself.
    EXPECT_EQ(row.errorLabel()->text().toStdString(), message);
    EXPECT_TRUE(row.errorLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The 2 pixels leave room for rounding and margins around three lines.
    EXPECT_LE(row.errorLabel()->height(), row.errorLabel()->fontMetrics().lineSpacing() * 3 + 2);
}
