// The look, shape and text blocks in their rows: drawn per theme, selected and seeking on a
// click, moved and trimmed by the pointer as one undo step each, and their menus.

#include "Tavlen/editor/blocks/ItemBlockStyle.h"
#include "Tavlen/editor/blocks/OverlayItemBlock.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/tests/editor/blocks/ItemBlockFixture.h"

#include <QImage>

#include <algorithm>
#include <cmath>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

using Kind = ItemBlockRules::ItemKind;

// Finds the block by the id in its model. A row's list can hold other items too, such as marker
// strips, which the cast skips. The result points into `items`, so it is valid only while that
// list lives and is not rebuilt; null means the id has no block there.
const OverlayItemBlock* blockOf(const TimelineItems& items, const platform::Uuid& id) {
    for (const auto& item : items)
        if (auto* block = dynamic_cast<const OverlayItemBlock*>(item.get()); block && block->model().id == id)
            return block;
    return nullptr;
}

// The largest difference in one channel, alpha ignored: (197, 206, 192) against (199, 206, 191)
// gives 2. A tolerance therefore bounds red, green and blue separately, not their sum.
int colourDistance(QRgb a, QColor b) {
    return std::max({std::abs(qRed(a) - b.red()), std::abs(qGreen(a) - b.green()), std::abs(qBlue(a) - b.blue())});
}

// What a fill of `colour` shows over the opaque `under`.
QColor over(QColor colour, QColor under) {
    // Source-over blending for an opaque ground. The circle's red (255, 51, 51) at 0.55 over the
    // bar (235, 232, 223) gives about (246, 132, 128): for red, 255 * 0.55 + 235 * 0.45 = 246.
    const double a = colour.alphaF();
    return QColor::fromRgbF(static_cast<float>(colour.redF() * a + under.redF() * (1 - a)),
                            static_cast<float>(colour.greenF() * a + under.greenF() * (1 - a)),
                            static_cast<float>(colour.blueF() * a + under.blueF() * (1 - a)));
}

}  // namespace

// Builds rows from the fixture's project through the real row builders. The tests build a row
// again after changing the project or the tool and look their blocks up anew, because pointers
// into the replaced list no longer hold.
struct ItemBlocks : ItemBlockFixture {
    // Stacks the five rows at offsets 0, 28, 56, 84 and 108. The pixel checks add the same
    // offsets, and the last row ends at 132, the height painted in the drawing test, so a changed
    // offset has to change there too.
    TimelineItems rows(double top = 0) {
        TimelineItems items;
        appendFilterLayerItems(host, range(filterRow(), top), items);
        appendShapeItems(host, range(shapeRow(), top + 28), items);
        appendTextItems(host, range(textRow(), top + 56), items);
        appendSubtitleItems(host, range(cueRow(SubtitleTrack::original), top + 84), items);
        appendSubtitleItems(host, range(cueRow(SubtitleTrack::translation), top + 108), items);
        return items;
    }
    // One row at y 0, so y 13 is the middle of a block that spans 3 to 23. The filter and text
    // specs use index 0, so these conditions must ask whether an index is set, not whether it is
    // non-zero. A subtitle spec matches none of them and gives an empty list.
    TimelineItems row(const TimelineRowSpec& spec) {
        TimelineItems items;
        if (spec.filterLayer) appendFilterLayerItems(host, range(spec), items);
        if (spec.isShapes) appendShapeItems(host, range(spec), items);
        if (spec.textRow) appendTextItems(host, range(spec), items);
        return items;
    }
};

