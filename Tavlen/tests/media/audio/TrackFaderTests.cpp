#include "Tavlen/media/audio/FaderScale.h"
#include "Tavlen/media/audio/TrackFaderView.h"
#include "Tavlen/media/audio/TrackMeterBars.h"
#include "Tavlen/media/playback/FramePacedRepaints.h"
#include "Tavlen/tests/editor/PaintCounter.h"
#include "Tavlen/tests/editor/QtTestApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QThread>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace tavlen;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void mouse(QWidget& w, QEvent::Type type, double x, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPointF at(x, w.height() / 2.0);
    QMouseEvent e(type, at, w.mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(&w, &e);
}

struct FaderFixture : ::testing::Test {
    bool appReady = (tavlen::testing::app(), true);  // before the first widget
    QWidget host;
    TrackFaderView* fader = nullptr;
    std::vector<double> live, commits;
    FaderFixture() {
        host.resize(200, 60);
        fader = new TrackFaderView(&host);
        fader->setGeometry(20, 30, 76, 14);  // usable width 66: one point is 1.0003 dB
        fader->onLive = [this](double g) { live.push_back(g); };
        fader->onCommit = [this](double g) { commits.push_back(g); };
    }
    void dragBy(double dx, Qt::KeyboardModifiers m = Qt::NoModifier) {
        mouse(*fader, QEvent::MouseButtonPress, 30, m);
        mouse(*fader, QEvent::MouseMove, 30 + dx, m);
        mouse(*fader, QEvent::MouseButtonRelease, 30 + dx, m);
    }
};

QColor pixel(const QImage& image, double x, double y) { return image.pixelColor(static_cast<int>(x), static_cast<int>(y)); }

// What the bars draw, on a transparent ground.
QImage drawn(QWidget& w) {
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}
}  // namespace

TEST(FaderScale, Conversions) {
    struct Case {
        double gain, db;
    } cases[] = {{0, -60}, {-1, -60}, {kNaN, -60}, {1, 0}, {2, FaderScale::ceilingDB}, {5, FaderScale::ceilingDB},
                 {0.5, -6.0206}};
    for (const Case& c : cases) EXPECT_NEAR(FaderScale::decibels(c.gain), c.db, 1e-4) << c.gain;
    EXPECT_EQ(FaderScale::gain(kNaN), 1);
    EXPECT_EQ(FaderScale::gain(-60), 0);
    EXPECT_DOUBLE_EQ(FaderScale::gain(20), 2);
    EXPECT_DOUBLE_EQ(FaderScale::position(-60, 76), 5);
    EXPECT_DOUBLE_EQ(FaderScale::position(FaderScale::ceilingDB, 76), 71);
    EXPECT_DOUBLE_EQ(FaderScale::position(kNaN, 76), FaderScale::position(0, 76));
    EXPECT_DOUBLE_EQ(FaderScale::position(0, 8), 5 + 60 / FaderScale::rangeDB);  // usable width 1
    struct Label {
        double db;
        const char* text;
    } labels[] = {{-60, "\u2212\u221e dB"}, {-80, "\u2212\u221e dB"}, {-3.5, "\u22123.5 dB"}, {-0.04, "\u22120.0 dB"},
                  {3, "3.0 dB"}};
    for (const Label& l : labels) EXPECT_EQ(FaderScale::label(l.db), l.text) << l.db;
}

