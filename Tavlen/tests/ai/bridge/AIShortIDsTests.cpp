/*
 * Tests the short forms by which AI tools name timeline items and tracks, using plain values and
 * no event loop. An id set picks one prefix length that tells its items apart, and resolve turns a
 * typed prefix back into the full id or throws an error. Track texts are parsed against the lanes
 * that exist, where the number just past the last one asks for a new track. The exact error texts
 * are compared because they tell the caller what to do next.
 */
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "model/timeline/TimelineState.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tavlen {
namespace {

// Dereferences the parse result unchecked, so the text must be a well-formed id.
platform::Uuid uuid(const char* text) { return *platform::Uuid::fromString(text); }

// Counts leave out the main track: two overlays give V1 to V3.
TimelineState lanes(std::size_t overlays, std::size_t audios) {
    TimelineState timeline;
    timeline.overlayTracks = std::vector<EditLane>(overlays);
    timeline.audioTracks = std::vector<EditLane>(audios);
    return timeline;
}

// Returns a marker when nothing is thrown, so a wrongly accepted input shows up as a text
// mismatch. Other exception types pass through and fail the test.
std::string refusal(const std::function<void()>& body) {
    try {
        body();
    } catch (const AIToolError& error) {
        return error.message();
    }
    return "(accepted)";
}

TEST(AIShortIDs, IdsGrowUntilEveryItemIsToldApart) {
    const auto a = uuid("12345678-AAAA-4000-8000-000000000001");
    const auto b = uuid("12345678-AABB-4000-8000-000000000002");
    const auto c = uuid("9abcdef0-0000-4000-8000-000000000003");
    const AIShortIDs ids({a, b, c});
    // The first two ids share "12345678-aa", 11 characters with the dash, and part at the twelfth.
    EXPECT_EQ(ids.length(), 12u);
    EXPECT_EQ(ids.shortID(a), "12345678-aaa");
    // Surrounding blanks and letter case are ignored.
    EXPECT_EQ(ids.resolve(" 12345678-AAB\t"), b);
    // Four characters are enough to resolve when only one item matches, even though the displayed
    // ids are longer; three are refused further down.
    EXPECT_EQ(ids.resolve("9abc"), c);
    EXPECT_EQ(ids.resolve(a.toString()), a);
    // With nothing to tell apart the length stays at its minimum of 8. The same id given twice can
    // never be told apart, so the length runs to the full 36.
    EXPECT_EQ(AIShortIDs(std::vector<platform::Uuid>{}).length(), 8u);
    EXPECT_EQ(AIShortIDs({a, a}).length(), 36u);

    EXPECT_EQ(refusal([&] { ids.resolve("9ab"); }), "Id \"9ab\" is too short; use the id exactly as get_timeline shows it.");
    // Letters are counted, not bytes: two accented letters are still too short.
    EXPECT_EQ(refusal([&] { ids.resolve("\u00e9\u00e9"); }),
              "Id \"\u00e9\u00e9\" is too short; use the id exactly as get_timeline shows it.");
    EXPECT_EQ(refusal([&] { ids.resolve("1234"); }), "Id \"1234\" matches several items; use more characters.");
    EXPECT_EQ(refusal([&] { ids.resolve("ffff"); }),
              "Nothing in the project has id \"ffff\". Call get_timeline (or get_subtitles) for the current ids.");
}

// A timeline of many lines: every short id names its item and no other, and one character
// fewer (above 8) would name two.
TEST(AIShortIDs, ManyIdsEachResolveFromTheirShortForm) {
    std::vector<platform::Uuid> many(50000);
    for (auto& id : many) id = platform::Uuid::random();
    // These two differ only in their last digit, which forces the full length of 36. Leaving out
    // the second one brings back a length set by the random ids.
    many.push_back(uuid("0000beef-0000-4000-8000-000000000001"));
    many.push_back(uuid("0000beef-0000-4000-8000-000000000002"));
    const AIShortIDs ids(many);
    EXPECT_EQ(ids.length(), 36u);
    const AIShortIDs apart(std::vector<platform::Uuid>(many.begin(), many.end() - 1));
    std::set<std::string> shorter;
    for (const auto& id : std::vector<platform::Uuid>(many.begin(), many.end() - 1)) {
        const std::string text = apart.shortID(id);
        ASSERT_EQ(apart.resolve(text), id);
        ASSERT_EQ(apart.resolve(id.toString()), id);
        shorter.insert(text.substr(0, text.size() - 1));
    }
    // Some shortened texts must coincide, or a smaller length would have done. At 8 the minimum
    // decides, so nothing follows. With 50000 uniformly random ids, two share their first eight
    // digits in roughly one run in four, so this check is often skipped.
    if (apart.length() > 8) {
        EXPECT_LT(shorter.size(), many.size() - 1);
    }
    EXPECT_EQ(refusal([&] { ids.resolve("0000beef-0000"); }),
              "Id \"0000beef-0000\" matches several items; use more characters.");
    EXPECT_EQ(ids.resolve("0000BEEF-0000-4000-8000-000000000002"), many.back());
}

TEST(AIShortIDs, TrackNamesAndTheirParsing) {
    // V1 is the main track, so overlay index 0 is V2; audio has no such track and index 2 is A3.
    EXPECT_EQ(aiTrackName(TrackSlot::main()), "V1");
    EXPECT_EQ(aiTrackName(TrackSlot::overlay(0)), "V2");
    EXPECT_EQ(aiTrackName(TrackSlot::audio(2)), "A3");

    using T = TrackDropTarget;
    // Here V1, V2 and A1 exist, so V3 and A2 ask for new tracks. A plus sign before the number is
    // accepted, as are a hyphen or an underscore in the names for new tracks.
    const TimelineState oneAndOne = lanes(1, 1);
    const std::vector<std::pair<const char*, TrackDropTarget>> cases{
        {"V1", T::main()},          {" main ", T::main()},         {"v2", T::overlay(0)},
        {"V3", T::newOverlayTop()}, {"a1", T::audio(0)},           {"A2", T::newAudioBottom()},
        {"v+2", T::overlay(0)},     {"new-video", T::newOverlayTop()}, {"\tNEW_AUDIO ", T::newAudioBottom()},
        {"NEW-AUDIO", T::newAudioBottom()}};
    for (const auto& [text, target] : cases) EXPECT_EQ(parseAITrack(text, oneAndOne), target) << text;
    const TimelineState twoAndOne = lanes(2, 1);
    EXPECT_EQ(parseAITrack("V3", twoAndOne), T::overlay(1));
    EXPECT_EQ(parseAITrack("V4", twoAndOne), T::newOverlayTop());
    // V4 would be accepted as a new track, but the message lists only the tracks that exist.
    EXPECT_EQ(refusal([&] { parseAITrack("V5", twoAndOne); }), "There is no track V5; the video tracks are V1\u2026V3.");
    EXPECT_EQ(refusal([&] { parseAITrack("A3", twoAndOne); }), "There is no track A3; the audio tracks are A1\u2026A1.");

    EXPECT_EQ(refusal([&] { parseAITrack("v4", oneAndOne); }), "There is no track V4; the video tracks are V1\u2026V2.");
    // A leading zero is not read as V1: the text is refused as a missing track, with its digits
    // kept as typed and the letter in upper case.
    EXPECT_EQ(refusal([&] { parseAITrack("v01", oneAndOne); }), "There is no track V01; the video tracks are V1\u2026V2.");
    // A number too long for any integer type is still a number past the last track.
    EXPECT_EQ(refusal([&] { parseAITrack("v99999999999999999999", oneAndOne); }),
              "There is no track V99999999999999999999; the video tracks are V1\u2026V2.");
    // Without audio lanes A1 is itself the new track, and the refusals still name A1 as the range.
    EXPECT_EQ(parseAITrack("a1", lanes(0, 0)), T::newAudioBottom());
    EXPECT_EQ(refusal([] { parseAITrack("a2", lanes(0, 0)); }), "There is no track A2; the audio tracks are A1\u2026A1.");
    EXPECT_EQ(refusal([] { parseAITrack("a3", lanes(0, 0)); }), "There is no track A3; the audio tracks are A1\u2026A1.");
    // Texts that name no track number get a different error, which quotes the input unchanged.
    // Zero is among them because numbering starts at 1.
    for (const char* text : {"", "x1", "X2", "v", "v0", "vx", "a1.5", "A-1", "v-0", "v+", "v 2"})
        EXPECT_EQ(refusal([&] { parseAITrack(text, oneAndOne); }),
                  "Unknown track \"" + std::string(text) + "\". Use V1, V2\u2026 for video or A1, A2\u2026 for audio.")
            << text;
}

}  // namespace
}  // namespace tavlen

