// The subtitle cue rows: cue blocks selected, moved and trimmed by the pointer, the hidden
// track, the visible range, the inline editor opened by a double click, and the tooltip judged
// by ffmpeg's own conversion of the ASS cues to SRT.

#include "Tavlen/editor/blocks/CueEditorPopup.h"
#include "Tavlen/editor/blocks/SubtitleCueBlock.h"
#include "Tavlen/editor/canvas/SubtitleInlineEditor.h"
#include "model/rules/TimelineCues.h"
#include "Tavlen/tests/editor/blocks/ItemBlockFixture.h"
#include "model/tests/rules/Judges.h"
#include "core/subtitles/SubtitleParser.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

// The result points into the given list and is good for as long as that list lives; building the
// row again needs a new lookup. It is null when no block shows the cue.
const SubtitleCueBlock* cueBlock(const TimelineItems& items, const platform::Uuid& id) {
    for (const auto& item : items)
        if (auto* block = dynamic_cast<const SubtitleCueBlock*>(item.get()); block && block->model().cue.id == id)
            return block;
    return nullptr;
}

// A row holds other items besides cues, such as its background, so the size of the list is not the
// number of cues.
std::size_t cueBlockCount(const TimelineItems& items) {
    std::size_t n = 0;
    for (const auto& item : items) n += dynamic_cast<const SubtitleCueBlock*>(item.get()) != nullptr;
    return n;
}

// The lookup's result is dereferenced unchecked, so the id has to name a cue that is in this
// state.
const SubtitleCue& cueOf(const TimelineState& state, const platform::Uuid& id) {
    return *TimelineCues::subtitleCue(state, id);
}

// Handling one event can post another, hence several rounds. Objects given to deleteLater() are
// not freed by processEvents() called outside a running event loop, so their deletion events are
// sent explicitly; otherwise a closed popup could outlive the check that follows.
void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

// Making a row's items is more than a query here: when a cue of that track is being edited, it
// also opens the inline editor. Tests therefore call cueRowItems() both to get fresh blocks and to
// let the popup appear.
struct CueRows : ItemBlockFixture {
    TimelineItems cueRowItems(SubtitleTrack track, double t0 = 0, double t1 = 12) {
        TimelineItems items;
        appendSubtitleItems(host, range(cueRow(track), 0, t0, t1), items);
        return items;
    }
    // The popup belongs to this host, so it is dismissed and its pending deletion carried out
    // while the fixture's host still exists.
    void TearDown() override {
        CueEditorPopup::dismiss(host);
        settle();
    }
};

TEST_F(CueRows, BlocksTakeTheirPlaceLookAndTooltip) {
    TimelineItems items = cueRowItems(SubtitleTrack::original);
    ASSERT_EQ(cueBlockCount(items), 4u);
    const SubtitleCueBlock* first = cueBlock(items, cueIDs[0]);
    // At 100 points a second this frame means a cue from 0.5 s to 1.7 s.
    EXPECT_EQ(first->frame(), QRectF(50, 4, 120, 14));
    EXPECT_FALSE(first->model().isHidden);
    EXPECT_TRUE(cueBlock(items, cueIDs[2])->model().isHidden);
    EXPECT_EQ(first->toolTip(BlockTestHost::pointer({60, 10})), "Line 1\nsecond");
    // The menu reads by the cue's own hidden mark.
    chooseInNextMenu("Show Line");
    EXPECT_TRUE(BlockTestHost::itemAt(items, {400, 10})->contextMenu(BlockTestHost::pointer({400, 10})));
    EXPECT_TRUE(host.project().state().subtitleCompanion->hiddenCueIDs.empty());
    // The right click also selects the cue under it, besides carrying out the chosen action.
    EXPECT_EQ(host.project().selection().subtitleCueIDs, std::set<platform::Uuid>{cueIDs[2]});
}

