// The upscale panel before any price: its header, the range options with their lengths and
// details, the canvas remark, and the opener's start values.
#include "Tavlen/cloud/upscale/ui/UpscalePanelRows.h"
#include "Tavlen/tests/cloud/upscale/ui/UpscalePanelRig.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using upscaletest::PanelRig;
using T = UpscaleTarget;

// Builds a panel on the rig with offers that have no prices, replacing whatever the setup held.
// The rig must outlive the panel, so callers declare it first.
std::unique_ptr<UpscalePanel> panelOf(PanelRig& rig, UpscalePanel::Setup setup) {
    setup.offers = std::make_unique<UpscaleOffers>(PellamAPI::standard());  // never loaded here
    return std::make_unique<UpscalePanel>(*rig.project, *rig.list, rig.spend, std::move(setup));
}

// The facts are rounded for reading: 29.97 frames per second becomes 30 fps, and 60 s becomes
// 1:00.
TEST(UpscalePanel, TheHeaderNamesTheClipAndTheOriginalsFacts) {
    PanelRig rig;
    auto panel = panelOf(rig, UpscalePanel::Setup::opening(rig.model(), "p1"));
    EXPECT_EQ(panel->headerLine()->text().toStdString(), "Holiday · 1920×1080 · 30 fps · 1:00");
    panel->show();
    // The width is checked only after show(), because it is the shown sheet that must have it.
    EXPECT_EQ(panel->width(), UpscalePanel::sheetWidth) << "shown, as wide as a sheet";
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(panel->upscaleButton()->isDefault()) << "Return presses Upscale";
    EXPECT_FALSE(panel->upscaleButton()->isEnabled()) << "no price yet";
}

