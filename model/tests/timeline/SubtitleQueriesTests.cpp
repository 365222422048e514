// What a timeline state answers about its subtitle tracks, and the one entry through which
// every change of cues runs.
#include "model/timeline/SubtitleScreenBlock.h"
#include "model/timeline/TimelineState.h"
#include "model/tests/timeline/CueFixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavlen {
namespace {

// A default clip is enough, because the rank tests need only that each one carries its own id.
EditClip clipWithID() { return EditClip{}; }

EditLane laneWith(const EditClip& clip) {
    EditLane lane;
    lane.clips = std::vector<EditClip>{clip};
    return lane;
}

// Ties a cue to the clip it came from. Nothing but the clip id is filled in, which is all that
// ordering by lane needs.
CueMeta madeFrom(const platform::Uuid& clip) {
    CueMeta meta;
    meta.provenance = CueProvenance{};
    meta.provenance->clipID = clip;
    return meta;
}

std::vector<std::string> texts(const std::vector<SubtitleCue>& cues) {
    std::vector<std::string> out;
    for (const auto& c : cues) out.push_back(c.text);
    return out;
}

// Reindexing numbers the cues but does not sort them, so a test can store cues out of time order
// and check whether a query sorts.
SubtitleDocumentModel documentOf(std::vector<SubtitleCue> cues) {
    SubtitleDocumentModel d(std::move(cues));
    d.reindex();
    return d;
}

// Overlay ranks start at 1 and audio carries on from the last overlay, so with two overlays the
// first audio lane is 1 + 2 = 3. Adding an overlay therefore shifts the rank of every audio lane.
// The two special values sit at the ends of the range: -1 puts a cue without a clip ahead of the
// main track, and the largest integer puts a clip that is in no lane last.
TEST(SubtitleQueries, LaneRankCountsTheMainTrackThenOverlaysThenAudio) {
    TimelineState s;
    const EditClip main = clipWithID(), over0 = clipWithID(), over1 = clipWithID(), audio0 = clipWithID(),
                   audio1 = clipWithID();
    s.mainClips = std::vector<EditClip>{main};
    s.overlayTracks = std::vector<EditLane>{laneWith(over0), laneWith(over1)};
    s.audioTracks = std::vector<EditLane>{laneWith(audio0), laneWith(audio1)};
    struct Case {
        const char* name;
        std::optional<platform::Uuid> clip;
        std::int64_t rank;
    };
    const Case cases[] = {
        {"no clip", std::nullopt, -1},
        {"main track", main.id, 0},
        {"first overlay lane", over0.id, 1},
        {"second overlay lane", over1.id, 2},
        {"first audio lane after both overlays", audio0.id, 3},
        {"second audio lane", audio1.id, 4},
        {"a clip no lane holds ranks after every lane", platform::Uuid::random(),
         std::numeric_limits<std::int64_t>::max()},
    };
    for (const Case& c : cases) EXPECT_EQ(s.laneRank(c.clip), c.rank) << c.name;
}

TEST(SubtitleQueries, CuesThatStartTogetherFollowTheLaneOfTheirClip) {
    TimelineState s;
    const EditClip main = clipWithID(), over = clipWithID();
    s.mainClips = std::vector<EditClip>{main};
    s.overlayTracks = std::vector<EditLane>{laneWith(over)};
    SubtitleCue fromOverlay = cueAt(1, 2, "overlay"), fromMain = cueAt(1, 2, "main"), bare = cueAt(1, 2, "bare"),
                earlier = cueAt(0.5, 3, "earlier");
    // Stored in exactly the reverse of the expected order, so neither the stored order nor a
    // stable sort by start alone would pass. The cue at 0.5 leads by its start, and lane rank has
    // to separate the three that start at 1.
    s.subtitle = documentOf({fromOverlay, fromMain, bare, earlier});
    SubtitleCompanion companion;
    companion.cueMeta[fromOverlay.id] = madeFrom(over.id);
    companion.cueMeta[fromMain.id] = madeFrom(main.id);
    s.subtitleCompanion = companion;
    EXPECT_EQ(texts(s.orderedSubtitleCues(false)), (std::vector<std::string>{"earlier", "bare", "main", "overlay"}))
        << "by start; then a cue without metadata (rank -1), the main track, the overlay";
    EXPECT_EQ(texts(s.subtitleCues(false)), (std::vector<std::string>{"overlay", "main", "bare", "earlier"}))
        << "the stored order is left alone";
}

// Original and translation cues that overlap each other in time, in one box or in two.
TEST(SubtitleQueries, ScreenBlocksOfOverlappingOriginalAndTranslationCues) {
    TimelineState s;
    const SubtitleCue a = cueAt(0, 4, "A"), b = cueAt(2, 6, "B"), hiddenOriginal = cueAt(1, 3, "hidden");
    const SubtitleCue x = cueAt(1, 5, "X"), y = cueAt(3, 7, "Y");
    // Both documents are stored out of time order, B before A and Y before X, while the layers are
    // expected in time order. The hidden cue runs from 1 to 3, so it would show up at 1.5 and 2.5
    // if it were not left out.
    s.subtitle = documentOf({b, a, hiddenOriginal});
    SubtitleCompanion companion;
    companion.translation = documentOf({y, x});
    companion.hiddenCueIDs.insert(hiddenOriginal.id);
    s.subtitleCompanion = companion;

    struct Case {
        double time;
        // The first two are the texts of each track asked for separately, and together is the text
        // of one box that holds both. An empty optional means nothing is on screen at that time.
        std::optional<std::string> original, translation, together;
    };
    // Overlapping cues of one track stack as the burn-in stacks them: the later one above the
    // earlier; the translation stays under the original.
    const std::vector<Case> cases = {
        {0.5, "A", std::nullopt, "A"},
        {1.5, "A", "X", "A\nX"},
        {2.5, "B\nA", "X", "B\nA\nX"},
        {3.5, "B\nA", "Y\nX", "B\nA\nY\nX"},
        {4.5, "B", "Y\nX", "B\nY\nX"},
        {5.5, "B", "Y", "B\nY"},
        {6.5, std::nullopt, "Y", "Y"},
        {7.0, std::nullopt, std::nullopt, std::nullopt},
    };

    // With no layout of its own, the translation shares the original's box: one block with the
    // original as layer 0 and the translation as layer 1.
    const auto together = s.subtitleScreenBlocks();
    ASSERT_EQ(together.size(), 1u);
    ASSERT_EQ(together[0].layers.size(), 2u);
    EXPECT_EQ(texts(together[0].layers[0]), (std::vector<std::string>{"A", "B"})) << "hidden cue left out";
    EXPECT_EQ(texts(together[0].layers[1]), (std::vector<std::string>{"X", "Y"}));

    // A layout for the translation is what splits the box in two. The earlier result is kept, so
    // both arrangements can be checked against the same table below.
    s.translationLayout = SubtitleLayout(0, 0, 300, 1);
    const auto apart = s.subtitleScreenBlocks();
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_EQ(apart[0].tracks, std::vector<SubtitleTrack>{SubtitleTrack::original});
    EXPECT_EQ(apart[1].tracks, std::vector<SubtitleTrack>{SubtitleTrack::translation});
    EXPECT_EQ(apart[1].layout, s.translationLayout);

    // At 2.5, A (0 to 4), B (2 to 6) and X (1 to 5) are all running, which gives B, A, X from top
    // to bottom. At 7.0 nothing is left although Y runs from 3 to 7, so a cue's end is not part of
    // its time on screen.
    for (const Case& c : cases) {
        EXPECT_EQ(together[0].text(SubtitleTrack::original, c.time), c.original) << c.time;
        EXPECT_EQ(together[0].text(SubtitleTrack::translation, c.time), c.translation) << c.time;
        // The result is empty when no cue is running, so its text is read only after that check.
        const auto shown = SubtitleTimeSlicing::display(c.time, together[0].layers, false);
        EXPECT_EQ(shown ? std::optional<std::string>(shown->text) : std::nullopt, c.together) << c.time;
        EXPECT_EQ(apart[0].text(SubtitleTrack::original, c.time), c.original) << c.time;
        EXPECT_EQ(apart[1].text(SubtitleTrack::translation, c.time), c.translation) << c.time;
        // A separate block answers for its own track alone: the original's block gives no
        // translation, even at times when X or Y is showing in the other one.
        EXPECT_FALSE(apart[0].text(SubtitleTrack::translation, c.time)) << c.time;
    }
}

TEST(SubtitleQueries, WhichTracksAreShown) {
    struct Case {
        const char* name;
        // companionOnly builds a companion that has a target language but no translation document.
        // Such a companion must not count as a translated track.
        bool original, translation, companionOnly, subtitleHidden, translationHidden;
        bool showsTranslation;
        // Empty when no track is left to show, whether because both are hidden or because neither
        // exists.
        std::optional<SubtitleTrackChoice> choice;
    };
    const Case cases[] = {
        {"both", true, true, false, false, false, true, SubtitleTrackChoice::bilingual},
        {"original only", true, false, false, false, false, false, SubtitleTrackChoice::original},
        {"a companion without a translation", true, false, true, false, false, false, SubtitleTrackChoice::original},
        {"translation hidden", true, true, false, false, true, false, SubtitleTrackChoice::original},
        {"original hidden", true, true, false, true, false, true, SubtitleTrackChoice::translation},
        {"both hidden", true, true, false, true, true, false, std::nullopt},
        {"nothing", false, false, false, false, false, false, std::nullopt},
        {"a companion alone", false, false, true, false, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        TimelineState s;
        if (c.original) s.subtitle = documentOf({cueAt(0, 1, "o")});
        if (c.translation || c.companionOnly) {
            SubtitleCompanion companion;
            companion.targetLanguage = "es";
            if (c.translation) companion.translation = documentOf({cueAt(0, 1, "t")});
            s.subtitleCompanion = companion;
        }
        s.subtitleHidden = c.subtitleHidden;
        s.translationHidden = c.translationHidden;
        EXPECT_EQ(s.showsTranslation(), c.showsTranslation) << c.name;
        // The flag picks the track: true asks for the translation, false for the original. The
        // original counts as shown when its document exists and is not hidden, whatever the state
        // of the translation.
        EXPECT_EQ(s.isSubtitleTrackShown(true), c.showsTranslation) << c.name;
        EXPECT_EQ(s.isSubtitleTrackShown(false), c.original && !c.subtitleHidden) << c.name;
        EXPECT_EQ(s.visibleSubtitleTrackChoice(), c.choice) << c.name;
    }
}

TEST(SubtitleQueries, LookupsByIDAndVisibleDocuments) {
    TimelineState s;
    SubtitleCue first = cueAt(0, 1, "one"), second = cueAt(1, 2, "two"), third = cueAt(2, 3, "three");
    s.subtitle = documentOf({first, second, third});
    SubtitleCue mirrored = cueAt(0, 1, "uno");
    mirrored.id = first.id;  // the original wins a shared id
    const SubtitleCue own = cueAt(5, 6, "seis");
    SubtitleCompanion companion;
    companion.translation = documentOf({mirrored, own});
    companion.hiddenCueIDs.insert(second.id);
    s.subtitleCompanion = companion;

    ASSERT_TRUE(s.subtitleCue(first.id));
    EXPECT_EQ(s.subtitleCue(first.id)->text, "one");
    ASSERT_TRUE(s.subtitleCue(own.id));
    EXPECT_EQ(s.subtitleCue(own.id)->text, "seis");
    EXPECT_FALSE(s.subtitleCue(platform::Uuid::random()));
    // This list is unfiltered: it holds the hidden cue "two" and also "uno", whose id is the same
    // as that of "one". Originals come first, then translations, so code that keys these cues by
    // id has to expect duplicates.
    EXPECT_EQ(texts(s.allSubtitleCues()), (std::vector<std::string>{"one", "two", "three", "uno", "seis"}));

    const auto shown = s.visibleSubtitleDocument(false);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->cues.size(), 2u);
    EXPECT_EQ(shown->cues[1].text, "three");
    EXPECT_EQ(shown->cues[1].index, 2) << "renumbered without the hidden cue";
    // On an empty state the document query returns nothing for either track, while the cue query
    // returns an empty list, so the two need different checks from a caller.
    EXPECT_FALSE(TimelineState{}.visibleSubtitleDocument(false));
    EXPECT_FALSE(TimelineState{}.visibleSubtitleDocument(true));
    EXPECT_TRUE(TimelineState{}.subtitleCues(true).empty());
}

// The flag matters when there is no document yet. With false the edit is skipped and the state
// still equals a fresh one; with true the edit runs and the state ends up holding a new document.
TEST(SubtitleDocumentEntry, WithoutADocumentNothingRunsUnlessAskedToCreate) {
    TimelineState s;
    bool ran = false;
    s.withSubtitleDocument(false, [&](SubtitleDocumentModel&, SubtitleCompanion&) { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(s, TimelineState{});

    s.withSubtitleDocument(true, [&](SubtitleDocumentModel&, SubtitleCompanion&) { ran = true; });
    EXPECT_TRUE(ran);
    ASSERT_TRUE(s.subtitle);
    EXPECT_EQ(s.subtitle->format, SubtitleFormat::srt);
    EXPECT_EQ(s.subtitle->title, "Untitled");
    ASSERT_EQ(s.subtitle->styles.size(), 1u);
    EXPECT_EQ(s.subtitle->styles[0], SubtitleStyle{});
    // This is the column order of the Format line in an ASS events section. It is filled in, along
    // with one default style, even though the new document is marked as srt.
    EXPECT_EQ(s.subtitle->eventsFormat, "Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text");
    EXPECT_TRUE(s.subtitle->cues.empty());
    EXPECT_FALSE(s.subtitleCompanion) << "an empty companion is not kept";
}

TEST(SubtitleDocumentEntry, AnEmptiedCompanionIsDropped) {
    TimelineState s;
    const SubtitleCue cue = cueAt(0, 1, "a");
    s.subtitle = documentOf({cue});
    SubtitleCompanion companion;
    companion.hiddenCueIDs.insert(cue.id);
    s.subtitleCompanion = companion;
    // The hidden id was the companion's sole content, so clearing it leaves nothing worth keeping.
    // Passing false is enough here because the document already exists. The edit gets a companion
    // reference in either case, and whether it is stored is settled by what the edit leaves in it.
    s.withSubtitleDocument(false, [&](SubtitleDocumentModel&, SubtitleCompanion& c) { c.hiddenCueIDs.clear(); });
    EXPECT_FALSE(s.subtitleCompanion);
    EXPECT_EQ(s.subtitle->cues.size(), 1u);
}

// What belonged to the old cues goes: the translation, the hidden ids and the layout that placed
// the translation. Both hidden flags stay, so a file attached while subtitles are hidden does not
// appear until they are shown again.
TEST(SubtitleStateChanges, AttachingAFileDropsTheCompanionAndKeepsTheLooks) {
    TimelineState s;
    s.subtitle = documentOf({cueAt(0, 1, "old")});
    SubtitleCompanion companion;
    companion.translation = documentOf({cueAt(0, 1, "viejo")});
    companion.hiddenCueIDs.insert(s.subtitle->cues[0].id);
    s.subtitleCompanion = companion;
    s.subtitleLayout = SubtitleLayout(1, 2, 3, 1);
    s.translationLayout = SubtitleLayout(4, 5, 6, 1);
    s.subtitleHidden = true;
    s.translationHidden = true;
    s.projectSubtitleStyle = BurnInStyle::defaultStyle();
    s.subtitleHighlight = SubtitleWordHighlight{};
    // Copied before the attach. Later just the four fields that attaching may change are brought
    // up to date, so the last comparison also catches a change to other compared fields, not just
    // those checked by name.
    TimelineState expected = s;
    s.attachSubtitle(documentOf({cueAt(2, 3, "new")}), "file:///tmp/new.srt");
    ASSERT_TRUE(s.subtitle);
    EXPECT_EQ(s.subtitle->cues[0].text, "new");
    EXPECT_EQ(s.subtitleURL, "file:///tmp/new.srt");
    EXPECT_FALSE(s.subtitleCompanion);
    EXPECT_FALSE(s.translationLayout);
    expected.subtitle = s.subtitle;
    expected.subtitleURL = s.subtitleURL;
    expected.subtitleCompanion.reset();
    expected.translationLayout.reset();
    EXPECT_EQ(s, expected) << "layout, hidden flags, project style and highlight stay";
}

TEST(SubtitleStateChanges, GeneratedSubtitlesBringANewCompanion) {
    TimelineState s;
    s.subtitleURL = "file:///tmp/old.srt";
    s.translationLayout = SubtitleLayout(4, 5, 6, 1);
    const SubtitleCue cue = cueAt(0, 1, "heard");
    // The metadata is keyed by cue id, so it has to be built from the same cue that goes into the
    // document.
    std::unordered_map<platform::Uuid, CueMeta> meta{{cue.id, CueMeta{}}};
    // The empty third argument is the target language: these cues come without a translation. The
    // old file's URL is cleared as well, since the new cues were not read from it.
    s.installGeneratedSubtitles(documentOf({cue}), "en", std::nullopt, meta);
    ASSERT_TRUE(s.subtitleCompanion);
    EXPECT_EQ(s.subtitleCompanion->origin, SubtitleCompanionOrigin::generated);
    EXPECT_EQ(s.subtitleCompanion->sourceLanguage, "en");
    EXPECT_FALSE(s.subtitleCompanion->targetLanguage);
    EXPECT_FALSE(s.subtitleCompanion->translation);
    EXPECT_EQ(s.subtitleCompanion->cueMeta, meta);
    EXPECT_FALSE(s.subtitleURL);
    EXPECT_FALSE(s.translationLayout);
}

TEST(SubtitleStateChanges, AddingALineMakesTheDocumentWhenNeeded) {
    TimelineState s;
    // The second argument is a length, not an end: start 3 with length 2 gives a cue from 3 to 5.
    // The returned id is that of the new, still empty cue.
    const auto id = s.addSubtitleLine(3, 2, SubtitleTrack::original);
    ASSERT_TRUE(id);
    ASSERT_TRUE(s.subtitle);
    EXPECT_EQ(s.subtitle->title, "Untitled");
    EXPECT_EQ(s.subtitle->format, SubtitleFormat::srt);
    ASSERT_EQ(s.subtitle->cues.size(), 1u);
    EXPECT_EQ(s.subtitle->cues[0].id, *id);
    EXPECT_DOUBLE_EQ(s.subtitle->cues[0].start, 3);
    EXPECT_DOUBLE_EQ(s.subtitle->cues[0].end, 5);
    EXPECT_TRUE(s.subtitle->cues[0].text.empty());

    // No translation has been set up at this point, so adding this line has to create both the
    // companion and its translation document.
    const auto translated = s.addSubtitleLine(3.5, 1, SubtitleTrack::translation);
    ASSERT_TRUE(translated);
    ASSERT_TRUE(s.subtitleCompanion && s.subtitleCompanion->translation);
    EXPECT_EQ(s.subtitleCompanion->translation->cues[0].id, *translated);

    // A refused line returns no id and must leave the state equal to what it was, so an empty
    // result can be read as no change.
    const TimelineState before = s;
    EXPECT_FALSE(s.addSubtitleLine(1, 0, SubtitleTrack::original)) << "no length, no line";
    EXPECT_EQ(s, before);
}

}  // namespace
}  // namespace tavlen