TEST_F(ItemBlocks, EveryKindIsDrawnInBothThemes) {
    // The circle selected (white outline, handles), the blur cover hidden, the text with markers.
    host.project().selectShapes({circleID});
    for (AppTheme theme : {AppTheme::classic, AppTheme::forest}) {
        // Built again for each theme, although the project does not change between the two passes.
        const TimelineItems items = rows();
        // The area starts at 0, 0 and the scale is 100 points a second, so an image x is a
        // timeline time: x 380 is 3.8 s. The width of 1000 covers the first 10 s.
        const QImage image = host.paint(items, QRectF(0, 0, 1000, 132), theme);
        const std::string name = std::string("/tmp/items-blocks-") + std::string(AppThemes::rawValue(theme)) + ".png";
        // The picture is for looking at. The result of saving is not checked, so a folder that
        // cannot be written does not fail the test; the name also labels the failures below.
        image.save(QString::fromStdString(name));

        // Look: 1 s … 4 s at 100 pps, 3 pt below the row's top, 20 pt high; fill at its right end.
        const QRgb look = image.pixel(380, 13);
        EXPECT_LE(colourDistance(look, ItemBlockStyle::fill(theme, Kind::filter)), 2) << name;
        // Text: its label's colour and fill by theme.
        const QRgb text = image.pixel(290, 56 + 13);
        EXPECT_LE(colourDistance(text, ItemBlockStyle::fill(theme, Kind::text)), 2) << name;
        // The forest colours are also compared with literal values, so a change in the style's own
        // table shows up here even though the painted block still agrees with that table.
        if (theme == AppTheme::forest) {
            EXPECT_LE(colourDistance(look, QColor(197, 206, 192)), 2);
            EXPECT_LE(colourDistance(text, QColor(215, 211, 197)), 2);
            // The circle: its own red at 0.55 over the row's bar (235, 232, 223).
            EXPECT_LE(colourDistance(image.pixel(200, 28 + 13), over(QColor::fromRgbF(1, 0.2f, 0.2f, 0.55f),
                                                                      QColor(235, 232, 223))), 3);
            // Selected: the outline is white in both themes for shapes.
            EXPECT_LE(colourDistance(image.pixel(150, 28 + 3), QColor(Qt::white)), 40);
            // A cue of the original track: opaque (211, 222, 189); the translation (196, 215, 207).
            EXPECT_LE(colourDistance(image.pixel(150, 84 + 11), QColor(211, 222, 189)), 2);
            EXPECT_LE(colourDistance(image.pixel(150, 108 + 11), QColor(196, 215, 207)), 2);
            // The hidden cover and the hidden cue: their fills grey, at 40 %, over the bar.
            QColor cover = ItemBlockStyle::greyed(QColor(18, 63, 50));
            // The cover's usual 0.55 is multiplied by the 0.4 of a hidden item, which leaves 0.22.
            // The sample at x 500 lies 2 s into the cover, which starts at 3 s.
            cover.setAlphaF(0.55f * 0.4f);
            EXPECT_LE(colourDistance(image.pixel(500, 28 + 13), over(cover, QColor(235, 232, 223))), 3);
            QColor cue = ItemBlockStyle::greyed(QColor(211, 222, 189));
            // A cue in this theme is opaque when shown, so the hidden one keeps the plain 0.4 with
            // no second factor.
            cue.setAlphaF(0.4f);
            EXPECT_LE(colourDistance(image.pixel(400, 84 + 11), over(cue, QColor(235, 232, 223))), 3);
        } else {
            // The text base's hue, in the shade under which its white label reads as small type.
            const QColor drawn(text);
            // Hue is compared rather than the full colour, because the shade may be darkened for
            // contrast. The colour comes from the painted pixel, so the contrast check below
            // judges what is really drawn.
            EXPECT_LE(std::abs(drawn.hsvHue() - ItemBlockStyle::textBase().hsvHue()), 4) << drawn.name().toStdString();
            EXPECT_EQ(ItemBlockStyle::labelColor(theme, Kind::text), QColor(Qt::white));
            EXPECT_GE(AppThemes::contrastRatio(QColor(Qt::white), drawn), AppThemes::kSmallTextContrast);
        }
    }
}

