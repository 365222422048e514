/*
 * Tests the small transport widgets, each on a bare PlayerClock or PreviewScheduler instead of a
 * whole editor. Time is fed in by hand with tick, seek and the peek calls, and the widgets are
 * read straight afterwards, since they follow the clock's changes without a turn of the event
 * loop. Counters on the label and the modifier show how often they reacted, not just what they
 * ended up showing. Layout and the scheduler's delay do need events, so those tests run them
 * before they measure.
 */
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/editor/preview/TransportControls.h"

#include "Tavlen/editor/controller/PreviewScheduler.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

#include <cmath>
#include <limits>
#include <vector>

using namespace tavlen;

namespace {

struct FormatCase {
    double seconds;
    const char* shown;
};

class TimeLabelFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(TimeLabelFormat, ShowsMinutesSecondsAndTenths) {
    EXPECT_EQ(TransportTimeLabel::format(GetParam().seconds), GetParam().shown) << GetParam().seconds;
}

// Tenths round half up and carry: 59.95 becomes 600 tenths and reads 1:00.0, never 0:60.0, and
// 65.25 becomes 653 tenths, 1:05.3. Minutes do not turn into hours: 7325.5 is 122 x 60 + 5.5.
// Negative, infinite and NaN times read as zero, without a minus sign.
INSTANTIATE_TEST_SUITE_P(
    Times, TimeLabelFormat,
    ::testing::Values(FormatCase{0, "0:00.0"}, FormatCase{0.04, "0:00.0"}, FormatCase{0.05, "0:00.1"},
                      FormatCase{59.95, "1:00.0"}, FormatCase{65.25, "1:05.3"}, FormatCase{599.99, "10:00.0"},
                      FormatCase{3600, "60:00.0"}, FormatCase{-0.0, "0:00.0"}, FormatCase{-1, "0:00.0"},
                      FormatCase{-0.04, "0:00.0"}, FormatCase{std::numeric_limits<double>::infinity(), "0:00.0"},
                      FormatCase{-std::numeric_limits<double>::infinity(), "0:00.0"},
                      FormatCase{std::numeric_limits<double>::quiet_NaN(), "0:00.0"}, FormatCase{7325.5, "122:05.5"}));

// The label tells a new text by its count of tenths: two times share a count exactly when
// they read the same, over the edges of rounding, minutes, the cap and times with no reading.
TEST(TransportTimeLabel, TwoTimesShareTheirTenthsExactlyWhenTheyReadTheSame) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> times = {0,     -0.0,  0.04,  0.0499, 0.05,  0.1,    59.9,  59.94, 59.95,
                                       59.96, 60,    60.04, 65.25,  599.99, 600,  -1,    -0.04, inf,
                                       -inf,  nan,   7325.5, 1e15,  1e16,  2e16};
    // Both directions matter. One count for two texts would leave an old time on the label; two
    // counts for one text would redraw for nothing. For example, 59.94 has 599 tenths and 59.95
    // has 600, while 59.96 and 60 share 600.
    for (double a : times)
        for (double b : times)
            EXPECT_EQ(TransportTimeLabel::tenths(a) == TransportTimeLabel::tenths(b),
                      TransportTimeLabel::format(a) == TransportTimeLabel::format(b))
                << a << " and " << b;
}