TEST_F(CueRows, AClickSeeksIntoTheCueAndAModifiedClickToggles) {
    host.project().setFrameRate(ProjectFrameRate::fps30);
    TimelineItems items = cueRowItems(SubtitleTrack::original);
    // The second cue starts at 2.0 s: 10 pt in at 100 pps is 2.1 s.
    TimelineCanvasItem* second = BlockTestHost::itemAt(items, {210, 10});
    ASSERT_EQ(second, cueBlock(items, cueIDs[1]));
    second->press(BlockTestHost::pointer({210, 10}));
    second->release(BlockTestHost::pointer({210, 10}));
    EXPECT_NEAR(host.clock().time(), 2.1, 1e-9);
    EXPECT_EQ(host.project().selection().subtitleCueIDs, std::set<platform::Uuid>{cueIDs[1]});
    TimelineCanvasItem* first = BlockTestHost::itemAt(items, {60, 10});
    // The Shift click at x 60 adds the first cue to the selection but does not seek: the clock
    // stays at 2.1 s where a plain click would put it at 0.6 s.
    first->press(BlockTestHost::pointer({60, 10}, Qt::ShiftModifier));
    first->release(BlockTestHost::pointer({60, 10}, Qt::ShiftModifier));
    EXPECT_EQ(host.project().selection().subtitleCueIDs, (std::set<platform::Uuid>{cueIDs[0], cueIDs[1]}));
    EXPECT_NEAR(host.clock().time(), 2.1, 1e-9);
    // A Shift double click toggles again and opens nothing.
    first->doubleClick(BlockTestHost::pointer({60, 10}, Qt::ShiftModifier));
    EXPECT_FALSE(host.editingCue());
}

TEST_F(CueRows, ACueMovesAndTrimsByThePointerAsOneUndoStepEach) {
    // With snapping on, a nearby edge could pull the cue away from the exact 0.3 s and 0.5 s
    // checked below.
    host.project().setSnappingEnabled(false);
    // This is a copy, not a reference, because it is compared with the state after the cue has
    // moved.
    const SubtitleCue before = cueOf(host.project().state(), cueIDs[1]);  // 2.0 … 3.2 s
    std::size_t steps = host.project().history().undoDepth();
    TimelineItems items = cueRowItems(SubtitleTrack::original);
    // The cue covers x 200 to 320, so x 260 is its middle, well away from both trim handles.
    TimelineCanvasItem* block = BlockTestHost::itemAt(items, {260, 10});
    ASSERT_TRUE(block->press(BlockTestHost::pointer({260, 10})));
    block->move(BlockTestHost::pointer({270, 11}));
    // The shift counts from the press: 290 - 260 = 30 points, or 0.3 s. Start and end both take
    // it, so the length stays 1.2 s.
    block->move(BlockTestHost::pointer({290, 11}));
    block->release(BlockTestHost::pointer({290, 11}));
    EXPECT_EQ(host.calls.front(), "beginCue " + cueIDs[1].toString());
    EXPECT_NEAR(cueOf(host.project().state(), cueIDs[1]).start, before.start + 0.3, 1e-9);
    EXPECT_NEAR(cueOf(host.project().state(), cueIDs[1]).end, before.end + 0.3, 1e-9);
    EXPECT_EQ(undoSteps(steps), 1);
    host.project().undo();

    // The end edge (an unselected handle is 7 pt wide), then the start edge.
    for (bool leading : {false, true}) {
        steps = host.project().history().undoDepth();
        items = cueRowItems(SubtitleTrack::original);
        // Both points lie 2 points inside the cue's edges at 200 and 320, within the 7 points of
        // each handle.
        const double x = leading ? 202 : 318;
        block = BlockTestHost::itemAt(items, {x, 10});
        EXPECT_EQ(block->cursor(BlockTestHost::pointer({x, 10})), Qt::SizeHorCursor);
        ASSERT_TRUE(block->press(BlockTestHost::pointer({x, 10})));
        block->move(BlockTestHost::pointer({x - 10, 10}));
        // The total is 50 points to the left, or 0.5 s. The end goes from 3.2 s to 2.7 s; in the
        // second pass the start goes from 2.0 s to 1.5 s, which is before the first cue ends at
        // 1.7 s, so a neighbouring cue does not stop the trim.
        block->move(BlockTestHost::pointer({x - 50, 10}));
        block->release(BlockTestHost::pointer({x - 50, 10}));
        const SubtitleCue& now = cueOf(host.project().state(), cueIDs[1]);
        EXPECT_NEAR(now.start, leading ? before.start - 0.5 : before.start, 1e-9);
        EXPECT_NEAR(now.end, leading ? before.end : before.end - 0.5, 1e-9);
        EXPECT_EQ(undoSteps(steps), 1) << (leading ? "start" : "end");
        // Undoing here gives the second pass the original cue, on which its x positions and
        // expected times depend.
        host.project().undo();
        EXPECT_NEAR(cueOf(host.project().state(), cueIDs[1]).end, before.end, 1e-9);
    }
}