TEST_F(ItemBlocks, LabelsSymbolsAndFills) {
    TimelineItems shapes = row(shapeRow());
    TimelineItems texts = row(textRow());
    TimelineItems looks = row(filterRow());
    EXPECT_EQ(blockOf(shapes, circleID)->model().label, "Circle");
    EXPECT_EQ(blockOf(shapes, circleID)->model().symbol, "circle");
    EXPECT_EQ(blockOf(shapes, blurID)->model().symbol, "drop");
    EXPECT_TRUE(blockOf(shapes, blurID)->model().isHidden);
    EXPECT_EQ(blockOf(looks, lookID)->model().label, "Teal & Orange");
    // The first non-empty line, cut at 24 characters; a rolling number shows its widest text.
    EXPECT_EQ(blockOf(texts, textID)->model().label, QString::fromUtf8("Opening title of the fil\u2026"));
    // The fixture gives this overlay the text "ignored", which must not reach the label.
    EXPECT_EQ(blockOf(texts, rollingID)->model().label, "$2,500");
    // The text starts at 0.5 s and lasts 2.5 s, so at 100 points a second it spans x 50 to 300;
    // the block sits 3 points below the row's top.
    EXPECT_EQ(blockOf(texts, textID)->frame(), QRectF(50, 3, 250, 20));

    // The covers take the system teal (classic) or the accent (forest), at 0.55.
    const QColor classic = ItemBlockStyle::fill(AppTheme::classic, Kind::shape, ShapeKind::mosaic);
    // `rgb()` reports an opaque value whatever the alpha is, so this compares the hue alone and
    // the opacity needs its own check.
    EXPECT_EQ(classic.rgb(), QColor(48, 176, 199).rgb());
    // A tolerance, because QColor stores alpha as an integer and reading it back does not give
    // exactly 0.55.
    EXPECT_NEAR(classic.alphaF(), 0.55, 0.01);
    EXPECT_EQ(ItemBlockStyle::fill(AppTheme::forest, Kind::shape, ShapeKind::blur).rgb(), QColor(18, 63, 50).rgb());
    EXPECT_EQ(ItemBlockStyle::labelColor(AppTheme::forest, Kind::text), QColor(36, 60, 47));
    EXPECT_EQ(ItemBlockStyle::labelColor(AppTheme::forest, Kind::shape), QColor(Qt::white));
    EXPECT_EQ(ItemBlockStyle::outlineColor(AppTheme::forest, Kind::filter), QColor(18, 63, 50));
    EXPECT_EQ(ItemBlockStyle::outlineColor(AppTheme::classic, Kind::filter), QColor(Qt::white));
    EXPECT_EQ(ItemBlockStyle::cueFillOpacity(AppTheme::classic, true), 0.8);
    EXPECT_EQ(ItemBlockStyle::cueFillOpacity(AppTheme::classic, false), 0.45);
    EXPECT_EQ(ItemBlockStyle::cueFillOpacity(AppTheme::forest, false), 1.0);
    EXPECT_EQ(ItemBlockStyle::rowBackground(AppTheme::forest), QColor(235, 232, 223));

    // The split tool: no handles, and the text's marker strip takes no pointer.
    host.project().setActiveTool(TimelineTool::split);
    texts = row(textRow());
    EXPECT_TRUE(blockOf(texts, textID)->handleRect(true).isNull());
}

TEST_F(ItemBlocks, AClickSelectsAndSeeksAModifiedClickTogglesAndStays) {
    TimelineItems items = row(textRow());
    // 100 pt into the text that starts at 0.5 s.
    TimelineCanvasItem* text = BlockTestHost::itemAt(items, {150, 13});
    // The text's markers lie 0.5 s and 2 s into it, at x 100 and 250. Between them the topmost
    // item is the block itself and not the marker strip.
    ASSERT_EQ(text, blockOf(items, textID));
    ASSERT_TRUE(text->press(BlockTestHost::pointer({150, 13})));
    text->release(BlockTestHost::pointer({150, 13}));
    EXPECT_EQ(host.project().selection().textIDs, std::set<platform::Uuid>{textID});
    EXPECT_NEAR(host.clock().time(), 1.5, 1e-9);

    // Ctrl (Command) adds the rolling number and leaves the playhead; Shift takes the text out.
    items = row(textRow());
    // The rolling number starts at 4 s, so x 450 is inside it. A plain click here would have moved
    // the playhead to 4.5 s; it has to stay at 1.5 s.
    TimelineCanvasItem* rolling = BlockTestHost::itemAt(items, {450, 13});
    rolling->press(BlockTestHost::pointer({450, 13}, Qt::ControlModifier));
    rolling->release(BlockTestHost::pointer({450, 13}, Qt::ControlModifier));
    EXPECT_EQ(host.project().selection().textIDs, (std::set<platform::Uuid>{textID, rollingID}));
    EXPECT_NEAR(host.clock().time(), 1.5, 1e-9);
    // Looked up again, since the earlier pointer belonged to the list that was replaced above.
    text = BlockTestHost::itemAt(items, {150, 13});
    text->press(BlockTestHost::pointer({150, 13}, Qt::ShiftModifier));
    text->release(BlockTestHost::pointer({150, 13}, Qt::ShiftModifier));
    // The text was already selected, so the modified click removes it and leaves the rolling
    // number.
    EXPECT_EQ(host.project().selection().textIDs, std::set<platform::Uuid>{rollingID});

    // The last pixel of the look (ends at 4 s, 24 fps): one frame before its end.
    items = row(filterRow());
    // x 399.5 is 3.995 s, which is later than the start of the look's last frame, 4 - 1/24 = 3.958
    // s. The seek is held to that frame, so the playhead stays within the look.
    TimelineCanvasItem* look = BlockTestHost::itemAt(items, {399.5, 13});
    look->press(BlockTestHost::pointer({399.5, 13}));
    look->release(BlockTestHost::pointer({399.5, 13}));
    EXPECT_EQ(host.project().selection().filterIDs, std::set<platform::Uuid>{lookID});
    // A plain click on a look also drops the selection of another kind, here the rolling number
    // left from the step before.
    EXPECT_TRUE(host.project().selection().textIDs.empty());
    EXPECT_NEAR(host.clock().time(), 4.0 - 1.0 / 24, 1e-9);
}

