// The marker strip as a user handles it: the pins of a clip and of the ruler, the note on
// hover, a click, the editor opened by a double click (colour, note, delete) and the context
// menu, each edit one undo step through the project, and edits of gone markers no step at all.

#include "BlockTestHost.h"

#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/editor/blocks/ClipMarkerEditor.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/blocks/MarkerStrip.h"
#include "model/timeline/MarkerHost.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tavlen;
using tavlen::testing::BlockTestHost;

namespace {

constexpr double kRowTop = 40;
constexpr double kRowHeight = 60;

class MarkerStripTest : public ::testing::Test {
protected:
    void SetUp() override {
        tavlen::testing::ensureApplication();
        host.project().setPixelsPerSecond(100);
        TimelineState s;
        EditClip c;
        c.sourceURL = "file:///media/a.mov";
        c.timelineStart = 1;
        c.sourceStart = 10;
        c.sourceDuration = 6;
        first.sourceTime = 11;  // 1 s into the clip: x 100 on the block
        first.text = "Intro starts here";
        second.sourceTime = 13;
        second.color = MarkerColor::green;
        c.markers.edit() = {first, second};
        clipID = c.id;
        s.mainClips = SharedList<EditClip>({c});
        ruler.sourceTime = 2.5;
        ruler.color = MarkerColor::blue;
        s.rulerMarkers = {ruler};
        host.project().setState(s);
    }

    // The clip's strip as the clip block lays it: over the block, which starts at x 100.
    TimelineItems clipStrip() {
        TimelineItems items;
        appendMarkerStripItems(host, {MarkerOwner::clip(clipID), QRectF(100, kRowTop, 600, kRowHeight), 100, 5, true},
                               items);
        return items;
    }
    TimelineItems rulerStrip() { return host.rulerMarkers(10); }
    MarkerStrip& strip(TimelineItems& items) { return dynamic_cast<MarkerStrip&>(*items.at(0)); }
    // The centre of a pin's head: 7 points below the strip's top.
    QPointF pinPoint(double x) const { return {x, kRowTop + 7}; }
    const ClipMarker* stored(const platform::Uuid& id) {
        const auto hostItem = host.project().state().markerHost(MarkerOwner::clip(clipID));
        for (const ClipMarker& m : hostItem->markers())
            if (m.id == id) return &storedCopy.emplace_back(m);
        return nullptr;
    }
    std::size_t steps() const { return const_cast<BlockTestHost&>(host).project().history().undoDepth(); }
    ClipMarkerEditor* popup() {
        auto all = host.widget()->findChildren<ClipMarkerEditor*>();
        for (ClipMarkerEditor* p : all)
            if (p->isVisible()) return p;
        return nullptr;
    }

    BlockTestHost host;
    platform::Uuid clipID;
    ClipMarker first, second, ruler;
    std::vector<ClipMarker> storedCopy;
};

}  // namespace

TEST_F(MarkerStripTest, StripsStandOnlyOverOwnersWithMarkers) {
    TimelineItems items = clipStrip();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(strip(items).look(), MarkerStrip::Look::cap);
    ASSERT_EQ(strip(items).pins().size(), 2u);
    EXPECT_EQ(strip(items).hitSquare(strip(items).pins()[0]), QRectF(193, kRowTop, 14, 14));
    EXPECT_EQ(strip(items).head(strip(items).pins()[0]), QRectF(195.5, kRowTop + 2.5, 9, 9));
    EXPECT_EQ(strip(items).stackOrder(), 7);  // above the block (5) and its volume line (6)

    TimelineItems ruled = rulerStrip();
    ASSERT_EQ(ruled.size(), 1u);
    EXPECT_EQ(strip(ruled).look(), MarkerStrip::Look::flag);
    EXPECT_DOUBLE_EQ(strip(ruled).pins().at(0).x, 250);

    // Markers trimmed out of the clip leave a strip without pins; no markers, no strip.
    host.project().mutate([&](TimelineState& s) { s.mainClips.edit(0).sourceStart = 14; });
    items = clipStrip();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(strip(items).pins().empty());
    host.project().mutate([&](TimelineState& s) {
        s.mainClips.edit(0).markers.edit().clear();
        s.rulerMarkers.clear();
    });
    EXPECT_TRUE(clipStrip().empty());
    EXPECT_TRUE(rulerStrip().empty());
    // A zoom of 0 gives the ruler's pins at x 0 but never fails.
    host.project().mutate([&](TimelineState& s) { s.rulerMarkers = {ruler}; });
    host.project().setPixelsPerSecond(0);
    EXPECT_EQ(rulerStrip().size(), 1u);
}

