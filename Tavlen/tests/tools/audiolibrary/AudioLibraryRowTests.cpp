// One library row as drawn: the add button on hover, the spinner while downloading, the tinted
// background and the progress ring of the playing row, the licence as its instant help, and
// the drag that starts only past the drag distance.
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/tools/audiolibrary/AudioLibraryPanelFixture.h"

#include "Tavlen/editor/widgets/ElidedLabel.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryDrag.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

namespace tavlen::testing {
namespace {

using Status = AudioLibraryRow::Status;

// Builds real rows and drives them with made-up Qt events, then checks which parts are visible,
// what they say and which pixels change. The rows' callbacks count into the fixture through
// `this`, so a row must not outlive its test.
class AudioLibraryRowTest : public ::testing::Test {
protected:
    void SetUp() override { mediatest::app(); }

    std::unique_ptr<AudioLibraryRow> makeRow(const AudioLibraryItem& item) {
        auto row = std::make_unique<AudioLibraryRow>(
            item, false, [this] { ++auditions; }, [this] { ++adds; }, nullptr, nullptr);
        // Only the width is forced; the height stays as the row chose it, which lets a test
        // compare the heights of rows with more or fewer lines.
        row->resize(300, row->height());
        row->show();
        return row;
    }
    // sendEvent delivers at once, so the row has reacted by the time this returns and the real
    // pointer plays no part.
    static void hover(QWidget& w, bool in) {
        if (in) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), w.mapToGlobal(QPointF(5, 5)));
            QApplication::sendEvent(&w, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(&w, &leave);
        }
    }

    int auditions = 0;
    int adds = 0;
};

TEST_F(AudioLibraryRowTest, TheAddButtonShowsOnHoverAndTheSpinnerWhileTheItemDownloads) {
    auto row = makeRow(rainItem());
    EXPECT_FALSE(row->addButton()->isVisibleTo(row.get()));
    EXPECT_FALSE(row->downloadSpinner()->isVisibleTo(row.get()));
    hover(*row, true);
    EXPECT_TRUE(row->isHovering());
    EXPECT_TRUE(row->addButton()->isVisibleTo(row.get()));
    row->addButton()->click();
    EXPECT_EQ(adds, 1);

    // Status is given as playing, buffering, progress, downloading, cached. Here only downloading
    // is set, while the row is still hovered.
    row->showStatus(Status{false, false, 0, true, false});
    EXPECT_FALSE(row->addButton()->isVisibleTo(row.get())) << "the spinner takes the add button's place";
    EXPECT_TRUE(row->downloadSpinner()->isVisibleTo(row.get()));
    hover(*row, false);
    EXPECT_TRUE(row->downloadSpinner()->isVisibleTo(row.get())) << "hovered or not";
    EXPECT_FALSE(row->cachedMark()->isVisibleTo(row.get()));

    // The pointer has left by now, so the add button stays hidden although the download is over.
    row->showStatus(Status{false, false, 0, false, true});
    EXPECT_FALSE(row->downloadSpinner()->isVisibleTo(row.get()));
    EXPECT_FALSE(row->addButton()->isVisibleTo(row.get()));
    EXPECT_TRUE(row->cachedMark()->isVisibleTo(row.get())) << "downloaded: the arrow mark";

    row->playButton()->click();
    EXPECT_EQ(auditions, 1);
}

TEST_F(AudioLibraryRowTest, TheLinesFollowTheItem) {
    auto rain = makeRow(rainItem());
    EXPECT_EQ(rain->titleLabel()->fullText(), "Rain on Glass");
    EXPECT_EQ(rain->durationLabel()->text(), "0:30");
    ASSERT_NE(rain->artistLabel(), nullptr);
    EXPECT_EQ(rain->artistLabel()->fullText(), "Jon Ode");
    ASSERT_NE(rain->tagLabel(), nullptr);
    EXPECT_EQ(rain->tagLabel()->fullText(), "Rain \u00B7 Calm \u00B7 Piano");
    EXPECT_EQ(instantHelpOf(*rain)->label().toStdString(), rainItem().license.text);

    // With neither artist nor tags the row leaves those labels out altogether, so their accessors
    // return null instead of an empty label, and the row gets lower.
    AudioLibraryItem bare = cafeItem();  // no artist
    bare.tags.clear();
    auto cafe = makeRow(bare);
    EXPECT_EQ(cafe->artistLabel(), nullptr) << "the duration stands alone";
    EXPECT_EQ(cafe->durationLabel()->text(), "1:15");
    EXPECT_EQ(cafe->tagLabel(), nullptr) << "no tags, no third line";
    EXPECT_LT(cafe->height(), rain->height());
}

