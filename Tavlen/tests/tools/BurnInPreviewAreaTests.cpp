// The burn-in preview pane: its rules (box fitting, time labels, the cue on screen, the line
// counter), how it drives the tool's clock, what it shows in each mode, and the margin guides.
// With TAVLEN_SHOTS set on an X server the pane is grabbed at each step for a person to look at.
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "EncodeQueueTestSupport.h"
#include "Tavlen/editor/workspace/MarginGuideFlash.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tools/burnin/BurnInPreviewArea.h"
#include "Tavlen/tools/burnin/BurnInPreviewRenderer.h"
#include "Tavlen/tools/burnin/MarginGuideOverlay.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include <cmath>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

// Tests the burn-in preview pane, first its plain rules for fitting, labels and margin lines, then
// the live pane with a player clock, an ffmpeg renderer and a shared guide flash. The fixture
// makes a six-second clip and owns these services; each test builds its pane on them as a local,
// so the pane is gone before they are. Changes made on the renderer must show in the pane, and
// those made in the pane must reach the clock and renderer. shot runs pending events before it
// grabs the pane, and does nothing without its environment variable.
void shot(QWidget& w, const std::string& name) {
    const QByteArray folder = qgetenv("TAVLEN_SHOTS");
    if (folder.isEmpty()) return;
    fs::create_directories(folder.toStdString());
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QString file = QString::fromStdString((fs::path(folder.toStdString()) / ("burnin-" + name + ".png")).string());
    EXPECT_TRUE(w.grab().save(file)) << file.toStdString();
}

SubtitleCue cue(double start, double end, std::string text) {
    SubtitleCue c;
    c.start = start;
    c.end = end;
    c.text = std::move(text);
    return c;
}

// Builds an item as if its video had been probed already, with size and duration filled in by
// hand. The defaults match the fixture's clip: 1280 by 720, six seconds.
EncodeItem item(const fs::path& video, std::vector<SubtitleCue> cues, double width = 1280, double height = 720,
                double duration = 6) {
    EncodeItem it;
    it.inputURL = video;
    MediaInfo info;
    info.displaySize = {width, height};
    info.duration = duration;
    it.info = info;
    BurnInRequest r;
    SubtitleDocumentModel doc(std::move(cues), {SubtitleStyle{}}, SubtitleFormat::srt, "talk");
    doc.reindex();
    r.document = doc;
    it.burnIn = r;
    return it;
}

TEST(BurnInPreviewRules, FittingTheBox) {
    struct Case {
        QSizeF offered;
        double aspect;
        QRectF box;
    };
    const double wide = 16.0 / 9.0;
    // In 800 by 600 the width decides: 800 / (16/9) is 450, and the remaining 150 is split into 75
    // above and below. In 1000 by 400 the height decides. The last two cases show that a side
    // never gets smaller than 1 and the box stays centred even when it no longer fits: a height of
    // 0.5 gives a top of (0.5 - 1) / 2 = -0.25.
    for (const Case& c : {Case{{800, 600}, wide, {0, 75, 800, 450}},
                          Case{{1000, 400}, wide, {(1000 - 400 * wide) / 2, 0, 400 * wide, 400}},
                          Case{{1, 300}, wide, {0, 149.5, 1, 1}}, Case{{300, 0.5}, wide, {149.5, -0.25, 1, 1}}}) {
        const QRectF got = BurnInPreviewArea::fittedBox(c.offered, c.aspect);
        EXPECT_NEAR(got.x(), c.box.x(), 1e-9);
        EXPECT_NEAR(got.y(), c.box.y(), 1e-9);
        EXPECT_NEAR(got.width(), c.box.width(), 1e-9);
        EXPECT_NEAR(got.height(), c.box.height(), 1e-9);
    }
}