TEST_F(ItemBlocks, ADoubleClickOpensTheTextEditorButNotForARollingNumber) {
    TimelineItems items = row(textRow());
    // A double click seeks to the item's start and not to the pointer: x 450 gives 4.0 s instead
    // of 4.5 s, and x 200 below gives 0.5 s instead of 2 s.
    EXPECT_TRUE(BlockTestHost::itemAt(items, {450, 13})->doubleClick(BlockTestHost::pointer({450, 13})));
    EXPECT_NEAR(host.clock().time(), 4.0, 1e-9);
    EXPECT_EQ(host.project().selection().textIDs, std::set<platform::Uuid>{rollingID});
    // Has to be checked before the next double click, which does leave a request.
    EXPECT_FALSE(host.project().textEditingRequest());
    EXPECT_TRUE(BlockTestHost::itemAt(items, {200, 13})->doubleClick(BlockTestHost::pointer({200, 13})));
    EXPECT_NEAR(host.clock().time(), 0.5, 1e-9);
    EXPECT_EQ(host.project().textEditingRequest(), textID);
    // Looks and shapes have no double-click action.
    items = row(shapeRow());
    EXPECT_FALSE(BlockTestHost::itemAt(items, {100, 13})->doubleClick(BlockTestHost::pointer({100, 13})));
}

TEST_F(ItemBlocks, EachKindMovesByThePointerAsOneUndoStep) {
    struct Case {
        const char* what;
        TimelineRowSpec spec;
        // A pointer to member, so the table can name an id without reading it; `this->*c.id`
        // fetches the value from the running fixture.
        platform::Uuid ItemBlocks::*id;
        double x;
        // Reads the start from the state it is handed, so the same entry serves before the drag,
        // after it and after the undo.
        std::function<double(const TimelineState&)> start;
        const char* begin;
    } cases[] = {
        {"look", filterRow(), &ItemBlocks::lookID, 250,
         [](const TimelineState& s) { return s.filters[0].timelineStart; }, "beginFilter "},
        {"shape", shapeRow(), &ItemBlocks::circleID, 150,
         [](const TimelineState& s) { return s.shapes[0].timelineStart; }, "beginShape "},
        {"text", textRow(), &ItemBlocks::textID, 150,
         [](const TimelineState& s) { return s.textOverlays[0].timelineStart; }, "beginText "},
    };
    // With snapping on, a nearby edge could pull the item away from the exact 0.7 s expected
    // below.
    host.project().setSnappingEnabled(false);
    for (const Case& c : cases) {
        const platform::Uuid id = this->*c.id;
        const double before = c.start(host.project().state());
        const std::size_t steps = host.project().history().undoDepth();
        // Emptied so that the first and last calls checked below belong to this case's drag.
        host.calls.clear();
        TimelineItems items = row(c.spec);
        TimelineCanvasItem* block = BlockTestHost::itemAt(items, {c.x, 13});
        ASSERT_NE(block, nullptr) << c.what;
        ASSERT_TRUE(block->press(BlockTestHost::pointer({c.x, 13})));
        block->move(BlockTestHost::pointer({c.x + 3, 13}));  // under 4 pt: still a click
        EXPECT_TRUE(host.calls.empty()) << c.what;
        // Translations count from the press, not from the previous move. The host keeps the latest
        // one, so 20 and then 70 points give 0.7 s, not 0.9 s.
        block->move(BlockTestHost::pointer({c.x + 20, 14}));
        block->move(BlockTestHost::pointer({c.x + 70, 14}));
        block->release(BlockTestHost::pointer({c.x + 70, 14}));
        ASSERT_FALSE(host.calls.empty()) << c.what;
        EXPECT_EQ(host.calls.front(), c.begin + id.toString()) << c.what;
        EXPECT_EQ(host.calls.back(), "end") << c.what;
        EXPECT_NEAR(c.start(host.project().state()), before + 0.7, 1e-9) << c.what;
        // The host applies its plan once, when the drag ends, so the number of moves has no effect
        // on the history.
        EXPECT_EQ(undoSteps(steps), 1) << c.what;
        // Checks that one undo restores the start, and also hands the next case an unmoved
        // project.
        host.project().undo();
        EXPECT_NEAR(c.start(host.project().state()), before, 1e-9) << c.what;
    }
}