TEST_F(MarkerStripTest, OnlyTheHitSquaresTakeThePointer) {
    TimelineItems items = clipStrip();
    struct Case {
        QPointF at;
        bool hit;
    };
    for (const Case& c : std::vector<Case>{{pinPoint(200), true},
                                           {{193.2, kRowTop + 0.5}, true},
                                           {{206.8, kRowTop + 13.5}, true},
                                           {{200, kRowTop + 15}, false},  // below the hit square
                                           {pinPoint(300), false},        // between the pins
                                           {pinPoint(400), true}})
        EXPECT_EQ(BlockTestHost::itemAt(items, c.at) != nullptr, c.hit) << c.at.x() << "," << c.at.y();
    // Under the split tool the block passes takesPointer false: nothing is hit.
    TimelineItems passive;
    appendMarkerStripItems(host, {MarkerOwner::clip(clipID), QRectF(100, kRowTop, 600, kRowHeight), 100, 5, false},
                           passive);
    EXPECT_EQ(BlockTestHost::itemAt(passive, pinPoint(200)), nullptr);
}

TEST_F(MarkerStripTest, HoverPeeksTheMarkerAndShowsItsNote) {
    TimelineItems items = clipStrip();
    BlockTestHost::itemAt(items, pinPoint(200))->hover(BlockTestHost::pointer(pinPoint(200), {}, Qt::NoButton));
    ASSERT_EQ(host.peeks.size(), 1u);
    EXPECT_EQ(host.peeks[0], std::optional<double>(2));
    EXPECT_TRUE(host.blockState(clipID).markerHovered);
    EXPECT_EQ(host.blockState(clipID).hoveredMarker, first.id);

    // Rebuilt after the hover, the strip shows the note below the head.
    items = clipStrip();
    const QRectF bubble = strip(items).bubble(strip(items).pins()[0]);
    EXPECT_TRUE(strip(items).frame().contains(bubble));
    EXPECT_DOUBLE_EQ(bubble.top(), kRowTop + 14);
    EXPECT_NEAR(bubble.center().x(), 200, 1e-9);
    const QRectF area(100, kRowTop, 600, 60);
    QImage shown = host.paint(items, area);
    const QPoint inBubble = (bubble.center() - area.topLeft()).toPoint() + QPoint(0, 0);
    EXPECT_LT(qGray(shown.pixel(inBubble.x(), static_cast<int>(bubble.top() - area.top() + 1))), 30);

    // Straight to the next pin: that one is hovered and peeked; it has no note, so no bubble.
    strip(items).hover(BlockTestHost::pointer(pinPoint(400), {}, Qt::NoButton));
    EXPECT_EQ(host.peeks.back(), std::optional<double>(4));
    EXPECT_EQ(host.blockState(clipID).hoveredMarker, second.id);
    items = clipStrip();
    EXPECT_EQ(strip(items).frame().bottom(), kRowTop + kRowHeight);

    strip(items).hoverLeave();
    EXPECT_EQ(host.peeks.back(), std::nullopt);
    EXPECT_FALSE(host.blockState(clipID).markerHovered);
    EXPECT_FALSE(host.blockState(clipID).hoveredMarker);
    const std::size_t peeks = host.peeks.size();
    strip(items).hoverLeave();  // already left: no second callback
    EXPECT_EQ(host.peeks.size(), peeks);
}

