// The control panel's row as the model drives it, and where the panel goes on screen.
#include "Tavlen/editor/recording/ControlPanelPlacement.h"
#include "Tavlen/editor/recording/ControlPanelView.h"
#include "Tavlen/editor/recording/ScreenRecordingControlPanel.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/tests/editor/QtTestApp.h"
#include "model/project/Localized.h"
#include "Tavlen/tests/editor/widgets/ToneInkMatch.h"
#include "Tavlen/editor/workspace/AppTheme.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QStyle>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace tavlen {
namespace {

// What the row shows, read off its parts.
struct RowLook {
    bool number = false;
    QString numberText;
    bool starting = false;
    bool spinner = false;
    bool finalizing = false;
    bool dot = false;
    bool time = false;
    QString timeText;
    bool stopEnabled = false;
};

// Asks isVisibleTo(window) instead of isVisible(), because these tests read the row while its
// window has not been shown, and isVisible() would then be false for every part. isVisibleTo tells
// whether a part would show if the window did, which is what the model decides.
RowLook lookOf(const ControlPanelView& view) {
    const QWidget* top = view.window();
    RowLook look;
    look.number = view.countdownNumber()->isVisibleTo(top);
    look.numberText = view.countdownNumber()->text();
    look.starting = view.startingText()->isVisibleTo(top);
    look.spinner = view.spinner()->isVisibleTo(top);
    look.finalizing = view.finalizingText()->isVisibleTo(top);
    look.dot = view.recordingDot()->isVisibleTo(top);
    look.time = view.elapsedText()->isVisibleTo(top);
    look.timeText = view.elapsedText()->text();
    look.stopEnabled = view.stopButton()->isEnabled();
    return look;
}

class ControlPanelRow : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, so this must stay above `panel`: Qt
    // aborts when a widget is made before the QApplication. The comma expression runs
    // testing::app() for its effect and keeps only the `true`.
    bool appMade_ = (testing::app(), true);  // before the panel's widgets
    // The action captures `this` and touches `stops`, which is declared after the panel and set to
    // 0 after it. That works because the action runs on a click, when the whole fixture stands.
    ScreenRecordingControlPanel panel{ScreenRecordingPanelPlacement::topCenter, [this] { ++stops; }};
    int stops = 0;
};

TEST_F(ControlPanelRow, BeforeTheFirstTickShowsTheRedDotAndAnEmDash) {
    const RowLook look = lookOf(panel.view());
    EXPECT_TRUE(look.dot);
    EXPECT_TRUE(look.time);
    EXPECT_EQ(look.timeText, QString::fromUtf8("—"));
    EXPECT_FALSE(look.number || look.starting || look.spinner || look.finalizing);
    EXPECT_TRUE(look.stopEnabled);
    // The placement tests further down count on this size: they use 116, half of 232, to centre
    // the panel and 44 to lift it off the bottom edge.
    EXPECT_EQ(panel.panel()->size(), QSize(232, 44));
}

// One panel goes through the steps in order, so each step also checks that the one before left
// nothing behind. The last step removes the countdown and must bring back the dot and the time.
TEST_F(ControlPanelRow, TheCountdownShowsItsNumberUntilZeroThenTheTimeComesBack) {
    struct Step {
        std::optional<int> countdown;
        bool number;
        const char* numberText;
        // Stays true at 0 and -1: "Starting…" belongs to having a countdown at all, while the
        // number also needs a value above 0.
        bool starting;
    } const steps[] = {{3, true, "3", true}, {2, true, "2", true}, {1, true, "1", true},
                       {0, false, nullptr, true}, {-1, false, nullptr, true}, {std::nullopt, false, nullptr, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.countdown ? std::to_string(*s.countdown) : std::string("none"));
        panel.model().setCountdown(s.countdown);
        const RowLook look = lookOf(panel.view());
        EXPECT_EQ(look.number, s.number);
        // At 0 and below, and with no countdown, the number is hidden, so its text is left
        // unchecked there.
        if (s.numberText) {
            EXPECT_EQ(look.numberText, QString(s.numberText));
        }
        EXPECT_EQ(look.starting, s.starting);
        // The dot and the time depend on whether the optional holds a value, not on the value: a
        // countdown of 0 still hides them.
        EXPECT_EQ(look.dot, !s.countdown);
        EXPECT_EQ(look.time, !s.countdown);
        EXPECT_FALSE(look.spinner);
    }
    EXPECT_EQ(panel.view().startingText()->text(), QString::fromUtf8("Starting…"));
    // The number is red (as far as it reads), bold and of fixed-width digits.
    const QLabel* number = panel.view().countdownNumber();
    // The loop ended without a countdown, so the label is hidden by now; its colour and font are
    // checked all the same, as they don't depend on its being shown.
    EXPECT_TRUE(testing::readsInTone(*number, QColor(255, 59, 48)));
    EXPECT_TRUE(number->font().bold());
}