TEST_F(ItemBlocks, EachKindTrimsAtEitherEdgeAsOneUndoStep) {
    host.project().setSnappingEnabled(false);
    struct Case {
        const char* what;
        TimelineRowSpec spec;
        std::function<std::pair<double, double>(const TimelineState&)> span;
        double leftEdge, rightEdge;
    } cases[] = {
        {"look", filterRow(), [](const TimelineState& s) { return std::pair(s.filters[0].timelineStart, s.filters[0].duration); },
         100, 400},
        {"shape", shapeRow(), [](const TimelineState& s) { return std::pair(s.shapes[0].timelineStart, s.shapes[0].duration); },
         50, 250},
        {"text", textRow(),
         [](const TimelineState& s) { return std::pair(s.textOverlays[0].timelineStart, s.textOverlays[0].duration); }, 50,
         300},
    };
    for (const Case& c : cases) {
        // The end edge is trimmed first, then the start. The undo at the bottom of the loop
        // restores the item, so the edge positions in the table hold for both passes.
        for (bool leading : {false, true}) {
            const auto [start, duration] = c.span(host.project().state());
            const std::size_t steps = host.project().history().undoDepth();
            TimelineItems items = row(c.spec);
            // An unselected handle is 8 pt wide and invisible.
            const double x = leading ? c.leftEdge + 3 : c.rightEdge - 3;
            TimelineCanvasItem* block = BlockTestHost::itemAt(items, {x, 13});
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(block->cursor(BlockTestHost::pointer({x, 13})), Qt::SizeHorCursor) << c.what;
            ASSERT_TRUE(block->press(BlockTestHost::pointer({x, 13})));
            block->move(BlockTestHost::pointer({x + 1, 13}));  // under 2 pt
            // Trimming starts after a shorter way than moving does, 2 points against 4, so a shift
            // of 1 must leave the duration alone.
            EXPECT_EQ(c.span(host.project().state()).second, duration) << c.what;
            // Offsets again count from the press: 25 and then 40 points trim by 0.4 s, not 0.65 s.
            block->move(BlockTestHost::pointer({x + 25, 13}));
            block->move(BlockTestHost::pointer({x + 40, 13}));
            block->release(BlockTestHost::pointer({x + 40, 13}));
            const auto [newStart, newDuration] = c.span(host.project().state());
            if (leading) {
                // The far end stays put when the start is trimmed: the look goes from 1 s and 3 s
                // long to 1.4 s and 2.6 s long, and still ends at 4 s.
                EXPECT_NEAR(newStart, start + 0.4, 1e-9) << c.what;
                EXPECT_NEAR(newDuration, duration - 0.4, 1e-9) << c.what;
            } else {
                EXPECT_NEAR(newStart, start, 1e-9) << c.what;
                EXPECT_NEAR(newDuration, duration + 0.4, 1e-9) << c.what;
            }
            EXPECT_EQ(undoSteps(steps), 1) << c.what << (leading ? " start" : " end");
            host.project().undo();
            EXPECT_NEAR(c.span(host.project().state()).second, duration, 1e-9) << c.what;
        }
    }
}