TEST_F(MarkerStripTest, AClickSelectsTheMarkerAloneAndDrawsItsBorder) {
    host.project().selectClips({clipID});
    TimelineItems items = clipStrip();
    TimelineCanvasItem* pin = BlockTestHost::itemAt(items, pinPoint(400));
    ASSERT_TRUE(pin->press(BlockTestHost::pointer(pinPoint(400))));
    pin->release(BlockTestHost::pointer(pinPoint(400)));
    const EditSelection& sel = host.project().selection();
    ASSERT_TRUE(sel.markerRef);
    EXPECT_EQ(*sel.markerRef, (MarkerRef{MarkerOwner::clip(clipID), second.id}));
    EXPECT_TRUE(sel.clipIDs.empty());
    EXPECT_EQ(steps(), 0u);

    // The selected head has a white border; the other one a dark hairline.
    const QRectF area(100, kRowTop, 600, 60);
    const QImage image = host.paint(clipStrip(), area);
    EXPECT_GT(qGray(image.pixel(400 - 100 - 4, 7 + 0)), 200);  // left border of the selected head
    EXPECT_EQ(QColor(image.pixel(300 - 100, 7)), QColor(30, 30, 30));  // nothing between pins
}

TEST_F(MarkerStripTest, TheRulerFlagHangsALineDownTheRuler) {
    const QRectF area(0, 0, 600, 26);
    const QImage flag = host.paint(rulerStrip(), area);
    // The 1-point line is centred on x 250, so it covers half of each pixel beside it.
    for (int x : {249, 250}) {
        const QColor line(flag.pixel(x, 20));
        EXPECT_GT(line.blue() - line.red(), 60) << x;
    }
    // Blocks' caps have no line below their head.
    const QImage cap = host.paint(clipStrip(), QRectF(100, kRowTop, 600, 60));
    EXPECT_EQ(QColor(cap.pixel(100, 30)), QColor(30, 30, 30));
}

