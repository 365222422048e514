// The look library in the looks tab of the library column: the rules that choose the frame and
// name its position, the cards as a user sees and clicks them on a real project, the pictures
// read and graded off the main thread, and the drag's data.
#include "Tavlen/editor/controller/PreviewScheduler.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/LibraryColumn.h"
#include "Tavlen/editor/looks/FilterCard.h"
#include "Tavlen/editor/looks/FilterDragSource.h"
#include "Tavlen/editor/looks/FilterLibraryPanel.h"
#include "Tavlen/editor/looks/FilterPickerGrid.h"
#include "Tavlen/editor/looks/FilterThumbnailStore.h"
#include "model/project/Localized.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/editor/timelineview/FilterDropDelegate.h"
#include "Tavlen/media/looks/FilterGrade.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "core/media/FileURL.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

// Builds and installs nothing, so a project can run its edits without any rendering. The pictures
// on the cards do not come from this engine.
class NoLookPreview : public PreviewEngine {
public:
    Build build(const TimelineState&) override { return {}; }
    void install(const TimelineState&, const Build&) override {}
};

// The clip has no source URL, which is enough for the rules on positions; a test that loads a
// picture sets one itself.
EditClip lookSourceClip(double start, double duration, double sourceStart = 0, double speed = 1) {
    EditClip c;
    c.timelineStart = start;
    c.sourceDuration = duration;
    c.sourceStart = sourceStart;
    c.speed = speed;
    return c;
}

// A key without a bar comes back whole: find gives npos, and npos + 1 wraps round to 0.
std::string tenthsOf(const std::string& key) { return key.substr(key.find('|') + 1); }

// The mean difference of two pictures' colours over a box of widget points, 0…255.
double meanDifference(const QImage& a, const QImage& b, const QRect& box) {
    // The box is read in image pixels with both edges included and must lie inside both pictures.
    // A caller that measures a widget's grab scales the box by the device pixel ratio first. An
    // empty box gives 0.
    double sum = 0;
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q))) / 3.0;
            ++n;
        }
    return n ? sum / n : 0;
}

}  // namespace

// MARK: - Rules

TEST(FilterLibraryRules, TheReloadKeyNamesTheSourcePositionInTenths) {
    struct Case {
        const char* name;
        EditClip clip;
        double time;
        const char* tenths;
    };
    // The position is (time − start) × speed + source start, in tenths with the rest cut off. At 5
    // s in a clip that starts at 4 with a source start of 2.5, that is 3.5, so "35". Before a clip
    // it is (0 − 2) + 0.05 = −1.95, so "-19" and not "-20". A position that is not a number or too
    // large for the conversion becomes "0".
    const Case cases[] = {
        {"speed 1", lookSourceClip(0, 10), 1.25, "12"},
        {"0.04 s later, the same tenth", lookSourceClip(0, 10), 1.29, "12"},
        {"the next tenth", lookSourceClip(0, 10), 1.31, "13"},
        {"speed 2: two tenths a tenth", lookSourceClip(0, 10, 0, 2), 1.1, "22"},
        {"a later source start", lookSourceClip(4, 10, 2.5), 5, "35"},
        {"before the clip: negative, truncated toward zero", lookSourceClip(2, 10, 0.05), 0, "-19"},
        {"a playhead that is not a number", lookSourceClip(0, 10), std::nan(""), "0"},
        {"a speed far out of range", lookSourceClip(0, 10, 0, 1e300), 5, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = FilterThumbnailStore::reloadKey(c.clip, c.time);
        EXPECT_EQ(key.substr(0, key.find('|')), c.clip.id.toString());
        EXPECT_EQ(tenthsOf(key), c.tenths);
    }
    // With no clip there is no id to name, and the key is a bare dash; the panel on an empty main
    // track has this key too.
    EXPECT_EQ(FilterThumbnailStore::reloadKey(std::nullopt, 3), "-");
}

TEST(FilterLibraryRules, TheSourceClipAndItsTime) {
    const EditClip a = lookSourceClip(0, 4), b = lookSourceClip(4, 2), c = lookSourceClip(10, 4);
    const SharedList<EditClip> main{a, b, c};
    struct Case {
        const char* name;
        double time;
        platform::Uuid clip;
        double sourceTime;
    };
    // The source time is clamped into the clip, unlike the position in the reload key. At 8 s the
    // start at 10 is nearer than the one at 4, and 8 − 10 is raised to 0. At 7 s both starts are 3
    // s away and the earlier clip wins; 7 − 4 = 3 lies past its 2 s, so the time becomes 2 − 0.05
    // = 1.95.
    const Case cases[] = {
        {"under the playhead", 1.5, a.id, 1.5},
        {"at a cut, the later clip", 4, b.id, 0},
        {"in a gap: the nearest start", 8, c.id, 0},
        {"after the end: the nearest start, 0.05 s before the source end", 30, c.id, 3.95},
        {"between two starts equally far: the earlier clip", 7, b.id, 1.95},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto chosen = FilterLibraryPanel::sourceClip(main, k.time);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->id, k.clip);
        EXPECT_NEAR(FilterThumbnailStore::sourceTime(*chosen, k.time), k.sourceTime, 1e-9);
    }
    EXPECT_FALSE(FilterLibraryPanel::sourceClip(SharedList<EditClip>{}, 0));
}