// The seconds are rounded before they are split into fields: 59.5 becomes 60 and reads "1:00",
// while 3599.4 becomes 3599 and stays "59:59". From 3600 on the hours appear and the minutes get
// two digits: 3725 = 1 × 3600 + 2 × 60 + 5 reads "1:02:05". Zero and negative values read as the
// dash.
TEST_F(ControlPanelRow, ElapsedTimesReadAsMinutesOrHours) {
    struct Case {
        double elapsed;
        const char* shown;
    } const cases[] = {{0, "—"}, {-5, "—"}, {1.4, "0:01"}, {59.5, "1:00"}, {61, "1:01"}, {3599.4, "59:59"},
                       {3600, "1:00:00"}, {3725, "1:02:05"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        panel.model().setElapsed(c.elapsed);
        EXPECT_EQ(lookOf(panel.view()).timeText, QString::fromUtf8(c.shown));
    }
    // The model still holds the last case's value; the negative time set next must then be stored
    // as 0, not merely displayed as the dash.
    EXPECT_EQ(panel.model().elapsed(), 3725);
    panel.model().setElapsed(-2);
    EXPECT_EQ(panel.model().elapsed(), 0) << "never below 0";
}

TEST_F(ControlPanelRow, FinalizingDisablesStopAndShowsTheSpinnerUnlessTheCountdownRuns) {
    // A time above 0 is set first, so that the dot and time have something to show and finalizing
    // is what hides them.
    panel.model().setElapsed(12);
    panel.model().setFinalizing(true);
    RowLook look = lookOf(panel.view());
    EXPECT_FALSE(look.stopEnabled);
    EXPECT_TRUE(look.spinner);
    EXPECT_TRUE(look.finalizing);
    EXPECT_FALSE(look.dot || look.time || look.number || look.starting);
    EXPECT_EQ(panel.view().finalizingText()->text(), QString::fromUtf8("Finalizing…"));

    panel.model().setCountdown(2);  // the countdown wins
    look = lookOf(panel.view());
    EXPECT_TRUE(look.number);
    EXPECT_TRUE(look.starting);
    EXPECT_FALSE(look.spinner || look.finalizing);
    // The countdown decides which parts are visible, but it doesn't give Stop back: that follows
    // the finalizing flag, which is still set.
    EXPECT_FALSE(look.stopEnabled) << "Stop stays off while finishing";
}

TEST_F(ControlPanelRow, StopRunsTheActionOnlyWhileEnabled) {
    QPushButton* stop = panel.view().stopButton();
    EXPECT_EQ(stop->text(), QString("Stop"));
    EXPECT_FALSE(stop->icon().isNull());
    stop->click();
    EXPECT_EQ(stops, 1);
    panel.model().setFinalizing(true);
    // QPushButton::click() does nothing on a disabled button, so the count stays at 1 from the
    // first click.
    stop->click();
    EXPECT_EQ(stops, 1);
}

TEST_F(ControlPanelRow, StopCarriesItsInstantHelp) {
    // The help is looked up as a child object of the button itself, so it has to be parented there
    // to be found.
    auto* help = panel.view().stopButton()->findChild<InstantHelpModifier*>();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->label(), QString("Stop recording and finish writing the file"));
    EXPECT_FALSE(help->shortcut().has_value());
}