TEST_F(MarkerStripTest, ANoteShowsAsARoundWhiteDotAtTheHeadsCentre) {
    // Painted ten times larger, so a round dot of 3 points stands apart from a square one.
    constexpr double kScale = 10;
    TimelineItems items = clipStrip();
    auto headImage = [&](const MarkerPin& pin) {
        const QRectF head = strip(items).head(pin);
        QImage image((head.size() * kScale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(30, 30, 30));
        QPainter p(&image);
        p.scale(kScale, kScale);
        p.translate(-head.topLeft());
        TimelinePaintContext context;
        context.exposed = head;
        strip(items).paint(p, context);
        return image;
    };
    auto isWhite = [](QColor c) { return c.red() > 230 && c.green() > 230 && c.blue() > 230; };
    struct Case {
        std::size_t pin;
        QPointF fromCentre;  // in points
        bool white;
    };
    for (const Case& c : std::vector<Case>{
             {0, {0, 0}, true},        // the note's dot
             {0, {1.3, 0}, true},      // inside its circle
             {0, {0, -1.3}, true},
             {0, {1.3, 1.3}, false},   // a square dot's corner, outside the circle
             {0, {-1.3, 1.3}, false},
             {0, {2.5, 0}, false},     // beside the dot: the head's colour
             {1, {0, 0}, false}}) {    // a marker without a note has no dot
        const MarkerPin& pin = strip(items).pins().at(c.pin);
        const QImage image = headImage(pin);
        const QPointF at = QPointF(image.width() / 2.0, image.height() / 2.0) + c.fromCentre * kScale;
        const QColor seen(image.pixel(static_cast<int>(at.x()), static_cast<int>(at.y())));
        EXPECT_EQ(isWhite(seen), c.white) << "pin " << c.pin << " at " << c.fromCentre.x() << ","
                                          << c.fromCentre.y() << ": " << seen.name().toStdString();
    }
}

TEST_F(MarkerStripTest, TheEditorRecoloursAndRetitlesAsOneStepEach) {
    TimelineItems items = clipStrip();
    ASSERT_TRUE(BlockTestHost::itemAt(items, pinPoint(200))->doubleClick(BlockTestHost::pointer(pinPoint(200))));
    ClipMarkerEditor* editor = popup();
    ASSERT_NE(editor, nullptr);
    const MarkerRef ref{MarkerOwner::clip(clipID), first.id};
    EXPECT_EQ(editor->ref(), ref);
    EXPECT_EQ(host.project().selection().markerRef, std::optional<MarkerRef>(ref));
    EXPECT_EQ(host.blockState(clipID).editingMarker, first.id);
    EXPECT_EQ(editor->draft(), "Intro starts here");
    EXPECT_TRUE(editor->swatch(MarkerColor::red)->isCurrent());
    EXPECT_EQ(tavlen::testing::helpBadge(*editor->deleteButton()), "Backspace");
    EXPECT_EQ(tavlen::testing::helpLine(*editor->deleteButton()), "Remove this marker");

    // The open editor hides the bubble even while the pointer rests on the pin.
    strip(items).hover(BlockTestHost::pointer(pinPoint(200), {}, Qt::NoButton));
    items = clipStrip();
    EXPECT_EQ(strip(items).frame().bottom(), kRowTop + kRowHeight);

    editor->swatch(MarkerColor::blue)->click();
    EXPECT_EQ(stored(first.id)->color, MarkerColor::blue);
    EXPECT_TRUE(editor->swatch(MarkerColor::blue)->isCurrent());
    EXPECT_FALSE(editor->swatch(MarkerColor::red)->isCurrent());
    EXPECT_EQ(steps(), 1u);
    editor->swatch(MarkerColor::blue)->click();  // the colour it has: no step
    EXPECT_EQ(steps(), 1u);

    editor->noteField()->setPlainText("Chorus");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor->noteField(), &enter);
    EXPECT_EQ(stored(first.id)->text, "Chorus");
    EXPECT_EQ(steps(), 2u);
    EXPECT_TRUE(editor->isVisible());

    // Escape closes it; the closing commit of the same note is no second step.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(editor, &escape);
    EXPECT_EQ(popup(), nullptr);
    EXPECT_EQ(steps(), 2u);
    EXPECT_FALSE(host.blockState(clipID).editingMarker);

    host.project().undo();
    EXPECT_EQ(stored(first.id)->text, "Intro starts here");
    host.project().undo();
    EXPECT_EQ(stored(first.id)->color, MarkerColor::red);
}

TEST_F(MarkerStripTest, ANoteTypedAndLeftIsKeptAsOneStep) {
    TimelineItems items = clipStrip();
    strip(items).openEditor(strip(items).pins()[1]);
    ClipMarkerEditor* editor = popup();
    ASSERT_NE(editor, nullptr);
    editor->noteField()->setPlainText("Outro");
    editor->close();  // a click elsewhere
    EXPECT_EQ(stored(second.id)->text, "Outro");
    EXPECT_EQ(steps(), 1u);
}

TEST_F(MarkerStripTest, DeletingFromTheEditorIsOneStepAndItsClosingCommitNone) {
    TimelineItems items = clipStrip();
    strip(items).doubleClick(BlockTestHost::pointer(pinPoint(200)));
    ClipMarkerEditor* editor = popup();
    ASSERT_NE(editor, nullptr);
    editor->noteField()->setPlainText("typed but not committed");
    const TimelineState before = host.project().state();
    editor->deleteButton()->click();
    EXPECT_EQ(popup(), nullptr);
    EXPECT_EQ(stored(first.id), nullptr);
    EXPECT_EQ(steps(), 1u);
    EXPECT_FALSE(host.project().selection().markerRef);  // the deleted marker was selected
    EXPECT_FALSE(host.blockState(clipID).editingMarker);
    ASSERT_EQ(clipStrip().size(), 1u);
    EXPECT_EQ(strip(items = clipStrip()).pins().size(), 1u);
    host.project().undo();
    EXPECT_EQ(host.project().state(), before);
}