TEST(FilterLibraryRules, TheDragCarriesTheLooksRawValueUnderTheLookType) {
    // The type string is spelled out here because the drag and the drop target have to agree on
    // it; a change on one side alone would make drops fail.
    EXPECT_STREQ(FilterDrag::contentType, "com.tavlen.filter");
    for (FilterPreset preset : kAllFilterPresets) {
        // The caller owns the returned data. Here no drag takes it over, so the smart pointer
        // deletes it.
        std::unique_ptr<QMimeData> data(FilterDragSource::mimeData(preset));
        EXPECT_EQ(data->formats(), QStringList{"com.tavlen.filter"});
        EXPECT_EQ(data->data("com.tavlen.filter").toStdString(), rawValue(preset));
        EXPECT_TRUE(FilterDropDelegate::validate(*data));
    }
}

// MARK: - The panel on a real project

class FilterLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        ProjectServices services;
        services.preview = std::make_shared<NoLookPreview>();
        services.settings = std::make_shared<InMemorySettingsStore>();
        services.videoEngine = [] { return std::nullopt; };
        project = std::make_unique<VideoEditProject>(std::move(services));
    }
    void withMovie(double start = 0) {
        EditClip c = lookSourceClip(start, 1);
        c.sourceURL = FileURL::fromPath(mediatest::fixtures().h264Audio);
        project->mutate([&](TimelineState& s) { s.mainClips = {c}; });
        // Adding the clip is undoable itself, so the history is cleared and undoSteps() counts
        // only what the test does.
        project->removeAllUndoActions();
    }
    // Called after the clips and the playhead are set, so the first picture is asked for with them
    // in place. The panel is declared after the project and is therefore destroyed before it.
    FilterLibraryPanel& open() {
        panel = std::make_unique<FilterLibraryPanel>(*project, project->clock());
        panel->resize(300, 700);
        panel->show();
        return *panel;
    }
    // Waits for the frame and for all ten graded pictures, since a test that compares cards needs
    // the whole set. open() has to come first, as the panel is used without a check.
    bool loaded() {
        return waitUntil([&] { return !panel->thumbnails().source().isNull() && panel->thumbnails().graded().size() == 10; });
    }
    int undoSteps() const { return static_cast<int>(project->history().undoDepth()); }

    std::unique_ptr<VideoEditProject> project;
    std::unique_ptr<FilterLibraryPanel> panel;
};