TEST_F(CueRows, ARunningMarqueeShowsItsVerdictBeforeTheSelection) {
    host.project().selectSubtitleCues({cueIDs[0]});
    TimelineMarquee::Session band;
    // The band touches the second cue while the project's selection holds the first. Blocks made
    // during the marquee follow the band alone, so the selected cue loses its highlight for that
    // time.
    band.hit.cues = {cueIDs[1]};
    band.hit.texts = {textID};
    host.dragBox().setMarquee(band);
    TimelineItems items = cueRowItems(SubtitleTrack::original);
    EXPECT_FALSE(cueBlock(items, cueIDs[0])->model().highlighted);
    EXPECT_TRUE(cueBlock(items, cueIDs[1])->model().highlighted);
    // The selection itself was not touched by the band, so clearing it brings the first cue's
    // highlight back.
    host.dragBox().clearMarquee();
    items = cueRowItems(SubtitleTrack::original);
    EXPECT_TRUE(cueBlock(items, cueIDs[0])->model().highlighted);
    EXPECT_FALSE(cueBlock(items, cueIDs[1])->model().highlighted);
}

TEST_F(CueRows, AnUnselectedBarIsItsFillAlone) {
    TimelineItems items = cueRowItems(SubtitleTrack::original);
    const SubtitleCueBlock* first = cueBlock(items, cueIDs[0]);
    ASSERT_TRUE(first);
    ASSERT_FALSE(first->model().highlighted);
    const QRectF f = first->frame();
    for (AppTheme theme : {AppTheme::classic, AppTheme::forest}) {
        SCOPED_TRACE(theme == AppTheme::forest ? "forest" : "classic");
        QImage image(400, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(128, 128, 128));
        {
            // The inner scope ends the painter before the image's pixels are read.
            QPainter p(&image);
            TimelinePaintContext context;
            context.theme = theme;
            first->paint(p, context);
        }
        // The bar's top row and left column, clear of the rounded corners, against its middle.
        const int midX = static_cast<int>(f.center().x());
        // The frame starts at (50, 4) and is 120 by 14, so the middle is (110, 11), the top sample
        // (110, 4) and the left sample (50, 11). A border drawn around the bar would colour the
        // two edge samples differently from the middle.
        const int midY = static_cast<int>(f.center().y());
        const QRgb middle = image.pixel(midX, midY);
        EXPECT_EQ(image.pixel(midX, static_cast<int>(f.top())), middle) << "top edge";
        EXPECT_EQ(image.pixel(static_cast<int>(f.left()), midY), middle) << "left edge";
    }
}

TEST_F(CueRows, AHiddenTrackIsFaintAndTakesNoPointer) {
    host.project().toggleSubtitleHidden();
    TimelineItems items = cueRowItems(SubtitleTrack::original);
    // The blocks are still made, so the row keeps showing its cues; what goes away is their answer
    // to the pointer, checked at a point that lies on the first cue.
    EXPECT_EQ(cueBlockCount(items), 4u);
    EXPECT_EQ(BlockTestHost::itemAt(items, {60, 10}), nullptr);
    // The translation row stays live.
    items = cueRowItems(SubtitleTrack::translation);
    EXPECT_NE(BlockTestHost::itemAt(items, {60, 10}), nullptr);
    // A row without cues is its background alone.
    TimelineState s = host.project().state();
    // The translation cues live in the companion, so dropping it empties that row while the
    // original subtitle stays.
    s.subtitleCompanion.reset();
    host.project().setState(s);
    items = cueRowItems(SubtitleTrack::translation);
    EXPECT_EQ(items.size(), 1u);
    EXPECT_EQ(cueBlockCount(items), 0u);
}

TEST_F(CueRows, OnlyTheCuesOnScreenAreMade) {
    TimelineState s = host.project().state();
    SubtitleDocumentModel doc;
    for (int i = 0; i < 20000; ++i) {
        SubtitleCue c;
        c.start = i * 1.0;
        c.end = c.start + 0.8;
        doc.cues.push_back(c);
    }
    // The cues are in order of start, and this one starts at 10 s but ends inside the window. A
    // search that looked at start times alone would miss it.
    doc.cues[10].end = 1005.5;  // one long early cue reaches into the window
    s.subtitle = doc;
    host.project().setState(s);
    TimelineItems items = cueRowItems(SubtitleTrack::original, 1000, 1010);
    // Cues 1000 to 1010 are eleven, the last because it starts exactly where the window ends; the
    // long cue makes twelve. Cue 999 is over at 999.8 s and is left out.
    EXPECT_EQ(cueBlockCount(items), 12u);  // 1000 … 1010 and the long one
    EXPECT_NE(cueBlock(items, host.project().state().subtitle->cues[10].id), nullptr);
}