TEST_F(FaderFixture, DraggingReportsLiveValuesAndOneCommit) {
    fader->setValue(FaderScale::gain(-30));
    mouse(*fader, QEvent::MouseButtonPress, 30);
    mouse(*fader, QEvent::MouseMove, 30.5);  // less than a point: nothing yet
    EXPECT_TRUE(live.empty());
    mouse(*fader, QEvent::MouseMove, 36.6);  // 6.6 points = 6.6 × 66.0206 / 66 dB
    mouse(*fader, QEvent::MouseMove, 30 - 66);
    ASSERT_EQ(live.size(), 2u);
    EXPECT_NEAR(FaderScale::decibels(live[0]), -30 + 6.6 * FaderScale::rangeDB / 66, 1e-3);
    EXPECT_EQ(live[1], 0);
    EXPECT_EQ(fader->labelText(), QString::fromUtf8("\u2212\u221e dB"));
    mouse(*fader, QEvent::MouseButtonRelease, 30 - 66);
    EXPECT_EQ(commits, std::vector<double>{0});
    EXPECT_FALSE(fader->drag());
    EXPECT_DOUBLE_EQ(fader->value(), FaderScale::gain(-30));  // the fader never changes its own value

    commits.clear();
    dragBy(200);  // past the right end
    EXPECT_DOUBLE_EQ(commits.back(), 2);
    // With ⇧ one usable width moves a fifth of the range.
    fader->setValue(FaderScale::gain(-30));
    live.clear();
    dragBy(66, Qt::ShiftModifier);
    EXPECT_NEAR(FaderScale::decibels(live.back()), -30 + 13.2, 0.01);
}

TEST_F(FaderFixture, ClicksDoubleClicksAndOptionClicks) {
    fader->setValue(0.5);
    mouse(*fader, QEvent::MouseButtonPress, 30);
    mouse(*fader, QEvent::MouseButtonRelease, 30.5);
    EXPECT_TRUE(commits.empty());  // a plain click reports nothing
    mouse(*fader, QEvent::MouseButtonPress, 30);
    mouse(*fader, QEvent::MouseButtonRelease, 30);
    EXPECT_EQ(commits, std::vector<double>{1.0});  // the second click within 0.35 s
    mouse(*fader, QEvent::MouseButtonPress, 30);
    mouse(*fader, QEvent::MouseButtonRelease, 30);
    EXPECT_EQ(commits.size(), 1u);  // a reset clears the last click
    mouse(*fader, QEvent::MouseButtonPress, 30, Qt::AltModifier);
    mouse(*fader, QEvent::MouseButtonRelease, 30, Qt::AltModifier);
    EXPECT_EQ(commits.size(), 2u);
    EXPECT_TRUE(live.empty());
    // Clicks further apart than 0.35 s are two clicks.
    commits.clear();
    mouse(*fader, QEvent::MouseButtonPress, 30);
    mouse(*fader, QEvent::MouseButtonRelease, 30);
    QThread::msleep(380);
    mouse(*fader, QEvent::MouseButtonPress, 30);
    mouse(*fader, QEvent::MouseButtonRelease, 30);
    EXPECT_TRUE(commits.empty());
}

// A click that resets to 0 dB at once: Alt, and no other key.
TEST_F(FaderFixture, AModifiedClickResetsAtOnce) {
    struct Case {
        Qt::KeyboardModifiers keys;
        bool resets;
    };
    const Case cases[] = {{Qt::AltModifier, true},
                          {Qt::ControlModifier, false},
                          {Qt::ShiftModifier, false},
                          {Qt::NoModifier, false}};
    for (const Case& c : cases) {
        commits.clear();
        fader->setValue(0.5);
        QThread::msleep(380);  // no earlier click counts towards a double click
        mouse(*fader, QEvent::MouseButtonPress, 30, c.keys);
        mouse(*fader, QEvent::MouseButtonRelease, 30, c.keys);
        EXPECT_EQ(commits, c.resets ? std::vector<double>{1.0} : std::vector<double>{}) << c.keys.toInt();
        EXPECT_TRUE(live.empty());
    }
}

TEST_F(FaderFixture, NarrowFadersStillWork) {
    fader->setGeometry(0, 0, 8, 14);
    dragBy(1);
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_DOUBLE_EQ(commits[0], 2);  // one point is the whole range
    EXPECT_EQ(TrackFaderView::helpText(true).left(13), "Master volume");
}