TEST(BurnInPreviewRules, AspectRatioTimeLabelsAndLines) {
    auto ratio = [](double w, double h) {
        EncodeItem it;
        MediaInfo info;
        info.displaySize = {w, h};
        it.info = info;
        return BurnInPreviewArea::aspectRatio(it);
    };
    // A height of zero gives no ratio, and 100 by 2000 gives 0.05, which is too narrow to use;
    // both fall back to 16:9. An upright 1080 by 1920 keeps its own 0.5625.
    EXPECT_DOUBLE_EQ(ratio(1920, 0), 16.0 / 9.0);
    EXPECT_DOUBLE_EQ(ratio(100, 2000), 16.0 / 9.0);
    EXPECT_DOUBLE_EQ(ratio(1080, 1920), 0.5625);
    EXPECT_DOUBLE_EQ(BurnInPreviewArea::aspectRatio(std::nullopt), 16.0 / 9.0);

    // Seconds are cut, not rounded, so 59.99 stays 0:59. Minutes run on past the hour: 3725.4 is
    // 62 minutes and 5 seconds. Infinite, undefined and negative times read 0:00.
    for (auto [t, label] : std::vector<std::pair<double, std::string>>{{0, "0:00"},
                                                                     {59.99, "0:59"},
                                                                     {60, "1:00"},
                                                                     {3725.4, "62:05"},
                                                                     {INFINITY, "0:00"},
                                                                     {NAN, "0:00"},
                                                                     {-1, "0:00"}})
        EXPECT_EQ(BurnInPreviewArea::formatTime(t), label) << t;

    const std::vector<SubtitleCue> cues = {cue(1, 3, "first"), cue(2, 4, "second"), cue(5, 6, "one\\Ntwo {\\i1}x")};
    EXPECT_FALSE(BurnInPreviewArea::currentCue(cues, 0.5));
    EXPECT_EQ(BurnInPreviewArea::currentCue(cues, 1)->text, "first") << "on screen at its start";
    EXPECT_EQ(BurnInPreviewArea::currentCue(cues, 2.5)->text, "second") << "the later of two overlapping cues";
    EXPECT_FALSE(BurnInPreviewArea::currentCue(cues, 4)) << "gone at its end";
    // An index past the end is held to the last cue and a negative one to the first. In the text
    // the \N line break becomes a space and the {\i1} tag is dropped, so the line fits on one row.
    EXPECT_EQ(BurnInPreviewArea::previewLineText(cues, 7), "one two x");
    EXPECT_EQ(BurnInPreviewArea::previewLineText(cues, -2), "first");
    EXPECT_EQ(BurnInPreviewArea::previewLineText({}, 0), "");
}

TEST(MarginGuides, Geometry) {
    BurnInStyle s = BurnInStyle::defaultStyle();
    s.marginHorizontal = 0;
    s.position = SubtitlePosition::bottomCenter;
    s.marginVertical = 60;
    // The 0.5 is the scale from style units to box pixels: a vertical margin of 60 becomes 30,
    // which puts the guide at 540 - 30 = 510. Side margins of 0 lie on the box's own edges.
    auto g = MarginGuideOverlay::guides(s, 0.5, QSizeF(960, 540));
    EXPECT_EQ(g.left.left(), 0);
    EXPECT_EQ(g.right.right(), 960);
    ASSERT_TRUE(g.vertical);
    EXPECT_EQ(g.vertical->bottom(), 510);
    EXPECT_EQ(g.verticalText, "60");

    s.marginHorizontal = 5000;  // wider than the box
    g = MarginGuideOverlay::guides(s, 0.5, QSizeF(960, 540));
    // Scaled, 5000 is 2500 pixels, more than the box's 960, so each side guide stops at the
    // opposite edge. The label still gives the value that was set.
    EXPECT_EQ(g.left.left(), 960);
    EXPECT_EQ(g.right.right(), 0);
    EXPECT_EQ(g.sideText, "5000");

    s.position = SubtitlePosition::topRight;
    s.marginVertical = 0;
    g = MarginGuideOverlay::guides(s, 0.5, QSizeF(960, 540));
    ASSERT_TRUE(g.vertical);
    EXPECT_EQ(g.vertical->bottom(), 0) << "the line and its badge lie above the box";

    // Lines in the middle row are not placed from the top or bottom, so there is no vertical
    // margin to show.
    for (SubtitlePosition p : {SubtitlePosition::middleLeft, SubtitlePosition::middleCenter,
                               SubtitlePosition::middleRight}) {
        s.position = p;
        EXPECT_FALSE(MarginGuideOverlay::guides(s, 0.5, QSizeF(960, 540)).vertical);
    }
}

TEST(MarginGuides, FlashAndHold) {
    mediatest::app();
    MarginGuideFlash f;
    f.flash();
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.hidePending());
    // Starting a drag cancels the hide that flash() has just scheduled.
    f.setDragging(true);
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.hidePending()) << "held while the slider is dragged";
    f.flash();
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.hidePending()) << "a change during the drag starts no wait";
    f.setDragging(false);
    // The release is what starts the wait again, and the guides stay visible until it has run out.
    EXPECT_TRUE(f.hidePending());
    EXPECT_TRUE(f.isVisible());
}

class BurnInPreviewAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        mediatest::app();
        folder_ = enctest::scratch("orvik-burnin-preview");
        video_ = folder_ / "interview.mp4";
        enctest::makeClip(video_, "1280x720", 6);
        FFmpegRuntime rt = enctest::systemRuntime();
        rt.architecture = FFmpegRuntime::hostArchitecture();
        // The runtime is captured by value because the lookup outlives this function and its local
        // copy.
        toolchain_ = std::make_unique<MediaToolchain>([rt] { return FFmpegRuntime::Lookup(FFmpegRuntime::Found{rt}); });
        BurnInPreviewRenderer::Services s;
        s.toolchain = toolchain_.get();
        renderer_ = std::make_unique<BurnInPreviewRenderer>(s);
        clock_ = std::make_unique<PlayerClock>(0.05);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    // The pane's guides, held up as a margin slider held down holds them, once they have faded in;
    // nothing when the pane has none or they never show.
    MarginGuideOverlay* heldGuides(BurnInPreviewArea& area) {
        // Searched inside the preview box, so the pane must have been built with the fixture's
        // guides_ for the drag below to reach its overlay.
        auto* overlay = area.previewBox()->findChild<MarginGuideOverlay*>();
        if (!overlay) return nullptr;
        // The drag is left on when this returns, which keeps the guides from hiding during later
        // steps. A test that needs them released calls setDragging(false) itself.
        guides_.setDragging(true);
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(overlay->graphicsEffect());
        // Waits for full opacity, so that pixel checks do not meet a half-faded colour.
        if (!fade || !enctest::waitFor([&] { return fade->opacity() >= 1.0; }, 10)) return nullptr;
        return overlay;
    }

    fs::path folder_, video_;
    // The renderer keeps a plain pointer to the toolchain, so the toolchain is declared first and
    // destroyed after it.
    std::unique_ptr<MediaToolchain> toolchain_;
    std::unique_ptr<BurnInPreviewRenderer> renderer_;
    std::unique_ptr<PlayerClock> clock_;
    MarginGuideFlash guides_;
};

TEST_F(BurnInPreviewAreaTest, PlaybackLoadsTheVideoAndFollowsTheChosenLine) {
    // The last argument says whether this is the expanded pane; here it is the one in its usual
    // place.
    BurnInPreviewArea area(*renderer_, guides_, *clock_, false);
    area.resize(900, 640);
    // isVisibleTo asks whether the widget would show if the pane did, so it can be tested before
    // show().
    EXPECT_FALSE(area.lineStepper()->isVisibleTo(&area));
    EXPECT_FALSE(area.timeSlider()->isVisibleTo(&area)) << "no transport without an item";
    area.show();
    shot(area, "empty");

    area.setItem(item(video_, {cue(0.5, 2, "Good evening"), cue(2.5, 4, "Welcome to the show"),
                               cue(4.2, 5.8, "今天我们聊聊字幕")}));
    EXPECT_TRUE(clock_->hasVideo());
    EXPECT_GT(clock_->player().itemDuration(), 5);
    // Choosing a line seeks 0.05 seconds past its start: 0.5 gives 0.55 here, and below 4.2 gives
    // 4.25 and 2.5 gives 2.55.
    EXPECT_NEAR(clock_->time(), 0.55, 1e-9) << "loaded paused, then on the chosen line";
    EXPECT_TRUE(area.lineStepper()->isVisibleTo(&area));
    EXPECT_EQ(area.lineCounterText(), "1 / 3");

    // There are three cues, so index 7 lies past the end and the pane must settle on the last, for
    // counter, text and time alike.
    renderer_->setCueIndex(7);
    EXPECT_EQ(area.lineCounterText(), "3 / 3");
    EXPECT_EQ(area.lineText(), "今天我们聊聊字幕");
    EXPECT_NEAR(clock_->time(), 4.25, 1e-9);
    ASSERT_TRUE(area.currentCue());
    EXPECT_EQ(area.currentCue()->text, "今天我们聊聊字幕");

    area.lineStepper()->setValue(2);  // the user steps back
    // The stepper counts from one and the renderer from zero, so step 2 is index 1.
    EXPECT_EQ(renderer_->cueIndex(), 1);
    EXPECT_NEAR(clock_->time(), 2.55, 1e-9);
    // Frames are decoded after the seek returns, so the first one has to be waited for.
    ASSERT_TRUE(enctest::waitFor([&] { return !clock_->player().currentFrame().isNull(); }, 20));
    shot(area, "playback");

    // Scrubbing: the labels follow the hand, the clock gets the seeks.
    area.beginScrub();
    area.scrub(3.2);
    EXPECT_TRUE(area.isScrubbing());
    // During the scrub the pane shows the time under the hand, which may be ahead of the clock.
    // Once the scrub has ended, the clock itself must be at 3.2.
    EXPECT_DOUBLE_EQ(area.displayTime(), 3.2);
    area.endScrub();
    EXPECT_FALSE(area.isScrubbing());
    EXPECT_NEAR(clock_->time(), 3.2, 1e-9);

    // Shown again with the same file: it stays where it was.
    area.hide();
    area.show();
    EXPECT_NEAR(clock_->time(), 3.2, 1e-9);

    area.setItem(std::nullopt);
    EXPECT_FALSE(clock_->hasVideo()) << "nothing to preview unloads the clock";
}