// The rig's clip uses 20 to 24 s, and the optional second clip uses 40 to 48 s of the same file.
// The second use adds a middle option and, being longer, is chosen at the start.
TEST(UpscalePanel, TheRangeOptionsFollowTheUsesOfTheFile) {
    struct Case {
        const char* what;
        bool secondUse;
        std::vector<std::string> titles;
        UpscaleRangeChoice start;
    };
    const Case cases[] = {
        {"one use", false, {"This clip only", "Whole file"}, UpscaleRangeChoice::thisClip},
        {"a longer second use", true,
         {"This clip only", "Longest use in this project (recommended)", "Whole file"}, UpscaleRangeChoice::longestUse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The clips are fixed in the rig's constructor, so each case needs its own rig.
        PanelRig rig(c.secondUse);
        auto panel = panelOf(rig, UpscalePanel::Setup::opening(rig.model(), "p1"));
        EXPECT_EQ(panel->choice(), c.start);
        std::vector<std::string> titles;
        // Gathered into one list so that a single comparison covers the number, wording and order
        // of the options.
        for (const UpscaleRangeOption* o : panel->rangeOptions()) titles.push_back(o->titleLabel()->text().toStdString());
        EXPECT_EQ(titles, c.titles);
        // The clip's own range comes first and the whole file last in both cases. Only the middle
        // option depends on the second use, so index 1 is read under the condition below.
        const UpscaleRangeOption& own = *panel->rangeOptions().front();
        EXPECT_EQ(own.detailLabel()->text().toStdString(), "4.0 s used, plus 1.0 s of handles on each side");
        EXPECT_EQ(own.lengthLabel()->text().toStdString(), "6.0 s");
        EXPECT_EQ(panel->rangeOptions().back()->lengthLabel()->text().toStdString(), "60.0 s");
        EXPECT_EQ(panel->rangeOptions().back()->detailLabel()->text().toStdString(), "Every use now and any future trim");
        // The line does not exist at all without a second use; the pointer is null, so its text
        // may only be read inside the branch.
        EXPECT_EQ(panel->alsoUsedLine() != nullptr, c.secondUse);
        if (c.secondUse) {
            EXPECT_EQ(panel->alsoUsedLine()->text().toStdString(),
                      "This file is also used by another clip in this project (8.0 s). Upscaling the longest range "
                      "covers both places.");
            EXPECT_EQ(panel->rangeOptions()[1]->detailLabel()->text().toStdString(),
                      "8.0 s used by another clip, plus handles; covers this clip too");
            // 8 s of use and one second of handles on each side: 39 to 49 s, or 10 s.
            EXPECT_EQ(panel->rangeOptions()[1]->lengthLabel()->text().toStdString(), "10.0 s");
            EXPECT_TRUE(panel->rangeOptions()[1]->mark()->isOn());
        }
        // A click on an option chooses it.
        QTest::mouseClick(panel->rangeOptions().back(), Qt::LeftButton);
        EXPECT_EQ(panel->choice(), UpscaleRangeChoice::wholeFile);
        EXPECT_TRUE(panel->rangeOptions().back()->mark()->isOn());
        // The length line follows the choice, so it must now give the file's 60 s whichever option
        // was chosen first.
        EXPECT_EQ(panel->lengthLine()->text().toStdString(), "Pellam credits for 60.0 s of video");
    }
}

// The handles the detail names are the ones the stretch has: none for a clip that uses the whole
// file, one side only at the file's start.
TEST(UpscalePanel, TheClipsDetailNamesTheHandlesTheStretchHas) {
    struct Case {
        double start, length;
        const char* detail;
        const char* shown;
    };
    // Handles are one second on each side, cut off at the ends of the 60 s file. A clip from 0 to
    // 4 s becomes 0 to 5 s, one from 58 to 60 s becomes 57 to 60 s, and a clip of the whole file
    // gets none.
    const Case cases[] = {
        {20, 4, "4.0 s used, plus 1.0 s of handles on each side", "6.0 s"},
        {0, 60, "60.0 s used, with no handles", "60.0 s"},
        {0, 4, "4.0 s used, plus 0.0 s of handles before and 1.0 s after", "5.0 s"},
        {58, 2, "2.0 s used, plus 1.0 s of handles before and 0.0 s after", "3.0 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        PanelRig rig(false, CanvasRatio::wide16x9, c.start, c.length);
        auto panel = panelOf(rig, UpscalePanel::Setup::opening(rig.model(), "p1"));
        const UpscaleRangeOption& own = *panel->rangeOptions().front();
        EXPECT_EQ(own.detailLabel()->text().toStdString(), c.detail);
        EXPECT_EQ(own.lengthLabel()->text().toStdString(), c.shown);
    }
}

// Only a target above the canvas's short side brings the warning: 1440 over 1080 does. An equal or
// smaller target, such as 1080 on a 2160 canvas, gets the same "Matches" text.
TEST(UpscalePanel, TheCanvasRemarkOnlyTellsWhetherTheTargetExceedsTheCanvas) {
    struct Case {
        int canvas;
        T target;
        bool larger;
    };
    const Case cases[] = {
        {1080, T::p1440, true}, {1080, T::p1080, false}, {2160, T::p1080, false},
        {2160, T::p1440, false}, {2160, T::p2160, false}, {1440, T::p2160, true},
    };
    PanelRig rig;
    for (const Case& c : cases) {
        UpscalePanel::Setup setup = UpscalePanel::Setup::opening(rig.model(), "p1");
        // Canvas and target are set after opening(), so its default target plays no part. Only the
        // setup's copy of the model changes, which lets one rig serve all cases.
        setup.model.canvasShortSide = c.canvas;
        setup.target = c.target;
        auto panel = panelOf(rig, std::move(setup));
        EXPECT_EQ(panel->canvasRemark()->text().toStdString(),
                  c.larger ? "Larger than the canvas: raise the canvas size too, or the export will scale it back down."
                           : "Matches the canvas.")
            << c.canvas << " " << rawValue(c.target);
        EXPECT_TRUE(panel->targetButton(c.target)->isChecked());
    }
}

// With this original the starting target follows the canvas's short side, for example p1440 on a
// canvas of 1440.
TEST(UpscalePanel, TheOpenerStartsOnTheDefaultTarget) {
    struct Case {
        int canvas;
        T target;
    };
    // A 1920×1080 original.
    const Case cases[] = {{2160, T::p2160}, {1080, T::p1080}, {1440, T::p1440}};
    PanelRig rig;
    for (const Case& c : cases) {
        UpscalePanelModel model = rig.model();
        // Set before opening() this time, because opening() derives the target from it.
        model.canvasShortSide = c.canvas;
        const UpscalePanel::Setup setup = UpscalePanel::Setup::opening(model, "p1");
        EXPECT_EQ(setup.target, c.target) << c.canvas;
        // No model is chosen yet; the panel picks one when the catalogue is known.
        EXPECT_FALSE(setup.tierID);
    }
}

}  // namespace
}  // namespace tavlen