TEST(TrackMeterBars, DrawsLevelsHoldAndClipMarks) {
    tavlen::testing::app();
    AudioMeterEngine meters;
    auto slot = std::make_shared<MeterSlot>();
    meters.setSlots({{MeterKey::master(), slot}});
    double now = 100;
    TrackMeterBars bars({&meters, MeterKey::master()}, nullptr, [&] { return now; });
    bars.resize(240, 6);
    const double w = 240;

    // +2 dB on the left, -6 dB on the right, then a clip.
    bars.setPlaying(true);
    slot->raise(static_cast<float>(FaderScale::gain(2)), static_cast<float>(FaderScale::gain(-6)));
    bars.refresh();
    QImage image = drawn(bars);
    image.save("/tmp/orvik-meter-bars.png");
    const auto at = [&](double db) { return FaderScale::position(db, w); };
    EXPECT_GT(pixel(image, at(-30), 2).green(), 150);  // green, left bar
    EXPECT_GT(pixel(image, at(-6), 2).red(), 200);     // yellow
    EXPECT_GT(pixel(image, at(-6), 2).green(), 150);
    EXPECT_GT(pixel(image, at(1), 2).red(), 200);      // red past 0 dB
    EXPECT_LT(pixel(image, at(1), 2).green(), 120);
    EXPECT_EQ(pixel(image, at(-3), 4).alpha(), 0);      // the right bar stops at -6 dB
    EXPECT_TRUE(bars.shown().clipped);  // +2 dB is above full scale

    slot->raise(3, 3);
    now += 0.1;
    bars.refresh();
    EXPECT_TRUE(bars.shown().clipped);
    bars.setPlaying(false);  // paused: only the clip mark
    EXPECT_EQ(bars.shown().left, -60);
    EXPECT_TRUE(bars.shown().clipped);
    image = drawn(bars);
    image.save("/tmp/orvik-meter-bars-clipped.png");
    EXPECT_GT(pixel(image, at(3), 3).red(), 200);
    EXPECT_EQ(pixel(image, at(-30), 3).alpha(), 0);
    bars.setPlaying(true);  // starting playback clears the marks of every key
    EXPECT_FALSE(meters.isClipped(MeterKey::master()));

    // A level of -59.6 dB draws nothing.
    slot->raise(static_cast<float>(FaderScale::gain(-59.6)), 0);
    meters.reset();
    meters.setSlots({{MeterKey::master(), slot}});
    bars.refresh();
    image = drawn(bars);
    for (int x = 0; x < 240; x += 4) EXPECT_EQ(image.pixelColor(x, 2).alpha(), 0) << x;
}

namespace {
// A master meter on a header row, as in the timeline (a repaint of the meter paints the row),
// with a clock the test moves.
struct MeterOnARow {
    AudioMeterEngine meters;
    std::shared_ptr<MeterSlot> slot = std::make_shared<MeterSlot>();
    double now = 100;
    QWidget row;
    std::unique_ptr<TrackMeterBars> meter;
    explicit MeterOnARow(FramePacedRepaints* pacing = nullptr) {
        meters.setSlots({{MeterKey::master(), slot}});
        row.resize(260, 20);
        meter = std::make_unique<TrackMeterBars>(TrackMeterSource{&meters, MeterKey::master(), pacing}, &row,
                                                 [this] { return now; });
        meter->setGeometry(10, 7, 240, 6);
    }
};
}  // namespace