TEST_F(BurnInPreviewAreaTest, ExactFrameShowsTheRenderedPictureAndTheGuides) {
    BurnInPreviewArea area(*renderer_, guides_, *clock_, true);
    area.resize(900, 640);
    area.show();
    bool expanded = false;
    area.onToggleExpand = [&] { expanded = !expanded; };
    area.expandButton()->click();
    EXPECT_TRUE(expanded);

    std::optional<BurnInPreviewMode> chosen;
    QObject::connect(&area, &BurnInPreviewArea::modeChanged, [&](BurnInPreviewMode m) { chosen = m; });
    EncodeItem it = item(video_, {cue(0.5, 3, "Burned in by ffmpeg, exactly as the export draws it")});
    area.setItem(it);
    // The click has to do two things: switch the pane and announce the choice through modeChanged.
    area.modeButton(BurnInPreviewMode::exactFrame)->click();
    EXPECT_TRUE(chosen == BurnInPreviewMode::exactFrame);
    EXPECT_TRUE(area.mode() == BurnInPreviewMode::exactFrame);
    EXPECT_FALSE(area.timeSlider()->isVisibleTo(&area)) << "no transport in the exact-frame mode";

    BurnInStyle style = BurnInStyle::defaultStyle();
    style.borderStyle = SubtitleBorderStyle::box;
    style.fillColor = SubtitleColor::yellow;
    area.setStyle(style);
    // The test hands the renderer its request itself, with the same cues and style as the pane, so
    // the picture and the guides measured later belong together.
    BurnInPreviewRenderer::Request q;
    q.video = video_;
    q.info = *it.info;
    q.cues = it.burnIn->document->cues;
    q.style = style;
    // One second lies inside the cue, which runs from 0.5 to 3, so the frame has text in it.
    q.timeSeconds = 1;
    renderer_->schedule(q);
    // Waits for the render to be seen running first; otherwise the spinner could be checked too
    // early, before there is anything to wait for.
    ASSERT_TRUE(enctest::waitFor([&] { return renderer_->isRendering(); }, 30));
    EXPECT_TRUE(area.spinner()->isVisibleTo(&area));
    // An error ends the wait as well, so a failed render is reported at once with its reason and
    // not after a minute's time-out.
    ASSERT_TRUE(enctest::waitFor([&] { return !renderer_->image().isNull() || renderer_->errorMessage(); }, 60));
    ASSERT_FALSE(renderer_->errorMessage()) << *renderer_->errorMessage();
    // Waited for separately, because the spinner depends on the end of the render and not on the
    // arrival of the picture.
    ASSERT_TRUE(enctest::waitFor([&] { return !renderer_->isRendering(); }, 10));
    EXPECT_FALSE(area.spinner()->isVisibleTo(&area));
    shot(area, "exact-frame");

    // A margin slider held and moved: the guides fade in and follow the margins.
    MarginGuideOverlay* overlay = heldGuides(area);
    ASSERT_TRUE(overlay);
    // The last round leaves the margins at 160, and the pixel check below computes the guide's
    // place from that same style.
    for (int margin : {40, 90, 160}) {
        style.marginHorizontal = margin;
        style.marginVertical = margin;
        area.setStyle(style);
        guides_.flash();
        shot(area, "guides-" + std::to_string(margin));
    }
    EXPECT_TRUE(overlay->isVisibleTo(&area));
    // Drawn on the picture: an accent pixel on the left guide.
    QCoreApplication::processEvents();
    const QImage pane = area.previewBox()->grab().toImage();
    const QRectF box = BurnInPreviewArea::fittedBox(QSizeF(area.previewBox()->size()), 1280.0 / 720);
    // Margins are measured on a picture 1080 high, so the scale is the box's height over 1080. In
    // a box 540 high, a margin of 160 lies 80 pixels in.
    const auto g = MarginGuideOverlay::guides(style, box.height() / 1080, box.size());
    const QColor accent = area.palette().color(QPalette::Highlight);
    // Sampled halfway down the box, where the left guide passes.
    const QColor seen =
        pane.pixelColor(int(box.left() + g.left.left()), int(box.top() + box.height() / 2)).toRgb();
    // The hue alone is compared, with some room, so blending with the picture may change the
    // brightness without failing the test.
    EXPECT_LT(std::abs(seen.hue() - accent.toRgb().hue()), 25) << seen.name().toStdString();
    guides_.setDragging(false);
    EXPECT_TRUE(guides_.hidePending());

    // A failed render without a frame shows the reason.
    renderer_->cancel();
    // The rest of the request stays the same, so the missing video is the one cause for the error
    // awaited below.
    q.video = folder_ / "gone.mp4";
    renderer_->schedule(q);
    ASSERT_TRUE(enctest::waitFor([&] { return renderer_->errorMessage().has_value(); }, 60));
    shot(area, "exact-frame-error");
}

}  // namespace

