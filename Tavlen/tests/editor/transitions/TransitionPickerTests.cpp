// The transition library panel, the picker grid with its cards and mini previews, and the
// picker button, as widgets on a real project.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/transitions/TransitionLibraryPanel.h"
#include "Tavlen/editor/transitions/TransitionMiniPreview.h"
#include "Tavlen/editor/transitions/TransitionPickerButton.h"
#include "Tavlen/editor/transitions/TransitionCard.h"
#include "Tavlen/editor/transitions/TransitionPickerGrid.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/media/thumbnails/ClipThumbnailCache.h"
#include "Tavlen/tests/editor/QtTestApp.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavlen;
using namespace tavlen::testing;
using K = ClipTransition;

namespace {

// The source file does not exist, so no thumbnail can be read from it; the edge image test counts
// on that. Start and length are in seconds.
EditClip clipAt(double start, double length) {
    EditClip c;
    c.sourceURL = "file:///media/missing.mov";
    c.timelineStart = start;
    c.sourceDuration = length;
    return c;
}

// A picture of a single colour, so that any sampled pixel tells which picture was drawn there,
// however it was scaled. Its 32 x 18 has the same shape as the 160 x 90 area painted below.
QImage solid(QColor colour) {
    QImage image(32, 18, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// Keeps the order of the grid's cards, so comparing the result with a list of kinds checks their
// order as well.
std::vector<K> enabledKinds(const TransitionPickerGrid& grid) {
    std::vector<K> kinds;
    for (TransitionCard* card : grid.cards())
        if (card->isPickable()) kinds.push_back(card->kind());
    return kinds;
}

// The application comes before the project.
struct ApplicationBefore {
    ApplicationBefore() { app(); }
};

class TransitionLibrary : public ::testing::Test, protected ApplicationBefore {
protected:
    // Replaces the timeline with these main clips. No events are pumped, so whatever a test reads
    // next must have followed the change at once.
    void show(std::vector<EditClip> clips) {
        TimelineState s;
        s.mainClips = std::move(clips);
        project.setState(s);
    }
    VideoEditProject project;
};

}  // namespace

TEST_F(TransitionLibrary, TheMessageAndTheCardsFollowTheTarget) {
    // One panel serves every case, so each case also checks that it follows a change and does not
    // just read the state when it is built.
    TransitionLibraryPanel panel(project, project.clock());
    const std::vector<K> none;
    // The first entry is left out: even on a seam that takes every kind, no pickable card is
    // expected for it.
    const std::vector<K> all(kAllClipTransitions.begin() + 1, kAllClipTransitions.end());
    struct Case {
        const char* what;
        std::function<void()> arrange;
        // Empty means that the panel has nothing to say and its label must be hidden. The cases
        // fix the limits: clips 0.02 s apart still touch and 0.03 s apart do not, while two
        // touching clips of 0.12 s allow only the black fade.
        std::optional<std::string> message;
        std::vector<K> enabled;
    } cases[] = {
        {"fewer than two clips", [&] { show({clipAt(0, 4)}); },
         "Add a second clip to the main track to put a transition between them.", none},
        {"two clips selected",
         [&] {
             // The clips must be in the project first, because the selection is made from the ids
             // read back out of its state.
             show({clipAt(0, 4), clipAt(4, 4)});
             EditSelection sel;
             sel.clipIDs = {project.state().mainClips[0].id, project.state().mainClips[1].id};
             project.setSelection(sel);
         },
         "Select just one clip — a transition goes on one seam at a time.", none},
        {"a gap at the seam", [&] { show({clipAt(0, 4), clipAt(4.5, 4)}); },
         "No continuous footage here — a transition needs two clips that touch.", none},
        {"exactly 0.02 s apart still touches", [&] { show({clipAt(0, 4.02), clipAt(4.04, 4)}); }, std::nullopt, all},
        {"0.03 s apart is a gap", [&] { show({clipAt(0, 4), clipAt(4.03, 4)}); },
         "No continuous footage here — a transition needs two clips that touch.", none},
        {"clips too short to blend", [&] { show({clipAt(0, 0.12), clipAt(0.12, 0.12)}); },
         "These clips are too short to blend, so only Black fade works here.", {K::blackFade}},
        {"a seam that takes every kind", [&] { show({clipAt(0, 4), clipAt(4, 4)}); }, std::nullopt, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case with two selected clips leaves a selection behind, and the cases after it have
        // to start with none.
        project.clearSelection();
        c.arrange();
        EXPECT_EQ(panel.message(), c.message);
        // The panel itself is never shown, so isVisible() would be false for the label in every
        // case. isVisibleTo() asks whether it would appear if the panel did.
        EXPECT_EQ(panel.messageLabel()->isVisibleTo(&panel), c.message.has_value());
        if (c.message) {
            EXPECT_EQ(panel.messageLabel()->text().toStdString(), *c.message);
        }
        EXPECT_EQ(enabledKinds(*panel.grid()), c.enabled);
    }
}

TEST_F(TransitionLibrary, AClickOnACardPutsItsKindOnTheSeam) {
    EditClip a = clipAt(0, 4);
    a.transitionAfter = K::crossFade;
    a.transitionDuration = 1.2;
    show({a, clipAt(4, 4), clipAt(8, 4)});
    TransitionLibraryPanel panel(project, project.clock());
    // Nothing is selected, and the panel aims at the first seam, whose kind is marked.
    EXPECT_TRUE(panel.grid()->card(K::crossFade)->isSelectedCard());
    panel.grid()->card(K::pushLeft)->click();
    EXPECT_EQ(project.state().mainClips[0].transitionAfter, K::pushLeft);
    // Changing the kind keeps the duration the seam already had; the 0.5 s default is for a seam
    // without a transition.
    EXPECT_DOUBLE_EQ(project.state().mainClips[0].transitionDuration, 1.2);
    EXPECT_TRUE(panel.grid()->card(K::pushLeft)->isSelectedCard());
    EXPECT_FALSE(panel.grid()->card(K::crossFade)->isSelectedCard());
    // A seam without a transition gets 0.5 s; the panel re-aims at a selected clip's seam.
    project.selectClips({project.state().mainClips[1].id});
    // The second clip's seam has no transition yet, so no card may be marked, not even the one
    // just picked for the first seam.
    EXPECT_FALSE(std::any_of(panel.grid()->cards().begin(), panel.grid()->cards().end(),
                             [](TransitionCard* c) { return c->isSelectedCard(); }));
    panel.grid()->card(K::wipeDown)->click();
    EXPECT_EQ(project.state().mainClips[1].transitionAfter, K::wipeDown);
    EXPECT_DOUBLE_EQ(project.state().mainClips[1].transitionDuration, 0.5);
    // The kind the seam already has changes nothing and leaves no step.
    project.removeAllUndoActions();
    panel.grid()->card(K::wipeDown)->click();
    EXPECT_FALSE(project.canUndo());
}

TEST(TransitionPickerGridPictures, EdgeImagesOfClipsThatHaveNone) {
    app();
    ClipThumbnailCache cache;
    EditClip audio = clipAt(0, 4);
    audio.isAudioOnly = true;
    // Each of these three has a different reason for a null picture: the clip is audio only, it
    // has no length, or its file cannot be read.
    EXPECT_TRUE(TransitionPickerGrid::edgeImage(audio, true, cache).isNull());
    EXPECT_TRUE(TransitionPickerGrid::edgeImage(clipAt(0, 0), false, cache).isNull());
    EXPECT_TRUE(TransitionPickerGrid::edgeImage(clipAt(0, 4), true, cache).isNull());  // no such file
    TransitionPickerGrid grid(true, nullptr, &cache);
    // The key names the two clips the pictures belong to, outgoing first, with a dash for a side
    // that has no clip. Setting the clips must change it to their two ids.
    EXPECT_EQ(grid.pictureKey(), "-|-");
    EXPECT_EQ(grid.cards().size(), 11u);
    const EditClip a = clipAt(0, 4), b = clipAt(4, 4);
    grid.setClips(a, b);
    EXPECT_EQ(grid.pictureKey(), a.id.toString() + "|" + b.id.toString());
}

TEST(TransitionMiniPreviewPainting, PicturesAtOneMoment) {
    app();
    const QImage red = solid(Qt::red), blue = solid(Qt::blue);
    // Paints one moment of a transition over a green ground. Green is none of the wanted colours,
    // so a spot that the preview left unpainted fails the comparison.
    auto paint = [&](K kind, double p) {
        QImage image(160, 90, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::green);
        QPainter painter(&image);
        TransitionMiniPreview{kind, p, &red, &blue}.paint(painter, QRectF(0, 0, 160, 90));
        return image;
    };
    // The outgoing picture is red and the incoming one blue. A push to the left at 0.25 has moved
    // by 40 of 160, so they meet at x 120; a wipe down at 0.25 has uncovered 0.25 x 90 = 22.5 from
    // the top. With no transition the picture changes over at exactly 0.5, which the pair 0.49 and
    // 0.5 pins down.
    struct Case {
        K kind;
        double p;
        QPoint at;
        QColor want;
    } cases[] = {
        {K::pushLeft, 0.25, {110, 45}, Qt::red},  // the two meet at x = 120
        {K::pushLeft, 0.25, {130, 45}, Qt::blue},
        {K::wipeDown, 0.25, {80, 10}, Qt::blue},   // the outgoing picture only below y = 22.5
        {K::wipeDown, 0.25, {80, 40}, Qt::red},
        {K::blackFade, 0.5, {80, 45}, Qt::black},
        {K::whiteFade, 0.5, {80, 45}, Qt::white},
        {K::none, 0.49, {80, 45}, Qt::red},
        {K::none, 0.5, {80, 45}, Qt::blue},
        {K::crossFade, 1, {80, 45}, Qt::blue},
    };
    for (const Case& c : cases) {
        const QColor got = paint(c.kind, c.p).pixelColor(c.at);
        // The colours must match exactly, so a finished cross fade may keep no trace of the
        // outgoing red.
        EXPECT_EQ(got.rgb(), c.want.rgb()) << rawValue(c.kind) << " at " << c.p;
    }
}

TEST(TransitionPickerButtonPopup, OpensTheGridAndWritesAPick) {
    app();
    // Declared before the button, which is its child: the button is destroyed first and takes
    // itself off the parent, so the window does not delete an object on the stack.
    QWidget window;
    // The button reads and writes this through the two functions it is given. They capture by
    // reference, so both variables have to outlive it.
    K stored = K::none;
    int writes = 0;
    const EditClip a = clipAt(0, 4), b = clipAt(4, 4);
    TransitionPickerButton button({[&] { return stored; }, [&](K k) { stored = k; ++writes; }}, a, b,
                                  [](K k) { return k != K::whiteFade; }, &window);
    window.show();
    EXPECT_FALSE(button.showsPicker());
    button.click();
    ASSERT_TRUE(button.showsPicker());
    ASSERT_NE(button.grid(), nullptr);
    EXPECT_EQ(button.grid()->size(), QSize(340, 420));
    // The filter passed to the button decides this: a kind it refuses still has a card, but one
    // that cannot be picked.
    EXPECT_FALSE(button.grid()->card(K::whiteFade)->isPickable());
    button.grid()->card(K::pushUp)->click();
    EXPECT_EQ(stored, K::pushUp);
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(button.showsPicker());  // a pick leaves the popup open
    // The mark follows the stored value after the write, without the popup being opened again.
    EXPECT_TRUE(button.grid()->card(K::pushUp)->isSelectedCard());
    button.setShowsPicker(false);
    EXPECT_FALSE(button.showsPicker());
}

// A card of a kind that cannot go on the seam has its picture and border faded: every pixel of
// them is the enabled card's at opacity 0.35 over the ground, in every theme. Its name is drawn
// in an ink of its own that still reads (the theme tables measure it).
struct MeasuredCard : TransitionCard {
    using TransitionCard::TransitionCard;
    using LibraryCard::pictureRect;
};

TEST(TransitionCardLook, AnUnpickableCardsPictureAndBorderAreFaded) {
    app();
    for (const AppTheme theme : {AppTheme::forest, AppTheme::classic}) {
        SCOPED_TRACE(std::string(AppThemes::rawValue(theme)));
        const QPalette palette = AppThemes::palette(theme, QApplication::style()->standardPalette());
        // The colour behind the card, which the expected blend is worked out from.
        const QColor ground = palette.color(QPalette::Active, QPalette::Window);
        const QImage red = solid(Qt::red), blue = solid(Qt::blue);
        QRect area;
        // Draws a fresh card in a window of its own and returns the picture of it. It also sets
        // the area to compare, so that may be read only after a render.
        auto render = [&](bool pickable, bool selected) {
            QWidget window;
            window.setPalette(palette);
            // Makes the window paint the ground colour itself, so that a faded card has that known
            // colour behind it.
            window.setAutoFillBackground(true);
            MeasuredCard card(K::pushLeft, &window);
            card.resize(card.sizeHint());
            window.resize(card.size());
            card.setPictures(std::make_shared<const QImage>(red), std::make_shared<const QImage>(blue));
            card.setSelectedCard(selected);
            card.setPickable(pickable);
            // The picture with its border, which is drawn just outside it.
            area = card.pictureRect().adjusted(-2, -2, 2, 2).toAlignedRect() & QRect(QPoint(0, 0), card.size());
            return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        for (const bool selected : {false, true}) {
            SCOPED_TRACE(selected ? "selected" : "not selected");
            const QImage shown = render(true, selected), dimmed = render(false, selected);
            ASSERT_EQ(shown.size(), dimmed.size());
            int worst = 0;
            // With an empty area the loops would not run, and the worst difference would stay 0
            // and pass.
            ASSERT_FALSE(area.isEmpty());
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor a = shown.pixelColor(x, y), b = dimmed.pixelColor(x, y);
                    // How far one channel is from the expected blend. A channel of 255 over a
                    // ground of 55 should come out as 55 + 0.35 x 200 = 125, so a reading of 127
                    // is off by 2.
                    auto off = [](int full, int ground, int got) {
                        return std::abs(int(std::lround(ground + 0.35 * (full - ground))) - got);
                    };
                    worst = std::max({worst, off(a.red(), ground.red(), b.red()),
                                      off(a.green(), ground.green(), b.green()),
                                      off(a.blue(), ground.blue(), b.blue())});
                }
            // Two levels out of 255 are allowed per channel, which leaves room for rounding when
            // the card is blended.
            EXPECT_LE(worst, 2) << "a pixel of the dimmed picture or border is not the card's at 0.35";
        }
    }
}

// An unpickable card takes no pick however it is pressed; the others still do.
TEST(TransitionCardLook, AnUnpickableCardIgnoresClicksAndKeys) {
    app();
    QWidget window;
    std::vector<K> picked;
    const EditClip a = clipAt(0, 4), b = clipAt(4, 4);
    // The reading function reports no transition whatever was picked, so the list alone records
    // what got through. Only the black fade is allowed.
    TransitionPickerButton button({[&] { return K::none; }, [&](K k) { picked.push_back(k); }}, a, b,
                                  [](K k) { return k == K::blackFade; }, &window);
    window.show();
    button.click();
    ASSERT_NE(button.grid(), nullptr);
    struct Case {
        const char* how;
        // Three ways in: a mouse event, a key event and a direct call to click(). The last sends
        // no input event, so refusing events alone would not stop it.
        std::function<void(TransitionCard*)> press;
    } cases[] = {
        {"a mouse click", [](TransitionCard* c) { QTest::mouseClick(c, Qt::LeftButton, {}, c->rect().center()); }},
        {"the space bar", [](TransitionCard* c) { QTest::keyClick(c, Qt::Key_Space); }},
        {"a click by program", [](TransitionCard* c) { c->click(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        picked.clear();
        TransitionCard* crossFade = button.grid()->card(K::crossFade);
        ASSERT_FALSE(crossFade->isPickable());
        c.press(crossFade);
        EXPECT_TRUE(picked.empty());
        // The same press on a card that can be picked must give exactly one pick. Without this, a
        // press that reached no card at all would pass the check above.
        c.press(button.grid()->card(K::blackFade));
        EXPECT_EQ(picked, std::vector<K>{K::blackFade});
    }
}