TEST_F(ControlPanelRow, TextsFollowTheInterfaceLanguage) {
    // The brackets mark a text that went through the lookup; one that bypassed it would come back
    // bare.
    setLocalizedLookup([](std::string_view english) { return "[" + std::string(english) + "]"; });
    // The fixture made the panel before this lookup was set, so its texts are still the plain ones
    // until they are read again.
    panel.view().retranslate();
    panel.model().setCountdown(2);
    EXPECT_EQ(panel.view().startingText()->text(), QString::fromUtf8("[Starting…]"));
    EXPECT_EQ(panel.view().finalizingText()->text(), QString::fromUtf8("[Finalizing…]"));
    EXPECT_EQ(panel.view().stopButton()->text(), QString("[Stop]"));
    auto* help = panel.view().stopButton()->findChild<InstantHelpModifier*>();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->label(), QString("[Stop recording and finish writing the file]"));
    // The lookup is set by a free function and not on the panel, so it is emptied here to let the
    // texts go back to English; the retranslate after it shows that they do.
    setLocalizedLookup({});
    panel.view().retranslate();
    EXPECT_EQ(panel.view().stopButton()->text(), QString("Stop"));
}

TEST_F(ControlPanelRow, TheWarningLineShowsInOrangeOnlyWhenSet) {
    const QLabel* warning = panel.view().warningText();
    EXPECT_FALSE(warning->isVisibleTo(panel.panel()));
    panel.model().setWarning(std::string("Low disk space — stopping soon."));
    EXPECT_TRUE(warning->isVisibleTo(panel.panel()));
    EXPECT_EQ(warning->text(), QString::fromUtf8("Low disk space — stopping soon."));
    EXPECT_TRUE(testing::readsInTone(*warning, QColor(255, 149, 0))) << "orange, and readable";
    // QRect::bottom() is the last row inside the rectangle, so this leaves at least one free row
    // under the line: in a view 44 high the text may reach row 42, and row 43 stays empty.
    EXPECT_LE(warning->geometry().bottom(), panel.view().height() - 2);
    panel.model().setWarning(std::nullopt);
    EXPECT_FALSE(warning->isVisibleTo(panel.panel()));
}

// While the file is finished Stop is disabled on a muted fill; its word must still read there, in
// every theme (the window's colour on that fill read at about 2:1).
TEST_F(ControlPanelRow, ADisabledStopStillReadsInEveryTheme) {
    // Both theme palettes are built from the style's own palette, not from the application's
    // current one, so the result doesn't hang on a theme set elsewhere.
    const QPalette style = QApplication::style()->standardPalette();
    const std::pair<const char*, QPalette> themes[] = {
        {"forest", AppThemes::palette(AppTheme::forest, style)},
        {"classic", AppThemes::palette(AppTheme::classic, style)},
    };
    // Finalizing is what disables Stop; the assertion in the loop makes sure the picture is of the
    // disabled look.
    panel.model().setElapsed(3);
    panel.model().setFinalizing(true);
    for (const auto& [name, colours] : themes) {
        SCOPED_TRACE(name);
        // The palette is set on the view and reaches the button by Qt's inheritance, so the
        // application's palette stays as it was.
        panel.view().setPalette(colours);
        QPushButton* stop = panel.view().stopButton();
        // grab() draws the button at its current size, so it gets its natural one first, with room
        // for symbol and word.
        stop->resize(stop->sizeHint());
        ASSERT_FALSE(stop->isEnabled());
        // RGB32 gives each pixel full alpha, so equal colours land on the same key when they are
        // counted.
        const QImage picture = stop->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The fill is the commonest colour; the word's stems the farthest from it. The right half
        // holds only the word, not the symbol before it.
        std::map<QRgb, int> counts;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) ++counts[picture.pixel(x, y)];
        // Compares the counts, not the colours: the element found is the colour with the most
        // pixels, and its key is the fill.
        const QColor fill(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                              return a.second < b.second;
                          })->first);
        // Starts at 1, the ratio of a colour with itself, so a word drawn in the fill's own colour
        // would leave it there and fail.
        double best = 1;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = picture.width() / 2; x < picture.width(); ++x)
                best = std::max(best, AppThemes::contrastRatio(QColor(picture.pixel(x, y)), fill));
        EXPECT_GE(best, AppThemes::kTextContrast) << "on " << fill.name().toStdString();
    }
}