TEST_F(CueRows, ADoubleClickEditsTheCueInPlaceAsOneUndoStep) {
    host.widget()->setGeometry(200, 400, 1000, 300);  // room above the row for the editor
    host.widget()->show();
    TimelineItems items = cueRowItems(SubtitleTrack::original);
    TimelineCanvasItem* first = BlockTestHost::itemAt(items, {80, 10});
    // Qt delivers a press and a release before the double click, so the first click has already
    // sought to 80 points, or 0.8 s, when editing starts.
    first->press(BlockTestHost::pointer({80, 10}));
    first->release(BlockTestHost::pointer({80, 10}));
    EXPECT_TRUE(first->doubleClick(BlockTestHost::pointer({80, 10})));
    ASSERT_EQ(host.editingCue(), (TimelineEditingCue{cueIDs[0], SubtitleTrack::original}));
    EXPECT_NEAR(host.clock().time(), 0.8, 1e-9);

    // The translation row shows nothing of it; the original row opens the editor at the cue.
    items = cueRowItems(SubtitleTrack::translation);
    EXPECT_EQ(CueEditorPopup::current(host), nullptr);
    items = cueRowItems(SubtitleTrack::original);
    CueEditorPopup* popup = CueEditorPopup::current(host);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->cueID(), cueIDs[0]);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->editor()->width(), CueEditorPopup::kWidth);
    // Above the middle of the cue (x 50 … 170 on the content).
    EXPECT_NEAR(popup->geometry().center().x(), host.globalPoint({110, 0}).x(), 2);
    EXPECT_LE(popup->geometry().bottom(), host.globalPoint({110, 0}).y());

    // The depth is read after the selecting click and before the typing, so the count below covers
    // the edit alone.
    const std::size_t steps = host.project().history().undoDepth();
    popup->editor()->field()->setPlainText("Edited in place");
    popup->grab().save("/tmp/items-cue-editor.png");
    EXPECT_EQ(cueOf(host.project().state(), cueIDs[0]).text, "{\\an8}Line 1\\Nsecond");  // only the draft so far
    popup->editor()->doneButton()->click();
    settle();
    EXPECT_EQ(cueOf(host.project().state(), cueIDs[0]).text, "Edited in place");
    EXPECT_EQ(undoSteps(steps), 1);
    EXPECT_FALSE(host.editingCue());
    EXPECT_EQ(CueEditorPopup::current(host), nullptr);
    // Undo brings back the raw text with its override block, not the plain form that the tooltip
    // shows.
    host.project().undo();
    EXPECT_EQ(cueOf(host.project().state(), cueIDs[0]).text, "{\\an8}Line 1\\Nsecond");
}

TEST_F(CueRows, ADoubleClickOnATranslationOpensItsRowAndDismissalClosesIt) {
    host.widget()->show();
    TimelineItems items = cueRowItems(SubtitleTrack::translation);
    BlockTestHost::itemAt(items, {60, 10})->doubleClick(BlockTestHost::pointer({60, 10}));
    ASSERT_EQ(host.editingCue(), (TimelineEditingCue{translationID, SubtitleTrack::translation}));
    // Again the row of the other track comes first, so a popup found after the second call belongs
    // to the translation row.
    items = cueRowItems(SubtitleTrack::original);
    EXPECT_EQ(CueEditorPopup::current(host), nullptr);
    items = cueRowItems(SubtitleTrack::translation);
    CueEditorPopup* popup = CueEditorPopup::current(host);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->track(), SubtitleTrack::translation);
    // Typed, then dismissed (a click elsewhere closes a popup): committed, and editing ends.
    popup->editor()->field()->setPlainText("Línea editada");
    // Closing the popup keeps the draft just as the Done button does. The commit and the end of
    // editing are checked after settle(), once pending events have run.
    popup->close();
    settle();
    EXPECT_FALSE(host.editingCue());
    EXPECT_EQ(cueOf(host.project().state(), translationID).text, "Línea editada");
}