TEST(TrackMeterBars, AReadingLikeTheOneShownRepaintsNeitherTheMeterNorWhatLiesBeneath) {
    tavlen::testing::app();
    MeterOnARow on;
    auto& slot = on.slot;
    auto& now = on.now;
    auto& row = on.row;
    TrackMeterBars& bars = *on.meter;
    row.show();
    tavlen::testing::PaintCounter meterPaints(bars), rowPaints(row);
    bars.setPlaying(true);
    const int meter0 = meterPaints.settle(), row0 = rowPaints.settle();

    // A silent track while playing: every timer step reads the floor again.
    for (int i = 0; i < 5; ++i) {
        now += 0.033;
        bars.refresh();
    }
    EXPECT_EQ(meterPaints.settle(), meter0);
    EXPECT_EQ(rowPaints.settle(), row0);

    // Sound moves the bars, and its hold decays on the next steps: each step draws.
    slot->raise(0.5f, 0.25f);
    now += 0.033;
    bars.refresh();
    EXPECT_GT(bars.shown().left, -60);
    const int meter1 = meterPaints.settle();
    EXPECT_GT(meter1, meter0);
    now += 0.033;
    bars.refresh();
    EXPECT_GT(meterPaints.settle(), meter1);

    // A steady tone: peaks a hair apart from step to step draw the same bars (their ends under
    // a sixteenth of a pixel apart) and ask no repaint of the meter or the row; a step that
    // moves a bar does.
    slot->raise(0.5f, 0.25f);
    now += 0.033;
    bars.refresh();
    const int steady = meterPaints.settle(), steadyRow = rowPaints.settle();
    for (int i = 0; i < 6; ++i) {
        slot->raise(i % 2 ? 0.5001f : 0.4999f, 0.25f);
        now += 0.033;
        bars.refresh();
    }
    EXPECT_EQ(meterPaints.settle(), steady);
    EXPECT_EQ(rowPaints.settle(), steadyRow);
    slot->raise(0.9f, 0.25f);
    now += 0.033;
    bars.refresh();
    EXPECT_GT(meterPaints.settle(), steady);

    // The opacity is part of the picture too.
    const int meter2 = meterPaints.settle();
    bars.setOpacity(0.4);
    EXPECT_GT(meterPaints.settle(), meter2);
}