TEST_F(MarkerStripTest, EditsOfAGoneMarkerChangeNothing) {
    const MarkerRef gone{MarkerOwner::clip(clipID), platform::Uuid::random()};
    const MarkerRef goneOwner{MarkerOwner::text(platform::Uuid::random()), first.id};
    host.project().selectClips({clipID});
    const TimelineState before = host.project().state();
    const EditSelection selection = host.project().selection();
    for (const MarkerRef& r : {gone, goneOwner}) {
        setMarkerColorIfPresent(host.project(), r, MarkerColor::purple);
        setMarkerTextIfPresent(host.project(), r, "x");
        deleteMarkerIfPresent(host.project(), r);
    }
    EXPECT_EQ(host.project().state(), before);
    EXPECT_EQ(host.project().selection(), selection);
    EXPECT_EQ(steps(), 0u);
}

// "Delete Marker" carries the "trash" symbol: in the menu the desktop's own, on the editor's
// button drawn in the button's red, never the icon theme's coloured waste bin.
TEST_F(MarkerStripTest, DeleteMarkerShowsTheTrashSymbolRedOnTheEditorsButton) {
    TimelineItems items = clipStrip();
    QMenu menu;
    strip(items).fillContextMenu(menu, strip(items).pins()[0]);
    ASSERT_FALSE(menu.actions().isEmpty());
    EXPECT_EQ(menu.actions()[0]->icon().name(), SymbolIcon::icon("trash").name());

    ASSERT_TRUE(BlockTestHost::itemAt(items, pinPoint(200))->doubleClick(BlockTestHost::pointer(pinPoint(200))));
    ClipMarkerEditor* editor = popup();
    ASSERT_NE(editor, nullptr);
    const QPushButton& button = *editor->deleteButton();
    const QImage symbol = button.icon().pixmap(button.iconSize()).toImage();
    ASSERT_FALSE(symbol.isNull());
    const QColor ink = button.palette().color(QPalette::ButtonText);
    int drawn = 0;
    for (int y = 0; y < symbol.height(); ++y)
        for (int x = 0; x < symbol.width(); ++x) {
            const QColor seen = symbol.pixelColor(x, y);
            if (seen.alpha() < 200) continue;
            ++drawn;
            // The button's own ink, give or take the rounding of a premultiplied pixel.
            EXPECT_LE(std::abs(seen.red() - ink.red()) + std::abs(seen.green() - ink.green()) +
                          std::abs(seen.blue() - ink.blue()),
                      3)
                << x << "," << y << " " << seen.name().toStdString();
        }
    EXPECT_GT(drawn, 10);
    EXPECT_GT(ink.red(), ink.green() + 60);
    editor->close();
}