// The first four calls set what a new model already holds and must stay silent. After them come
// four real changes (elapsed 1, countdown 3, finalizing, warning "x"); the three repeats add
// nothing, hence a count of 4.
TEST(ControlPanelModel, SignalsOnlyRealChanges) {
    testing::app();
    ScreenRecordingControlPanel::Model model;
    QSignalSpy changed(&model, &ScreenRecordingControlPanel::Model::changed);
    model.setElapsed(0);
    model.setCountdown(std::nullopt);
    model.setFinalizing(false);
    model.setWarning(std::nullopt);
    EXPECT_EQ(changed.count(), 0);
    model.setElapsed(1);
    model.setElapsed(1);
    model.setCountdown(3);
    model.setCountdown(3);
    model.setFinalizing(true);
    model.setWarning(std::string("x"));
    model.setWarning(std::string("x"));
    EXPECT_EQ(changed.count(), 4);
    model.stop();  // the default does nothing
}

TEST(ControlPanelPlacement, OriginsFollowTheScreensAvailableAreas) {
    using P = ScreenRecordingPanelPlacement;
    const ScreenSize panel{232, 44};
    // `screens` holds the main screen's area first and then the first listed screen's; either may
    // be missing. Top centre goes by the main screen, bottom left by the first listed one and by
    // the main one if there is none.
    struct Case {
        const char* what;
        P placement;
        ControlPanelScreens screens;
        std::optional<ScreenPoint> origin;
    } const cases[] = {
        {"top centre of the main screen", P::topCenter, {ScreenRect{0, 0, 1440, 875}, ScreenRect{0, 0, 1440, 875}},
         ScreenPoint{604, 12}},
        {"top centre below a top panel", P::topCenter, {ScreenRect{0, 28, 1600, 972}, std::nullopt}, ScreenPoint{684, 40}},
        {"top centre on a second screen", P::topCenter, {ScreenRect{1600, 0, 1280, 800}, ScreenRect{0, 0, 1600, 1000}},
         ScreenPoint{2124, 12}},
        {"bottom left of the first screen", P::bottomLeft, {ScreenRect{1600, 0, 1280, 800}, ScreenRect{0, 0, 1440, 875}},
         ScreenPoint{12, 819}},
        {"bottom left above a bottom panel", P::bottomLeft, {std::nullopt, ScreenRect{0, 0, 1600, 960}}, ScreenPoint{12, 904}},
        {"bottom left on the main screen when the list is empty", P::bottomLeft, {ScreenRect{100, 50, 800, 600}, std::nullopt},
         ScreenPoint{112, 594}},
        {"no main screen", P::topCenter, {std::nullopt, ScreenRect{0, 0, 800, 600}}, std::nullopt},
        {"no screen at all", P::bottomLeft, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Worked through: top centre on {1600, 0, 1280, 800} gives x = 1600 + 640 - 116 = 2124 and
        // y = 0 + 12. Bottom left on {0, 0, 1440, 875} gives x = 12 and y = 875 - 44 - 12 = 819.
        // With no usable area the result is an empty optional, not a point at 0,0.
        EXPECT_EQ(controlPanelOrigin(c.placement, panel, c.screens), c.origin);
    }
}

TEST(ControlPanelPlacement, ThePanelMovesOnTheOffscreenScreen) {
    testing::app();
    ScreenRecordingControlPanel panel(ScreenRecordingPanelPlacement::topCenter, {});
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The constructor alone has to place the panel: nothing has shown or moved it yet.
    EXPECT_EQ(panel.panel()->pos(), QPoint(area.left() + area.width() / 2 - 116, area.top() + 12));
    panel.place(ScreenRecordingPanelPlacement::bottomLeft);
    const QRect first = QGuiApplication::screens().front()->availableGeometry();
    EXPECT_EQ(panel.panel()->pos(), QPoint(first.left() + 12, first.top() + first.height() - 44 - 12));
    EXPECT_EQ(panel.orderFront(), 0u) << "no X window off X11";
    panel.orderOut();
}

}  // namespace
}  // namespace tavlen