// The play button shows the filled play and pause symbols in the theme's ink, as the tool's
// other symbols do, not the icon theme's pale outline.
TEST_F(BurnInPreviewAreaTest, ThePlayButtonShowsThePlayAndPauseSymbols) {
    BurnInPreviewArea area(*renderer_, guides_, *clock_, false);
    area.resize(900, 640);
    area.show();
    area.setItem(item(video_, {cue(0.5, 2, "Good evening")}));
    // Compares the drawn pixels at one size, since two icons built separately cannot be compared
    // as objects.
    const auto looksLike = [&](const char* symbol) {
        return area.playButton()->icon().pixmap(16, 16).toImage() == SymbolIcon::icon(symbol).pixmap(16, 16).toImage();
    };
    const struct {
        bool playing;
        const char* symbol;
    } cases[] = {{false, "play.fill"}, {true, "pause.fill"}, {false, "play.fill"}};
    // The cases share one pane and run in order: paused as loaded, playing after a click, paused
    // after another.
    for (const auto& c : cases) {
        // Clicks when the state has to change; in the first case it does not, so the symbol is
        // checked as the pane first shows it.
        if (clock_->isPlaying() != c.playing) area.playButton()->click();
        ASSERT_TRUE(enctest::waitFor([&] { return clock_->isPlaying() == c.playing; }, 20)) << c.symbol;
        EXPECT_TRUE(looksLike(c.symbol)) << c.symbol;
    }
}

// The chosen line's text in the header is cut at its end, with an ellipsis, to the room the row
// leaves it (at most 220 points); the mode picker keeps its own size in a narrow pane.
TEST_F(BurnInPreviewAreaTest, TheLineTextIsShortenedToTheRoomItGets) {
    // The first two cases have plenty of pane width, so the cut in the second comes from the
    // label's own limit of 220. In the third the text is short and the narrow pane forces the cut.
    const struct {
        int width;
        const char* text;
        bool shortened;
    } cases[] = {{1200, "Good evening", false},
                 {1200, "A line far too long to be shown whole in the header of the preview pane", true},
                 {470, "Hello from the holiday EDITED", true}};
    for (const auto& c : cases) {
        BurnInPreviewArea area(*renderer_, guides_, *clock_, false);
        area.resize(c.width, 640);
        area.show();
        area.setItem(item(video_, {cue(0.5, 2, c.text)}));
        // Several event passes let the layout settle, since the text can be cut to size once the
        // label has its final width.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        auto* label = area.findChild<QLabel*>("previewLineText");
        ASSERT_TRUE(label) << c.text;
        const QString shown = label->text();
        EXPECT_LE(label->width(), 220) << c.text;
        // Measured with the label's own font: the text as shown, ellipsis included, must fit, or
        // Qt would clip it without a mark.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->width()) << c.text;
        EXPECT_EQ(shown.endsWith(QChar(0x2026)), c.shortened) << c.text << " shown as " << shown.toStdString();
        // An unshortened text must be the whole cue, which rules out a cut that left no ellipsis.
        if (!c.shortened) {
            EXPECT_EQ(shown.toStdString(), c.text);
        }
        for (BurnInPreviewMode mode : {BurnInPreviewMode::playback, BurnInPreviewMode::exactFrame}) {
            QAbstractButton* segment = area.modeButton(mode);
            EXPECT_GE(segment->width(), segment->sizeHint().width()) << c.text << ": the mode picker keeps its size";
        }
    }
}