TEST_F(FilterLibrary, AnEmptyMainTrackListsTheTenLooksOverTheHintWithPlaceholders) {
    open();
    const std::vector<FilterCard*>& cards = panel->grid()->cards();
    // Asserted before the loop, which uses the same index into both lists.
    ASSERT_EQ(cards.size(), std::size(kAllFilterPresets));
    for (std::size_t i = 0; i < cards.size(); ++i) {
        EXPECT_EQ(cards[i]->preset(), kAllFilterPresets[i]);
        EXPECT_EQ(cards[i]->accessibleName().toStdString(), localized(title(kAllFilterPresets[i])));
    }
    // isVisibleTo asks whether the label would show along with the panel, so the answer does not
    // depend on the state of the window.
    EXPECT_TRUE(panel->hintLabel()->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->hintLabel()->text(), "Add a clip to the main track to see each filter on your own footage.");
    EXPECT_EQ(panel->thumbnails().loadedKey(), "-");
    EXPECT_TRUE(panel->thumbnails().source().isNull());
    EXPECT_TRUE(panel->thumbnails().graded().empty());
    // Each placeholder runs from its look's own hue, light at the top left to dark at the bottom right.
    for (FilterCard* card : {cards[0], cards[5]}) {
        const QImage shot = card->grab().toImage();
        const auto [from, to] = FilterCard::placeholderColors(card->preset());
        // The grab is in device pixels and the card's size in points, so each position is
        // multiplied by this ratio.
        const double s = shot.devicePixelRatio();
        const QColor topLeft = shot.pixelColor(QPoint(8 * s, 8 * s));
        // The picture takes the card's full width at 16:9, so its lower edge is at width × 9 / 16
        // and not at the card's height. Eight points inward the gradient has already moved a
        // little from its end colours, which the tolerance of 0.08 allows for.
        const QColor bottomRight = shot.pixelColor(QPoint((card->width() - 8) * s, (card->width() * 9 / 16 - 8) * s));
        EXPECT_NEAR(topLeft.valueF(), from.valueF(), 0.08) << rawValue(card->preset());
        EXPECT_NEAR(bottomRight.valueF(), to.valueF(), 0.08) << rawValue(card->preset());
    }
    EXPECT_NE(FilterCard::placeholderColors(FilterPreset::tealOrange).first.hue(),
              FilterCard::placeholderColors(FilterPreset::fadedFilm).first.hue());
}

TEST_F(FilterLibrary, TheCardsShowTheClipGradedByEachLookReadOffTheMainThread) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    withMovie();
    // Set before the panel opens, so the first load is already for 0.5 s, which is tenth 5.
    project->clock().seek(0.5);
    open();
    // The frame is still being read: the panel is on screen before it.
    EXPECT_TRUE(panel->thumbnails().source().isNull());
    EXPECT_EQ(tenthsOf(*panel->thumbnails().loadedKey()), "5");
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(panel->hintLabel()->isVisibleTo(panel.get()));
    const QImage& source = panel->thumbnails().source();
    EXPECT_LE(source.width(), 160);
    EXPECT_LE(source.height(), 90);
    for (FilterCard* card : panel->grid()->cards()) {
        SCOPED_TRACE(std::string(rawValue(card->preset())));
        // The expected picture is graded here from the very frame the panel loaded, at full
        // strength, so it can be compared pixel by pixel. Both sides are brought to one format
        // because images in different formats do not compare as equal.
        const QImage expected = FilterGrade::graded(source, FilterStack(std::vector<FilterStack::Entry>{{card->preset(), 1}}));
        ASSERT_EQ(card->gradedPicture().size(), source.size());
        EXPECT_EQ(card->gradedPicture().convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
        // Guards the comparison above, which would also hold if the grading left the frame as it
        // was.
        EXPECT_GT(meanDifference(card->gradedPicture(), source, source.rect()), 1.0) << "the look changes the frame";
    }

    // A move inside the same tenth loads nothing.
    QSignalSpy changes(&panel->thumbnails(), &FilterThumbnailStore::changed);
    // 0.54 s is still tenth 5, so the key stays the same and no load starts.
    project->clock().seek(0.54);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 0);
    // Another position loads anew, and so does coming back: each load reads the clip as it is
    // then. A clip given another file keeps its id, so a position seen before shows the new file.
    const QSize firstSize = source.size();
    project->clock().seek(0.2);
    ASSERT_TRUE(waitUntil([&] { return changes.count() == 1; }));
    EXPECT_EQ(tenthsOf(*panel->thumbnails().loadedKey()), "2");
    // The copy keeps the clip's id, so back at 0.5 s the key equals that of the first load. A
    // picture kept under that key would be the old file's.
    EditClip moved = project->state().mainClips[0];
    moved.sourceURL = FileURL::fromPath(mediatest::fixtures().hevcAudio);
    project->mutate([&](TimelineState& s) { s.mainClips = {moved}; });
    project->clock().seek(0.5);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 1) << "the position is read, not shown from before";
    ASSERT_TRUE(waitUntil([&] { return changes.count() == 2; }));
    EXPECT_EQ(tenthsOf(*panel->thumbnails().loadedKey()), "5");
    EXPECT_NE(panel->thumbnails().source().size(), firstSize) << "the new file's 16:9 frame, not the old 4:3 one";
    EXPECT_EQ(panel->thumbnails().graded().size(), 10u);
}