TEST(TransportTimeLabel, ShowsTimeOverDurationAndRedrawsOnlyWhenTheTenthChanges) {
    tavlen::testing::ensureApplication();
    PlayerClock clock(0.05);
    TransportTimeLabel empty(clock, 0);
    EXPECT_EQ(empty.text(), "0:00.0 / 0:00.0");

    TransportTimeLabel label(clock, 65.25);
    EXPECT_EQ(label.text(), "0:00.0 / 1:05.3");
    clock.tick(0.01);
    clock.tick(0.04);  // still the first tenth
    EXPECT_EQ(label.changes(), 0);
    clock.tick(0.05);
    EXPECT_EQ(label.shown(), "0:00.1");
    // 0.12 rounds to the same tenth as 0.05, so the count of changes stays at one.
    clock.tick(0.12);
    EXPECT_EQ(label.changes(), 1);
    // Ten ticks of 0.05 s (one second of playing) change the tenth ten times.
    for (int i = 1; i <= 20; ++i) clock.tick(1 + i * 0.05);
    // The loop's twenty ticks run from 1.05 to 2.00, two to a tenth: 1.05 and 1.10 both read 1.1,
    // and 1.95 and 2.00 both read 2.0. That makes ten changes, plus the one before.
    EXPECT_EQ(label.changes(), 11);
    EXPECT_EQ(label.text(), "0:02.0 / 1:05.3");
}

// The label keeps one box while the time runs, so the transport row beside it is not laid out
// again at every tenth; the box holds every time of as many digits, and grows for more.
TEST(TransportTimeLabel, KeepsOneBoxForTimesOfAsManyDigitsAndFitsEachOfThem) {
    tavlen::testing::ensureApplication();
    // Digits are replaced by the given one and the punctuation stays, so a text made of the font's
    // widest digit can stand for any time of the same length.
    EXPECT_EQ(TransportTimeLabel::widestForm("1:05.3 / 12:40.9", u'8'), "8:88.8 / 88:88.8");
    EXPECT_EQ(TransportTimeLabel::widestForm("", u'0'), "");

    PlayerClock clock(0.05);
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    auto* label = new TransportTimeLabel(clock, 65.25, &row);
    auto* beside = new QLabel("Ratio", &row);
    layout->addWidget(label);
    layout->addWidget(beside);
    layout->addStretch(1);
    row.show();
    QCoreApplication::processEvents();
    const QSize box = label->size();
    const int besideX = beside->x();
    // Measures with the label's font at the time of the call, so the same check still holds after
    // the font is changed below.
    auto fits = [&] {
        const QFontMetrics metrics(label->font());
        EXPECT_GE(label->contentsRect().width(), metrics.horizontalAdvance(label->text())) << label->text().toStdString();
        EXPECT_GE(label->contentsRect().height(), metrics.height()) << label->text().toStdString();
    };
    fits();
    // These times mix narrow and wide digits but all stay under a minute, so the number of digits
    // never changes and neither may the box nor its neighbour's place.
    for (double t : {1.1, 11.1, 47.8, 58.8, 59.9, 0.0, 33.3}) {
        clock.tick(t);
        QCoreApplication::processEvents();
        EXPECT_EQ(label->size(), box) << t;
        EXPECT_EQ(beside->x(), besideX) << t;
        fits();
    }
    // 122:05.5 has two digits more than 1:05.3, so here the box has to grow.
    label->setDuration(7325.5);  // three digits of minutes
    QCoreApplication::processEvents();
    EXPECT_GT(label->width(), box.width());
    fits();
    // Another font sizes the box again.
    QFont larger = label->font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    label->setFont(larger);
    QCoreApplication::processEvents();
    fits();
}

TEST(TransportTimeLabel, KeepsThePlayheadWhileAPeekTimeShowsAnotherMoment) {
    tavlen::testing::ensureApplication();
    PlayerClock clock(0.05);
    TransportTimeLabel label(clock, 10);
    clock.seek(2.5);
    EXPECT_EQ(label.shown(), "0:02.5");
    clock.setPeekTime(7.0);
    // During a peek the tick carries the peeked moment, 7.0. A label that took its time from the
    // tick would jump there and lose the playhead's 2.5.
    clock.tick(7.0);  // the picture follows the peek; the clock's time does not
    EXPECT_EQ(label.shown(), "0:02.5");
    clock.endPeek();
    clock.seek(3);
    EXPECT_EQ(label.shown(), "0:03.0");
}