TEST_F(ItemBlocks, TheMenuHidesTheItemAloneAndOffersAMarkerOnlyInsideIt) {
    host.project().selectShapes({circleID, blurID});
    TimelineItems items = row(shapeRow());
    TimelineCanvasItem* circle = BlockTestHost::itemAt(items, {150, 13});
    // Queued before the menu is opened, because the helper's zero timer fires in the event loop
    // that runs while the menu is up. It then picks the entry and closes the menu.
    chooseInNextMenu("Hide Shape");
    EXPECT_TRUE(circle->contextMenu(BlockTestHost::pointer({150, 13}, {}, Qt::RightButton)));
    // Both shapes were selected. Opening the menu on the circle narrows the selection to it.
    EXPECT_EQ(host.project().selection().shapeIDs, std::set<platform::Uuid>{circleID});
    EXPECT_TRUE(host.project().state().shapes[0].isHidden);
    EXPECT_TRUE(host.project().state().shapes[1].isHidden);  // as it was
    items = row(shapeRow());
    EXPECT_TRUE(blockOf(items, circleID)->model().isHidden);
    chooseInNextMenu("Show Shape");
    BlockTestHost::itemAt(items, {150, 13})->contextMenu(BlockTestHost::pointer({150, 13}, {}, Qt::RightButton));
    EXPECT_FALSE(host.project().state().shapes[0].isHidden);

    // The look lasts 1 s … 4 s: the entry works at its start and is disabled at its end.
    items = row(filterRow());
    bool enabled = false;
    // The playhead stands exactly on the end, which does not count as inside the look; its start,
    // tried next, does.
    host.clock().seek(4.0, true);
    chooseInNextMenu("Add Marker at Playhead", &enabled);
    BlockTestHost::itemAt(items, {200, 13})->contextMenu(BlockTestHost::pointer({200, 13}, {}, Qt::RightButton));
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(host.project().state().filters[0].markers.empty());
    host.clock().seek(1.0, true);
    chooseInNextMenu("Add Marker at Playhead", &enabled);
    BlockTestHost::itemAt(items, {200, 13})->contextMenu(BlockTestHost::pointer({200, 13}, {}, Qt::RightButton));
    EXPECT_TRUE(enabled);
    ASSERT_EQ(host.project().state().filters[0].markers.size(), 1u);
    // A look's marker is stored relative to its start: the playhead at 1.0 s less the start at 1 s
    // gives 0.
    EXPECT_NEAR(host.project().state().filters[0].markers[0].sourceTime, 0.0, 1e-9);
}

TEST_F(ItemBlocks, ARowMakesOnlyTheItemsOnScreen) {
    TimelineState s = host.project().state();
    s.textOverlays.clear();
    for (int i = 0; i < 5000; ++i) {
        TextOverlay t;
        t.text = "T" + std::to_string(i);
        // A text of 1.5 s every 2 s leaves gaps of 0.5 s. The one before the window starts at 998
        // s and ends at 999.5 s, outside even the margin allowed below.
        t.timelineStart = i * 2.0;
        t.duration = 1.5;
        t.row = 0;
        s.textOverlays.push_back(t);
    }
    host.project().setState(s);
    TimelineItems items;
    // Asks for 1000 s to 1010 s out of some 10000 s of texts.
    appendTextItems(host, range(textRow(), 0, 1000, 1010), items);
    std::size_t blocks = 0;
    for (const auto& item : items)
        if (const auto* b = dynamic_cast<const OverlayItemBlock*>(item.get())) {
            ++blocks;
            // A block may end up to 0.24 s, or 24 points at this scale, before the window. One
            // that starts exactly at 1010 s still counts, which makes six.
            EXPECT_TRUE(b->model().start + b->model().duration >= 1000 - 0.24 && b->model().start <= 1010);
        }
    EXPECT_EQ(blocks, 6u);  // 1000, 1002, … 1010
}