TEST_F(FilterLibrary, AnAudioOnlyClipShowsPlaceholdersAndNoHint) {
    EditClip sound = lookSourceClip(0, 1);
    sound.sourceURL = FileURL::fromPath(mediatest::fixtures().audioOnly);
    sound.isAudioOnly = true;
    project->mutate([&](TimelineState& s) { s.mainClips = {sound}; });
    open();
    // The store reports the end of a load even when it has no picture to give, and this signal is
    // the only sign of it here. The panel has a clip on its main track, so the hint about adding
    // one stays hidden although no frame arrives.
    QSignalSpy changes(&panel->thumbnails(), &FilterThumbnailStore::changed);
    ASSERT_TRUE(changes.wait(20000));
    EXPECT_TRUE(panel->thumbnails().source().isNull());
    EXPECT_TRUE(panel->thumbnails().graded().empty());
    EXPECT_FALSE(panel->hintLabel()->isVisibleTo(panel.get()));
}

TEST_F(FilterLibrary, HoverShowsTheFrameBeforeTheLookOnTheLeftAndTheAddButton) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    withMovie();
    open();
    ASSERT_TRUE(loaded());
    FilterCard* card = panel->grid()->card(FilterPreset::inkShadow);
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->isHovering());
    EXPECT_FALSE(card->addButton()->isVisibleTo(card));
    // The card at rest is the measure for both halves while hovering and for the whole after the
    // pointer leaves.
    const QImage after = card->grab().toImage();

    // The event is sent directly, so the result does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(10, 10), card->mapToGlobal(QPointF(10, 10)), card->mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(card, &enter);
    EXPECT_TRUE(card->isHovering());
    EXPECT_TRUE(card->showsBeforeAfter());
    EXPECT_TRUE(card->addButton()->isVisibleTo(card));
    EXPECT_EQ(helpLine(*card->addButton()), "Add this filter at the playhead");
    const QImage hovered = card->grab().toImage();
    const int w = card->width(), h = card->width() * 9 / 16;
    const double s = hovered.devicePixelRatio();
    // The boxes end at 40% and begin at 60% of the width, well clear of the dividing line at the
    // middle, which would otherwise raise the difference on both sides.
    const QRect leftQuarter(QPointF(w * 0.1 * s, h * 0.2 * s).toPoint(), QPointF(w * 0.4 * s, h * 0.5 * s).toPoint());
    const QRect rightQuarter(QPointF(w * 0.6 * s, h * 0.2 * s).toPoint(), QPointF(w * 0.75 * s, h * 0.5 * s).toPoint());
    EXPECT_GT(meanDifference(hovered, after, leftQuarter), 1.0) << "the left half shows the frame before the look";
    EXPECT_LT(meanDifference(hovered, after, rightQuarter), 0.5) << "the right half keeps the look";
    // The white line in the middle.
    const QColor middle = hovered.pixelColor(QPoint(static_cast<int>(std::floor(w / 2.0) * s), static_cast<int>(h * 0.3 * s)));
    EXPECT_GT(middle.lightnessF(), 0.7);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(card, &leave);
    EXPECT_FALSE(card->isHovering());
    EXPECT_FALSE(card->addButton()->isVisibleTo(card));
    EXPECT_LT(meanDifference(card->grab().toImage(), after, leftQuarter), 0.5);
}