TEST_F(AudioLibraryRowTest, OnlyThePlayingRowIsTintedAndItsRingFillsClockwiseFromTheTop) {
    auto row = makeRow(rainItem());
    const QImage idle = row->grab().toImage();
    row->showStatus(Status{true, false, 0.25, false, false});
    const QImage playing = row->grab().toImage();
    // Both pictures are sampled at the same spot, three pixels in from the bottom right corner, so
    // only the status can make the colours differ.
    const QPoint corner(row->width() - 3, row->height() - 3);
    EXPECT_NE(idle.pixelColor(corner), playing.pixelColor(corner)) << "the playing row is tinted";
    EXPECT_EQ(row->playButton()->accessibleName(), "stop.fill");

    // The ring: drawn in the first quarter (top to three o'clock), not in the last.
    const QImage button = row->playButton()->grab().toImage();
    // Points below are given on a button 28 units wide. The grabbed picture may have more pixels
    // on a dense screen, and this factor converts them.
    const double s = button.width() / 28.0;
    auto ink = [&](double x, double y) { return button.pixelColor(QPoint(int(x * s), int(y * s))); };
    // 0.7071 is the sine and cosine of 45 degrees, so this is the middle of the first quarter at
    // radius 12.5 from the centre (14, 14): about (22.8, 5.2). A progress of 0.25 covers it, while
    // its mirror point at about (5.2, 5.2) would need more than 0.75.
    const QColor firstQuarter = ink(14 + 12.5 * 0.7071, 14 - 12.5 * 0.7071);
    const QColor lastQuarter = ink(14 - 12.5 * 0.7071, 14 - 12.5 * 0.7071);
    EXPECT_NE(firstQuarter, lastQuarter);
    EXPECT_GT(firstQuarter.saturationF(), lastQuarter.saturationF()) << "the tint colour is on the ring's drawn part";

    row->showStatus(Status{true, true, 0.25, false, false});
    EXPECT_EQ(row->playButton()->findChildren<QWidget*>().size(), 1u);
    EXPECT_TRUE(row->playButton()->findChildren<QWidget*>()[0]->isVisibleTo(row.get())) << "buffering: the spinner";
    row->showStatus(Status{});
    EXPECT_EQ(row->playButton()->accessibleName(), "play.fill");
}

TEST_F(AudioLibraryRowTest, ADragStartsOnlyPastTheDragDistanceAndCarriesTheItem) {
    // The current drag is shared by the whole process, so one left by an earlier test has to be
    // cleared first.
    AudioLibraryDrag::current().reset();
    auto row = makeRow(stormItem());
    const QPointF start(150, 10);
    QMouseEvent press(QEvent::MouseButtonPress, start, row->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(row.get(), &press);
    const QPointF near = start + QPointF(1, 0);
    // A move event names no button of its own; the held left button is passed as the buttons
    // state.
    QMouseEvent small(QEvent::MouseMove, near, row->mapToGlobal(near), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row.get(), &small);
    EXPECT_FALSE(AudioLibraryDrag::current().has_value()) << "a press that barely moves is no drag";

    // The drag's own loop ends at the next release.
    QTimer::singleShot(50, [] {
        // This timer has to be set before the long move is sent, because that call returns only
        // after the drag's loop has ended. The release goes to whichever widget lies at the
        // screen's origin, or to the application if there is none.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(0, 0), QPointF(0, 0), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        if (QWidget* w = QApplication::widgetAt(QPoint(0, 0))) QApplication::sendEvent(w, &release);
        else QApplication::sendEvent(qApp, &release);
    });
    // Two pixels beyond the platform's own distance: with a distance of 10, the pointer moves 12.
    const QPointF far = start + QPointF(QApplication::startDragDistance() + 2, 0);
    QMouseEvent big(QEvent::MouseMove, far, row->mapToGlobal(far), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row.get(), &big);
    // The item is still recorded after the drag's loop has ended. ASSERT stops the test here if it
    // is not, since the next line reads through it.
    ASSERT_TRUE(AudioLibraryDrag::current().has_value());
    EXPECT_EQ(AudioLibraryDrag::current()->id, "storm");
}

}  // namespace
}  // namespace tavlen::testing