TEST_F(CueRows, TheTooltipAgreesWithFfmpegsOwnConversionToSrt) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    // The random part keeps runs at the same time from writing into each other's folder.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("items-cues-" + platform::Uuid::random().toString());
    std::filesystem::create_directories(dir);
    // The raw string keeps the backslashes, so both converters read the same ASS codes. The cues
    // mix override blocks at the start, inside a word and before the end of a line with both forms
    // of line break, \N and \n.
    const std::string ass = R"([Script Info]
ScriptType: v4.00+
PlayResX: 384
PlayResY: 288

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,Arial,16,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,{\an8\pos(10,20)}Hello {\fad(200,200)\blur2}there\Nsecond line
Dialogue: 0,0:00:04.00,0:00:05.50,Default,,0,0,0,,{\k20}Word{\k30}s and more\ntext
Dialogue: 0,0:00:06.00,0:00:07.00,Default,,0,0,0,,{\move(0,0,100,100)\frz30}Plain{\r} end
)";
    {
        // The stream is a temporary that closes at the end of the statement, so the whole file is
        // on disk before ffmpeg opens it.
        std::ofstream(dir / "x.ass") << ass;
    }
    const auto [out, status] = test::runCommand("ffmpeg -v error -y -i '" + (dir / "x.ass").string() + "' '" +
                                                (dir / "x.srt").string() + "' 2>&1");
    ASSERT_EQ(status, 0) << out;
    std::ifstream srtFile(dir / "x.srt");
    std::stringstream srt;
    srt << srtFile.rdbuf();
    // ffmpeg's SRT: the text lines of each cue, override blocks it keeps (\an8) stripped.
    std::vector<std::string> judged;
    std::istringstream lines(srt.str());
    std::string line, text;
    // 0 means outside a cue, 1 that the time line has been read, and more than 1 that at least one
    // text line has been added.
    int inCue = 0;
    auto flush = [&] {
        // A cue with a time line but no text is still recorded, as an empty string, so the list
        // keeps one entry per cue.
        if (inCue) judged.push_back(text);
        text.clear();
        inCue = 0;
    };
    while (std::getline(lines, line)) {
        // The carriage return has to go before the test for an empty line; a line holding just
        // that character would otherwise not end the cue, and the next one would run into it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) {
            flush();
            continue;
        }
        if (line.find("-->") != std::string::npos) {
            inCue = 1;
            continue;
        }
        // This passes over the cue numbers, which stand before each time line.
        if (!inCue) continue;
        std::string plain;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '{') {
                const std::size_t close = line.find('}', i);
                if (close != std::string::npos) {
                    // The loop's own ++i then steps past the brace: in {\an8}Hello the index goes
                    // from 0 to 5, and copying goes on at 6 with the H. A brace without a partner
                    // is kept as text.
                    i = close;
                    continue;
                }
            }
            plain += line[i];
        }
        // The counter is compared before it grows, so the first text line sees 1 and gets no
        // break, and later lines see 2 or more and are joined with one.
        text += (inCue++ > 1 ? "\n" : "") + plain;
    }
    // The last cue may not be followed by a blank line. If it was, inCue is already 0 and nothing
    // is added twice.
    flush();

    // The same file through the project's own reader, shown as cue blocks.
    TimelineState s = host.project().state();
    s.subtitle = SubtitleParser::parse(ass, SubtitleFormat::ass, "x.ass");
    // The companion carries the translation and hidden marks of the cues just replaced, so it goes
    // with them.
    s.subtitleCompanion.reset();
    host.project().setState(s);
    // The default window of 0 to 12 s takes in the last cue, which ends at 7 s, so each lookup
    // below finds a block to dereference.
    TimelineItems items = cueRowItems(SubtitleTrack::original);
    std::vector<std::string> shown;
    for (const SubtitleCue& cue : host.project().state().subtitle->cues)
        shown.push_back(cueBlock(items, cue.id)->toolTip(BlockTestHost::pointer({0, 0})).toStdString());
    // The fixed count comes first, because two empty lists would also be equal and the comparison
    // would then prove nothing.
    ASSERT_EQ(judged.size(), 3u) << srt.str();
    EXPECT_EQ(shown, judged) << srt.str();
    std::filesystem::remove_all(dir);
}