TEST_F(FilterLibrary, AClickGivesTheSelectedLookThePickedLookElseAddsOne) {
    FilterClip look;
    look.preset = FilterPreset::tealOrange;
    look.timelineStart = 2;
    look.duration = 4;
    FilterClip other = look;
    // The copy took over the first look's id as well; it needs one of its own, since looks are
    // selected by id.
    other.id = platform::Uuid::random();
    other.preset = FilterPreset::warmSun;
    // Both looks cover 2 s to 6 s, so the second goes on another layer.
    other.layer = 1;
    project->mutate([&](TimelineState& s) { s.filters = {look, other}; });
    project->removeAllUndoActions();
    open();

    // False replaces the selection, while the true used further down adds to it.
    project->selectFilter(look.id, false);
    EXPECT_TRUE(panel->grid()->card(FilterPreset::tealOrange)->isSelectedCard());
    QTest::mouseClick(panel->grid()->card(FilterPreset::coldIron), Qt::LeftButton);
    // The click changes the selected look in place: the count stays at two, and the start and
    // duration are kept. It is one undo step.
    ASSERT_EQ(project->state().filters.size(), 2u);
    EXPECT_EQ(project->state().filters[0].preset, FilterPreset::coldIron);
    EXPECT_DOUBLE_EQ(project->state().filters[0].timelineStart, 2);
    EXPECT_DOUBLE_EQ(project->state().filters[0].duration, 4);
    EXPECT_TRUE(panel->grid()->card(FilterPreset::coldIron)->isSelectedCard());
    EXPECT_FALSE(panel->grid()->card(FilterPreset::tealOrange)->isSelectedCard());
    EXPECT_EQ(undoSteps(), 1);
    project->undo();
    EXPECT_EQ(project->state().filters[0].preset, FilterPreset::tealOrange);

    // Two selected looks: no card is marked, and a click adds a new look at the playhead.
    project->selectFilter(other.id, true);
    for (FilterCard* card : panel->grid()->cards()) EXPECT_FALSE(card->isSelectedCard());
    // 7 s is after both looks have ended at 6 s, so the new one does not meet them. It gets a
    // duration of 3 s and becomes the only selected look, which is why a card is marked again.
    project->clock().seek(7);
    QTest::mouseClick(panel->grid()->card(FilterPreset::mistBlue), Qt::LeftButton);
    ASSERT_EQ(project->state().filters.size(), 3u);
    const FilterClip& added = project->state().filters[2];
    EXPECT_EQ(added.preset, FilterPreset::mistBlue);
    EXPECT_DOUBLE_EQ(added.timelineStart, 7);
    EXPECT_DOUBLE_EQ(added.duration, 3);
    EXPECT_EQ(project->selection().filterIDs, std::set<platform::Uuid>{added.id});
    EXPECT_TRUE(panel->grid()->card(FilterPreset::mistBlue)->isSelectedCard());
}

TEST_F(FilterLibrary, TheAddButtonAddsTheLookAtThePlayheadAsOneStep) {
    open();
    project->clock().seek(4);
    FilterCard* card = panel->grid()->card(FilterPreset::inkShadow);
    // The add button shows only while the card is hovered, so the hover is set before the click.
    card->setHovering(true);
    QTest::mouseClick(card->addButton(), Qt::LeftButton);
    ASSERT_EQ(project->state().filters.size(), 1u);
    const FilterClip& added = project->state().filters[0];
    EXPECT_EQ(added.preset, FilterPreset::inkShadow);
    EXPECT_DOUBLE_EQ(added.timelineStart, 4);
    EXPECT_DOUBLE_EQ(added.strength, 1);
    EXPECT_EQ(added.layer, 0);
    EXPECT_EQ(project->selection().filterIDs, std::set<platform::Uuid>{added.id});
    // Adding the look and selecting it count as a single step, so one undo removes it altogether.
    EXPECT_EQ(undoSteps(), 1);
    project->undo();
    EXPECT_TRUE(project->state().filters.empty());
}

TEST_F(FilterLibrary, TheLibraryColumnHostsThePanelInItsLooksTab) {
    InMemorySettingsStore settings;
    // Stored before the column is built, so the column opens with this tab. The settings are
    // declared first and outlive the column that points to them.
    LibraryColumn::storeTab(&settings, LibraryColumn::Tab::filters);
    LibraryColumn column(*project, project->clock(), &settings);
    auto* looks = qobject_cast<FilterLibraryPanel*>(column.panel());
    ASSERT_TRUE(looks);
    EXPECT_EQ(looks->grid()->cards().size(), std::size(kAllFilterPresets));
    EXPECT_FALSE(column.findChild<QLabel*>("libraryPendingNote"));
    // The column follows the stored tab while it is open, so panel() is asked again here; the
    // earlier pointer must not be used after the change.
    LibraryColumn::storeTab(&settings, LibraryColumn::Tab::transitions);
    EXPECT_FALSE(qobject_cast<FilterLibraryPanel*>(column.panel()));
}