TEST_F(MarkerStripTest, TheContextMenuDeletesRecoloursAndOpensTheEditor) {
    struct Case {
        QString path;  // entry, or submenu/entry
        std::function<void()> check;
    };
    const auto run = [&](const QString& path) {
        TimelineItems items = clipStrip();
        QTimer::singleShot(0, [path] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            const QStringList parts = path.split('/');
            QMenu* at = menu;
            for (int i = 0; i < parts.size(); ++i)
                for (QAction* a : at->actions()) {
                    if (a->text() != parts[i]) continue;
                    if (i + 1 < parts.size()) {
                        at = a->menu();
                    } else {
                        a->trigger();
                    }
                    break;
                }
            menu->close();
        });
        EXPECT_TRUE(strip(items).contextMenu(BlockTestHost::pointer(pinPoint(200), {}, Qt::RightButton)));
    };
    // The current colour carries the check mark.
    {
        TimelineItems items = clipStrip();
        QMenu menu;
        strip(items).fillContextMenu(menu, strip(items).pins()[0]);
        ASSERT_EQ(menu.actions().size(), 3);
        EXPECT_EQ(menu.actions()[0]->text(), "Delete Marker");
        EXPECT_EQ(menu.actions()[1]->text(), "Colour");
        EXPECT_EQ(menu.actions()[2]->text(), "Edit Note…");
        QStringList titles;
        for (QAction* a : menu.actions()[1]->menu()->actions()) {
            titles << a->text();
            // A check mark beside the current colour alone, no check box beside the others.
            EXPECT_FALSE(a->isCheckable()) << a->text().toStdString();
            EXPECT_EQ(a->icon().isNull(), a->text() != "Red") << a->text().toStdString();
            if (!a->icon().isNull()) {
                EXPECT_EQ(a->icon().name(), SymbolIcon::icon("checkmark").name());
            }
        }
        EXPECT_EQ(titles, (QStringList{"Red", "Orange", "Yellow", "Green", "Blue", "Purple"}));
    }
    run("Colour/Red");  // the colour it has
    EXPECT_EQ(steps(), 0u);
    run("Colour/Purple");
    EXPECT_EQ(stored(first.id)->color, MarkerColor::purple);
    EXPECT_EQ(steps(), 1u);
    run("Edit Note…");
    ASSERT_NE(popup(), nullptr);
    popup()->close();
    EXPECT_EQ(steps(), 1u);
    run("Delete Marker");
    EXPECT_EQ(stored(first.id), nullptr);
    EXPECT_EQ(steps(), 2u);
}

namespace {

// The editor hangs at its pin's hit square: under it, arrow up, when the screen has room below;
// else over it, arrow down; never over the square itself, and kept on the screen.
TEST(MarkerEditorPlacement, HangsUnderTheSquareOrOverItWhenTheScreenEndsBelow) {
    const QRect screen(0, 0, 1680, 1050);
    const QSize size(240, 150);
    using P = ClipMarkerEditor::Placement;
    struct Case {
        const char* what;
        QRect square;
        QRect screen;
        P expected;
    };
    const std::vector<Case> cases = {
        {"room below", QRect(600, 300, 14, 14), screen, {{486, 315}, 120, false}},
        {"room below, just", QRect(600, 885, 14, 14), screen, {{486, 900}, 120, false}},
        {"the screen ends 1 pixel too soon", QRect(600, 886, 14, 14), screen, {{486, 735}, 120, true}},
        {"at the screen's bottom", QRect(600, 1030, 14, 14), screen, {{486, 879}, 120, true}},
        {"at the screen's left", QRect(4, 300, 14, 14), screen, {{0, 315}, 16, false}},
        {"at the screen's right, low", QRect(1670, 1000, 14, 14), screen, {{1440, 849}, 224, true}},
        {"a short screen, more room below", QRect(600, 40, 14, 14), QRect(0, 0, 1680, 180),
         {{486, 30}, 120, false}},
        {"a short screen, more room above", QRect(600, 130, 14, 14), QRect(0, 0, 1680, 180), {{486, 0}, 120, true}},
        {"no screen", QRect(600, 1030, 14, 14), QRect(), {{486, 1045}, 120, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const P p = ClipMarkerEditor::placement(c.square, size, c.screen);
        EXPECT_EQ(p.at, c.expected.at);
        EXPECT_EQ(p.arrowX, c.expected.arrowX);
        EXPECT_EQ(p.above, c.expected.above);
        const QRect placed(p.at, size);
        if (!c.screen.isEmpty()) {
            EXPECT_TRUE(c.screen.contains(placed));
            // Only a screen with room on neither side may put it over the square.
            if (c.square.top() - c.screen.top() > size.height() || c.screen.bottom() - c.square.bottom() > size.height()) {
                EXPECT_FALSE(placed.intersects(c.square));
            }
        }
    }
}

}  // namespace