TEST(TransportPlayButton, ShowsTheClocksPlayStateAndTogglesIt) {
    tavlen::testing::ensureApplication();
    PlayerClock clock(0.05);
    PreviewPlayer::Item item;
    // Null images will do, as only the play state is looked at; the ten seconds give the clock
    // something to play.
    item.frames = [](double) { return QImage(); };
    item.duration = 10;
    clock.setItem(item);
    TransportPlayButton button(clock);
    EXPECT_EQ(button.symbolName(), "play.fill");
    EXPECT_EQ(button.helpText(), "Play (Return goes back to the start)");
    EXPECT_EQ(button.property("shortcutDisplay").toString(), "Space");
    button.click();
    EXPECT_TRUE(clock.isPlaying());
    EXPECT_EQ(button.symbolName(), "pause.fill");
    EXPECT_EQ(button.helpText(), "Pause (Return goes back to the start)");
    button.click();
    EXPECT_FALSE(clock.isPlaying());
    EXPECT_EQ(button.symbolName(), "play.fill");

    button.setTimelineEmpty(true);
    // The clock still has its item and could play, so it is the disabled button that stops the
    // click.
    button.click();  // a disabled button does nothing
    EXPECT_FALSE(clock.isPlaying());
}

TEST(PlayheadDisabledModifier, AsksAgainAtEveryChangeTheClockPublishes) {
    tavlen::testing::ensureApplication();
    PlayerClock clock(0.05);
    QWidget toolbar;
    auto* split = new QToolButton(&toolbar);
    // Disabled left of 1 s, as a split with nothing under the playhead would be.
    PlayheadDisabledModifier* modifier = PlayheadDisabledModifier::attach(*split, clock, [&clock] { return clock.time() < 1; });
    // The condition is asked once on attaching: the clock stands at 0, so the button is disabled
    // before anything changes.
    EXPECT_FALSE(split->isEnabled());
    clock.seek(1.5);
    EXPECT_TRUE(split->isEnabled());
    const int before = modifier->evaluations();
    clock.tick(1.55);
    clock.setPeekTime(0.5);
    // The tick and the peek count one evaluation each although the answer stays the same, because
    // the condition may depend on more than the time.
    EXPECT_EQ(modifier->evaluations(), before + 2);
    clock.seek(0.2);
    EXPECT_FALSE(split->isEnabled());
    clock.seek(2);
    // At 3 s the condition no longer disables the button, but in Qt a child of a disabled parent
    // stays disabled, so the modifier cannot override the toolbar.
    toolbar.setEnabled(false);  // an outer view's own disabling stays
    clock.seek(3);
    EXPECT_FALSE(split->isEnabled());
}

TEST(PreviewRebuildSpinner, ShowsFromTheFirstOfQuickEditsUntilTheNewestIsInstalled) {
    tavlen::testing::ensureApplication();
    auto engine = std::make_shared<tavlen::NoPreviewEngine>();
    TimelineState state;
    // The scheduler asks for the state through the callback when it needs it, so edits need no
    // more than a call to schedule.
    PreviewScheduler scheduler(engine, [&state] { return state; }, {});
    QWidget host;
    auto* spinner = new PreviewRebuildSpinner(scheduler, &host);
    // isVisible is true only when the ancestors are shown too, so the host must be on screen for
    // the checks below.
    host.show();
    EXPECT_FALSE(spinner->isVisible());
    int installed = 0;
    QObject::connect(&scheduler, &PreviewScheduler::installed, [&] { ++installed; });
    for (int i = 0; i < 3; ++i) {
        scheduler.schedule();
        // Checked before any event has run: the spinner appears within the call to schedule
        // itself.
        EXPECT_TRUE(spinner->isVisible());
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 50) tavlen::testing::turnEvents(5);
        EXPECT_TRUE(spinner->isVisible()) << "edit " << i;
    }
    ASSERT_TRUE(tavlen::testing::waitUntil([&] { return installed > 0; }));
    // Three edits 50 ms apart end in a single installation. The spinner is gone by then, as no
    // newer edit is waiting.
    EXPECT_EQ(installed, 1);
    EXPECT_FALSE(spinner->isVisible());
}

}  // namespace