namespace tavlen {
namespace {

// Items of every kind, collected in the order tools show them; a translated cue is found too.
TEST(AIShortIDsTimeline, CollectsEveryItemInOrderAndFindsItsKind) {
    TimelineState timeline;
    // Each default-made item needs an id of its own, and the copy put into the timeline must keep
    // it, since the expected list reads the ids from these locals.
    EditClip main, overlay, audio;
    timeline.mainClips = std::vector<EditClip>{main};
    EditLane videoLane, soundLane;
    videoLane.clips = std::vector<EditClip>{overlay};
    soundLane.clips = std::vector<EditClip>{audio};
    timeline.overlayTracks = std::vector<EditLane>{videoLane};
    timeline.audioTracks = std::vector<EditLane>{soundLane};
    timeline.textOverlays.emplace_back();
    timeline.filters.emplace_back();
    timeline.shapes.emplace_back();
    SubtitleDocumentModel original, translation;
    original.cues.emplace_back();
    translation.cues.emplace_back();
    timeline.subtitle = original;
    // The companion has to exist before its translation can be assigned through the arrow.
    timeline.subtitleCompanion = SubtitleCompanion{};
    timeline.subtitleCompanion->translation = translation;

    // Video comes first, then audio, texts, filters, shapes and the original cues, with translated
    // cues last. The comparison is of whole vectors, so a changed order fails as well as a missing
    // item.
    const std::vector<platform::Uuid> expected{main.id,
                                               overlay.id,
                                               audio.id,
                                               timeline.textOverlays[0].id,
                                               timeline.filters[0].id,
                                               timeline.shapes[0].id,
                                               original.cues[0].id,
                                               translation.cues[0].id};
    EXPECT_EQ(AIShortIDs::collect(timeline), expected);
    const AIShortIDs ids(timeline);
    EXPECT_EQ(ids.resolve(ids.shortID(translation.cues[0].id)), translation.cues[0].id);

    EXPECT_EQ(findTimelineItem(audio.id, timeline), AIItemKind::clip);
    EXPECT_EQ(findTimelineItem(timeline.textOverlays[0].id, timeline), AIItemKind::text);
    EXPECT_EQ(findTimelineItem(timeline.filters[0].id, timeline), AIItemKind::filter);
    EXPECT_EQ(findTimelineItem(timeline.shapes[0].id, timeline), AIItemKind::shape);
    // A translated cue has the same kind as an original one, so the kind alone does not tell which
    // subtitle document holds it.
    EXPECT_EQ(findTimelineItem(translation.cues[0].id, timeline), AIItemKind::cue);
    EXPECT_EQ(findTimelineItem(platform::Uuid::random(), timeline), std::nullopt);
    EXPECT_EQ(AIShortIDs(TimelineState{}).length(), 8u);
}

}  // namespace
}  // namespace tavlen