// The expanded pane names its two keys as the desktop does: Esc shrinks it, F11 (the full-screen
// key) fills the screen with the window. The pane in its place names neither.
TEST_F(BurnInPreviewAreaTest, TheExpandedPaneNamesEscAndTheFullScreenKey) {
    for (const bool expanded : {true, false}) {
        BurnInPreviewArea area(*renderer_, guides_, *clock_, expanded);
        area.resize(900, 640);
        area.show();
        auto* hint = area.findChild<QLabel*>("previewExpandedHint");
        ASSERT_TRUE(hint);
        // The label exists in both panes with the same text; visibility is what tells them apart.
        EXPECT_EQ(hint->isVisibleTo(&area), expanded);
        EXPECT_EQ(hint->text().toStdString(), "Esc to shrink \u00B7 F11 for full screen");
    }
}

namespace {

// A top-row position with no vertical margin puts the line on the box's top edge and its badge
// above the box: both are drawn there, in the room the pane leaves above the picture.
TEST_F(BurnInPreviewAreaTest, AGuideOnTheBoxEdgeDrawsItsBadgeOutsideTheBox) {
    BurnInPreviewArea area(*renderer_, guides_, *clock_, false);
    // At a width of 520 a 16:9 picture is at most 292.5 high, so much of the 900 stays free above
    // and below it.
    area.resize(520, 900);  // taller than the picture: room above and below the box
    area.show();
    area.setItem(item(video_, {cue(0.5, 3, "Top")}));
    BurnInStyle style = BurnInStyle::defaultStyle();
    style.position = SubtitlePosition::topLeft;
    style.marginVertical = 0;
    area.setStyle(style);
    ASSERT_TRUE(heldGuides(area));
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    shot(area, "guides-top-edge");
    // The same fitting rule that the pane uses, so the regions below are measured from where the
    // picture lies.
    const QRectF box = BurnInPreviewArea::fittedBox(QSizeF(area.previewBox()->size()), 1280.0 / 720);
    ASSERT_GT(box.top(), 30) << "the pane leaves room above the picture";
    // The whole pane is grabbed and not the preview box alone, so the image shows what remains
    // visible once the parent has painted its children.
    const QImage pane = area.grab().toImage();  // as the window shows it
    const QColor accent = area.palette().color(QPalette::Highlight).toRgb();
    const QPoint at = area.previewBox()->mapTo(&area, QPoint(0, 0));
    auto accentPixels = [&](QRect region) {
        // Regions are given in the preview box's coordinates and are moved into the pane's,
        // because the image covers the whole pane.
        region.translate(at);
        int n = 0;
        for (int y = region.top(); y <= region.bottom(); ++y)
            for (int x = region.left(); x <= region.right(); ++x) {
                const QColor c = pane.pixelColor(x, y).toRgb();
                // Greys have no real hue (Qt reports -1), so without the saturation test they
                // could pass as an accent whose hue is near 0.
                if (c.saturation() > 80 && std::abs(c.hue() - accent.hue()) < 25) ++n;
            }
        return n;
    };
    // Rounded down, so the row at top - 1 lies wholly outside the picture: a box top of 150.25
    // gives 150, and row 149 is read.
    const int top = static_cast<int>(std::floor(box.top()));
    const int left = static_cast<int>(box.left());
    // A strip 100 pixels long and one high, of which more than half must be accent. It starts 60
    // pixels in, clear of the badge region near the left edge.
    EXPECT_GT(accentPixels(QRect(left + 60, top - 1, 100, 1)), 50) << "the line just above the box's top edge";
    // The region covers the rows from top - 22 to top - 5, which ends above the line, so the
    // line's own pixels cannot be counted as the badge.
    EXPECT_GT(accentPixels(QRect(left + 6, top - 22, 14, 18)), 20) << "the badge above the line";
    guides_.setDragging(false);
}

}  // namespace