// While the picture plays, new levels wait for the next frame and go to the screen with it; a
// frame that never comes holds them no longer than the pacing's longest hold, and a meter whose
// pacing is gone paints at once.
TEST(TrackMeterBars, PacedLevelsWaitForTheFrameAndAlwaysArrive) {
    tavlen::testing::app();
    enum class Then { frameDue, noFrame, pacingGone };
    const struct {
        const char* name;
        Then then;
    } cases[] = {{"the frame comes", Then::frameDue}, {"no frame comes", Then::noFrame}, {"the pacing is gone", Then::pacingGone}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pacing = std::make_unique<FramePacedRepaints>();
        MeterOnARow on(pacing.get());
        on.row.show();
        tavlen::testing::PaintCounter meterPaints(*on.meter);
        on.meter->setPlaying(true);
        const int before = meterPaints.settle();
        pacing->setPacing(true);
        if (c.then == Then::pacingGone) pacing.reset();

        on.slot->raise(0.5f, 0.25f);
        on.now += 0.033;
        on.meter->refresh();
        if (c.then == Then::pacingGone) {
            EXPECT_GT(meterPaints.settle(), before);
            continue;
        }
        EXPECT_EQ(meterPaints.settle(), before) << "painted in a flush of its own, before the frame";
        EXPECT_EQ(pacing->held(), 1u);
        if (c.then == Then::frameDue) {
            pacing->frameDue();
        } else {
            QElapsedTimer waited;
            waited.start();
            while (pacing->held() > 0 && waited.elapsed() < 10 * FramePacedRepaints::kLongestHoldMs)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        EXPECT_EQ(meterPaints.settle(), before + 1);
        EXPECT_GT(on.meter->shown().left, -60);
    }
}

// A meter out of sight gets no paint for what it asked, and asks no more until a paint comes;
// each way back into sight paints the latest levels, and the meter asks again after that.
TEST(TrackMeterBars, OutOfSightItAsksOnceAndBackInSightItShowsTheLatestLevels) {
    tavlen::testing::app();
    struct Case {
        const char* name;
        std::function<void(QWidget& row, TrackMeterBars& bars, QWidget& cover)> away, back;
    };
    const std::vector<Case> cases = {
        {"covered by an opaque sibling", [](QWidget&, TrackMeterBars&, QWidget& cover) { cover.show(); },
         [](QWidget&, TrackMeterBars&, QWidget& cover) { cover.hide(); }},
        {"moved out of its row", [](QWidget&, TrackMeterBars& bars, QWidget&) { bars.move(10, 40); },
         [](QWidget&, TrackMeterBars& bars, QWidget&) { bars.move(10, 7); }},
        {"its row's updates off", [](QWidget& row, TrackMeterBars&, QWidget&) { row.setUpdatesEnabled(false); },
         [](QWidget& row, TrackMeterBars&, QWidget&) { row.setUpdatesEnabled(true); }},
        {"hidden", [](QWidget&, TrackMeterBars& bars, QWidget&) { bars.hide(); },
         [](QWidget&, TrackMeterBars& bars, QWidget&) { bars.show(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeterOnARow on;
        auto& slot = on.slot;
        auto& now = on.now;
        auto& row = on.row;
        TrackMeterBars& bars = *on.meter;
        QWidget cover(&row);
        cover.setAutoFillBackground(true);
        cover.setGeometry(0, 0, 260, 20);
        cover.hide();
        row.show();
        tavlen::testing::PaintCounter meterPaints(bars);
        bars.setPlaying(true);
        meterPaints.settle();
        const auto tick = [&](float peak) {
            slot->raise(peak, peak);
            now += 0.033;
            bars.refresh();
        };

        c.away(row, bars, cover);
        const int away = meterPaints.settle();
        for (float peak : {0.5f, 0.25f, 0.7f}) tick(peak);
        EXPECT_EQ(meterPaints.settle(), away) << "out of sight, nothing is painted";
        const double latest = bars.shown().left;
        EXPECT_GT(latest, -60);

        c.back(row, bars, cover);
        const int back = meterPaints.settle();
        EXPECT_GT(back, away) << "back in sight, the meter is painted";
        EXPECT_EQ(bars.shown().left, latest);
        tick(0.9f);
        EXPECT_GT(meterPaints.settle(), back) << "a new level after that is painted too";
    }
}

TEST(TrackMeterBars, TicksOnlyWhilePlayingAndOnScreenAndShowsTheLevelsWhenShown) {
    tavlen::testing::app();
    AudioMeterEngine meters;
    auto master = std::make_shared<MeterSlot>(), track = std::make_shared<MeterSlot>();
    meters.setSlots({{MeterKey::master(), master}, {MeterKey::track(TimelineRowHeightKey::main()), track}});
    QWidget row;
    row.resize(260, 20);
    TrackMeterBars first({&meters, MeterKey::master()}, &row), second({&meters, MeterKey::track(TimelineRowHeightKey::main())}, &row);
    first.setGeometry(10, 2, 240, 6);
    second.setGeometry(10, 12, 240, 6);
    const auto waitForTicks = [] {
        for (int i = 0; i < 12; ++i) {
            QThread::msleep(10);
            QCoreApplication::processEvents();
        }
    };

    // Playing but hidden: no timer.
    first.setPlaying(true);
    second.setPlaying(true);
    EXPECT_FALSE(first.isTicking());
    EXPECT_FALSE(second.isTicking());

    // Sound arrives while hidden; showing the bars draws it at once, then both follow the shared timer.
    master->raise(0.5f, 0.5f);
    row.show();
    EXPECT_TRUE(first.isTicking());
    EXPECT_TRUE(second.isTicking());
    EXPECT_GT(first.shown().left, -60);
    track->raise(0.25f, 0.25f);
    waitForTicks();
    EXPECT_GT(second.shown().left, -60);

    // Hidden again, or paused: the timer stops for those bars alone.
    second.hide();
    EXPECT_FALSE(second.isTicking());
    EXPECT_TRUE(first.isTicking());
    const double before = second.shown().left;
    track->raise(1, 1);
    waitForTicks();
    EXPECT_EQ(second.shown().left, before);
    first.setPlaying(false);
    EXPECT_FALSE(first.isTicking());
    second.show();
    EXPECT_TRUE(second.isTicking());
    {
        // A meter destroyed while ticking leaves the shared timer.
        TrackMeterBars third({&meters, MeterKey::master()}, &row);
        third.setPlaying(true);
        third.show();
        EXPECT_TRUE(third.isTicking());
    }
    waitForTicks();
    second.setPlaying(false);
    EXPECT_FALSE(second.isTicking());
}

// Sound that clipped in the last moments before a pause reaches the slots after the last
// reading; starting playback again clears the clip marks, and that old sound does not set
// them again or show as a level.
TEST(TrackMeterBars, StartingPlaybackForgetsWhatClippedBeforeThePause) {
    tavlen::testing::app();
    AudioMeterEngine meters;
    auto master = std::make_shared<MeterSlot>(), track = std::make_shared<MeterSlot>();
    const MeterKey trackKey = MeterKey::track(TimelineRowHeightKey::main());
    meters.setSlots({{MeterKey::master(), master}, {trackKey, track}});
    double now = 100;
    TrackMeterBars masterBars({&meters, MeterKey::master()}, nullptr, [&] { return now; });
    TrackMeterBars trackBars({&meters, trackKey}, nullptr, [&] { return now; });
    for (TrackMeterBars* bars : {&masterBars, &trackBars}) bars->setPlaying(true);
    master->raise(2, 2);
    track->raise(2, 2);
    masterBars.refresh();
    trackBars.refresh();
    ASSERT_TRUE(masterBars.shown().clipped);
    ASSERT_TRUE(trackBars.shown().clipped);
    // Clipping goes on until the pause, after the last reading.
    master->raise(2, 2);
    track->raise(2, 2);
    for (TrackMeterBars* bars : {&masterBars, &trackBars}) bars->setPlaying(false);
    EXPECT_TRUE(trackBars.shown().clipped) << "a pause keeps the clip mark";
    now = 130;
    // The master's bars hear the start first, as their row is made first.
    for (TrackMeterBars* bars : {&masterBars, &trackBars}) bars->setPlaying(true);
    for (TrackMeterBars* bars : {&masterBars, &trackBars}) {
        EXPECT_FALSE(bars->shown().clipped);
        EXPECT_EQ(bars->shown().left, AudioMeterEngine::floorDB);
    }
    // What plays from now on counts as before.
    track->raise(2, 2);
    trackBars.refresh();
    EXPECT_TRUE(trackBars.shown().clipped);
}

TEST(TrackFaderView, LooksRight) {
    tavlen::testing::app();
    QWidget host;
    host.resize(120, 40);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, QColor(60, 60, 66));
    host.setPalette(palette);
    host.setAutoFillBackground(true);
    AudioMeterEngine meters;
    auto slot = std::make_shared<MeterSlot>();
    meters.setSlots({{MeterKey::master(), slot}});
    TrackFaderView fader(&host);
    fader.setGeometry(21, 20, 78, 14);
    fader.setMaster(true);
    fader.setMeter(TrackMeterSource{&meters, MeterKey::master()});
    fader.setValue(FaderScale::gain(-12));
    slot->raise(0.3f, 0.9f);
    fader.meterBars()->setPlaying(true);
    const QImage image = host.grab().toImage();
    image.save("/tmp/orvik-track-fader.png");
    // The knob sits at -12 dB.
    const double knob = 21 + FaderScale::position(-12, 78);
    EXPECT_GT(image.pixelColor(static_cast<int>(knob), 27).lightness(), 200);

    // While a drag moves, the dB label floats above the knob.
    host.show();
    mouse(fader, QEvent::MouseButtonPress, knob - 21);
    mouse(fader, QEvent::MouseMove, knob - 21 - 10);
    const QImage dragging = host.grab().toImage();
    dragging.save("/tmp/orvik-track-fader-drag.png");
    EXPECT_EQ(fader.labelText(), QString::fromUtf8("\u221221.7 dB"));
    mouse(fader, QEvent::MouseButtonRelease, knob - 31);
}
