// The recorder's windows as the coordinator drives them, offscreen: a choice answers once, and a
// choice the recorder closes (or replaces with a new one) answers nothing, although the overlay
// answers its own closing as a cancellation.
#include "Tavlen/editor/recording/QtScreenRecordingWindows.h"
#include "Tavlen/editor/recording/RegionOverlayPanel.h"
#include "Tavlen/editor/recording/RegionSelectionView.h"
#include "Tavlen/editor/recording/ScreenRecordingRegionPanel.h"
#include "Tavlen/tests/editor/QtTestApp.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace tavlen;

namespace {

class RecorderWindows : public ::testing::Test {
protected:
    void SetUp() override { tavlen::testing::app(); }
    void TearDown() override {
        windows.reset();
        QCoreApplication::processEvents();
    }
    // Opens the region overlay; the answers it gives land in `answers`.
    void chooseRegion() {
        windows->chooseSource(ScreenRecordingOptions::SourceKind::region, RegionAspectRatio::free, false,
                              [this](ScreenRecordingSourceChoice choice) { answers.push_back(std::move(choice)); });
        ASSERT_NE(windows->regionPanel(), nullptr);
        ASSERT_FALSE(windows->regionPanel()->panels().empty());
    }
    RegionSelectionView* overlay() const { return windows->regionPanel()->panels().front()->selectionView(); }

    std::unique_ptr<QtScreenRecordingWindows> windows = std::make_unique<QtScreenRecordingWindows>();
    std::vector<ScreenRecordingSourceChoice> answers;
};

TEST_F(RecorderWindows, EscapeOnTheOverlayAnswersOnceAsACancellation) {
    chooseRegion();
    QTest::keyClick(overlay(), Qt::Key_Escape);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers.front().isCancelled());
    windows->closeSourceChoice();  // after the answer: nothing more
    QCoreApplication::processEvents();
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(RecorderWindows, AChoiceTheRecorderClosesOrReplacesAnswersNothing) {
    chooseRegion();
    windows->closeSourceChoice();
    EXPECT_EQ(windows->regionPanel(), nullptr);
    EXPECT_TRUE(answers.empty());

    chooseRegion();
    chooseRegion();  // the second closes the first without an answer
    EXPECT_TRUE(answers.empty());
    QTest::keyClick(overlay(), Qt::Key_Return);
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers.front().chosen.has_value());
    EXPECT_TRUE(answers.front().chosen->source.displayID().has_value());
}

}  // namespace
