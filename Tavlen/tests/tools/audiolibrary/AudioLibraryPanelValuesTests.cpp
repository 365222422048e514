// What the audio library panel and its rows work out from the lists alone: the chips, the
// filtered rows, the credits badge, the downloads' size and the texts of a row.
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryPanel.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryRow.h"
#include "model/timeline/TimelineState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavlen {
namespace {

// The tests call the static functions of AudioLibraryPanel and AudioLibraryRow on hand-built lists
// and compare plain results, so no widget is made. item() builds an entry from just the members a
// test cares about and fills the rest with fixed values. ids() and names() then flatten results to
// strings, which compare in order and print readably when a check fails. Where many inputs matter,
// a table of cases runs through one loop, and each failure names its case.
AudioLibraryItem item(std::string id, std::string title, std::vector<AudioLibraryTag> tags, std::string artist = "",
                      std::optional<std::string> titleZh = std::nullopt, std::string licence = "CC-BY-4.0") {
    AudioLibraryItem i;
    i.id = std::move(id);
    i.title = std::move(title);
    i.titleZh = std::move(titleZh);
    i.artist = std::move(artist);
    i.tags = std::move(tags);
    i.duration = 30;
    // Reads i.id because the parameter was moved from above and no longer holds the id.
    i.url = "https://cdn.example.com/" + i.id + ".m4a";
    i.license = {licence, "", std::nullopt, "credit line"};
    return i;
}

std::vector<std::string> ids(const std::vector<AudioLibraryItem>& items) {
    std::vector<std::string> out;
    for (const AudioLibraryItem& i : items) out.push_back(i.id);
    return out;
}

// The text puts the English name first, while a tag is initialised with the Chinese name first:
// {"鼓", "Drums", "type"} comes out as "Drums/鼓/type".
std::vector<std::string> names(const std::vector<AudioLibraryTag>& tags) {
    std::vector<std::string> out;
    for (const AudioLibraryTag& t : tags) out.push_back(t.en + "/" + t.zh + "/" + t.group);
    return out;
}

TEST(AudioLibraryPanelValues, AvailableTagsKeepTheFirstPerEnglishNameRankedByGroupInPlainOrder) {
    struct Case {
        const char* what;
        std::vector<AudioLibraryItem> list;
        std::vector<std::string> expected;
    };
    // Input order differs from the expected order, so a result that merely kept list order would
    // fail. In the rank case an empty group and "instrument" share the last rank, and there the
    // English name decides: Apple before Piano. In the last case plain order compares bytes, so Z
    // (0x5A) comes before a (0x61).
    const std::vector<Case> cases = {
        {"nothing loaded", {}, {}},
        {"the first seen of an English name wins, its Chinese name and group with it",
         {item("a", "A", {{"鼓", "Drums", "type"}}), item("b", "B", {{"打击", "Drums", "texture"}})},
         {"Drums/鼓/type"}},
        {"rank: type, mood, scene, texture, then every other group",
         {item("a", "A", {{"x", "Grain", "texture"}, {"x", "Beach", "scene"}, {"x", "Calm", "mood"}}),
          item("b", "B", {{"x", "Whoosh", "type"}, {"x", "Apple", ""}, {"x", "Piano", "instrument"}})},
         {"Whoosh/x/type", "Calm/x/mood", "Beach/x/scene", "Grain/x/texture", "Apple/x/", "Piano/x/instrument"}},
        {"within a rank, plain order: a capital Z before a small a",
         {item("a", "A", {{"x", "apple", "mood"}, {"x", "Zen", "mood"}, {"x", "Bright", "mood"}})},
         {"Bright/x/mood", "Zen/x/mood", "apple/x/mood"}},
    };
    for (const Case& c : cases) EXPECT_EQ(names(AudioLibraryPanel::availableTags(c.list)), c.expected) << c.what;
}

// A word may match the title, the Chinese title, the artist or a tag, and different words may
// match different texts. For "jon rain", the rain item has both; storm has the Rain tag but
// another artist, and cafe has the artist but no rain.
TEST(AudioLibraryPanelValues, FilteredItemsMatchEveryWordAndEveryActiveChip) {
    // The items overlap on purpose: rain and storm share one tag, rain and cafe the other, so only
    // rain carries both chips. Dawn has no tags and is found only through its titles or artist.
    const std::vector<AudioLibraryItem> list = {
        item("rain", "Rain on Glass", {{"雨", "Rain", "scene"}, {"平静", "Calm", "mood"}}, "Jon Ode"),
        item("storm", "Storm Front", {{"雨", "Rain", "scene"}}, "Lena"),
        item("cafe", "Café Morning", {{"平静", "Calm", "mood"}}, "Jon Ode"),
        item("dawn", "Dawn", {}, "Mira", std::string("黎明")),
    };
    struct Case {
        const char* query;
        std::set<std::string> chips;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"", {}, {"rain", "storm", "cafe", "dawn"}},
        {"   ", {}, {"rain", "storm", "cafe", "dawn"}},
        {"jon rain", {}, {"rain"}},            // two words, both must match, each anywhere
        {"RAIN", {}, {"rain", "storm"}},       // letter case is ignored
        {"cafe", {}, {}},                      // accents are not
        {"café", {}, {"cafe"}},
        {"黎明", {}, {"dawn"}},                 // the Chinese title
        {"", {"Rain"}, {"rain", "storm"}},
        {"", {"Rain", "Calm"}, {"rain"}},      // all chips, not any
        {"storm", {"Calm"}, {}},               // the search and the chips together
        {"", {"Nothing"}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(AudioLibraryPanel::filteredItems(list, c.query, c.chips)), c.expected) << "\"" << c.query << "\"";
}

// usedIDs returns a set of keys, so its size is the number of different library items in use, not
// the number of clips.
TEST(AudioLibraryPanelValues, TheBadgeCountsDistinctRemoteKeysOnTheTimeline) {
    auto clip = [](std::optional<std::string> key) {
        EditClip c;
        c.isAudioOnly = true;
        c.sourceDuration = 2;
        c.remoteKey = std::move(key);
        return c;
    };
    TimelineState state;
    EXPECT_TRUE(AudioLibraryPanel::usedIDs(state).empty()) << "no clip, no badge";
    EditLane lane;
    // A missing key and a present but empty one are separate states of the optional, and both must
    // be skipped.
    lane.clips = SharedList<EditClip>({clip(std::nullopt), clip(std::string())});
    state.audioTracks = SharedList<EditLane>({lane});
    EXPECT_TRUE(AudioLibraryPanel::usedIDs(state).empty()) << "clips without a key (or an empty one) count nothing";

    EditLane library;
    library.clips = SharedList<EditClip>({clip("rain"), clip("rain"), clip("storm")});
    // The keyless lane stays beside the new one, so it must still add nothing once other lanes
    // have keys.
    state.audioTracks = SharedList<EditLane>({lane, library});
    EditClip onMain = clip("rain");
    // This clip lies on the main track and is not audio only. Its key is already on a lane, so the
    // expected set stays at two: four keyed clips, rain three times and storm once.
    onMain.isAudioOnly = false;
    state.mainClips = SharedList<EditClip>({onMain});
    EXPECT_EQ(AudioLibraryPanel::usedIDs(state), (std::set<std::string>{"rain", "storm"}))
        << "two clips of one item count once, wherever they lie";
}

TEST(AudioLibraryPanelValues, TheCreditsButtonShowsOnlyForAListWithAnItemThatAsksForCredit) {
    EXPECT_FALSE(AudioLibraryPanel::showsCreditsButton({}));
    // None of these three codes asks for credit, and "cc0" in small letters counts the same as the
    // capital form.
    EXPECT_FALSE(AudioLibraryPanel::showsCreditsButton(
        {item("a", "A", {}, "", {}, "cc0"), item("b", "B", {}, "", {}, "CC0-1.0"), item("c", "C", {}, "", {}, "owned")}));
    // One item that needs credit is enough, even after one that does not.
    EXPECT_TRUE(AudioLibraryPanel::showsCreditsButton({item("a", "A", {}, "", {}, "CC0"), item("b", "B", {}, "", {}, "CC-BY-4.0")}));
}

TEST(AudioLibraryPanelValues, TheDownloadsSizeIsInTheFileSizeStyleOrADash) {
    // The first check ties the text to the shared formatter; the next pins the exact words, so a
    // change in the formatter itself is noticed too.
    EXPECT_EQ(AudioLibraryPanel::sizeText(1'536'000), sharedByteCountFormatter().string(1'536'000));
    EXPECT_EQ(AudioLibraryPanel::sizeText(1'536'000), "1.5 MB");
    EXPECT_EQ(AudioLibraryPanel::sizeText(0), "\u2014") << "a folder of size 0, even with items listed as cached";
    EXPECT_EQ(AudioLibraryPanel::sizeText(std::nullopt), "\u2014") << "not measured yet";
}

// Gains are in decibels: -8 dB multiplies the amplitude by about 0.4 (10 to the power -8/20), and
// 0 dB multiplies it by 1. item() leaves the kind at its default, which gets the music gain here.
TEST(AudioLibraryPanelValues, AnAddedSoundEffectIsEightDecibelsDownAndMusicStaysAtOne) {
    AudioLibraryItem sfx = item("boom", "Boom", {});
    sfx.kind = AudioLibraryItem::Kind::sfx;
    EXPECT_EQ(AudioLibraryPanel::addedGainDB(sfx), -8.0);
    EXPECT_EQ(AudioLibraryPanel::addedGainDB(item("song", "Song", {})), 0.0);
}

TEST(AudioLibraryRowValues, TitleTagLineAndDurationAsTheRowShowsThem) {
    // std::string() makes a Chinese title that is present but empty, unlike the default nullopt,
    // so the fallback has to look at the content and not just at presence.
    const AudioLibraryItem plain = item("a", "Rain on Glass", {}, "", std::string());
    EXPECT_EQ(AudioLibraryRow::title(plain, true), "Rain on Glass") << "an empty Chinese title shows the title";
    const AudioLibraryItem zh = item("b", "Dawn", {}, "", std::string("黎明"));
    EXPECT_EQ(AudioLibraryRow::title(zh, true), "黎明");
    EXPECT_EQ(AudioLibraryRow::title(zh, false), "Dawn");

    // Tags are taken in the item's own order, not ranked by group as the chips are. The fifth has
    // no group, and the limit of three drops it together with the fourth.
    const AudioLibraryItem five = item("c", "C",
                                       {{"一", "One", "type"}, {"二", "Two", "mood"}, {"三", "Three", "scene"},
                                        {"四", "Four", "texture"}, {"五", "Five", ""}});
    EXPECT_EQ(AudioLibraryRow::tagLine(five, false), "One \u00B7 Two \u00B7 Three") << "only the first three";
    EXPECT_EQ(AudioLibraryRow::tagLine(five, true), "一 \u00B7 二 \u00B7 三");
    EXPECT_EQ(AudioLibraryRow::tagLine(plain, false), "") << "no tags, no third line";

    struct Case {
        double seconds;
        const char* shown;
    };
    // Seconds are rounded, not cut off: 74.6 becomes 75, shown as 1:15. 3725 is 3600 + 2 * 60 + 5,
    // hence 1:02:05 with padded minutes. Zero gives a dash instead of 0:00.
    for (const Case& c : {Case{75, "1:15"}, Case{74.6, "1:15"}, Case{3725, "1:02:05"}, Case{0, "\u2014"}})
        EXPECT_EQ(formatDuration(c.seconds), c.shown) << c.seconds;
}

// The arguments after the item are the playing id, buffering, progress, the cached ids and whether
// this item is downloading. Status keeps the last two the other way round, downloading before
// cached, so take care when reading the expected braces.
TEST(AudioLibraryRowValues, OnlyThePlayingItemIsPlayingAndTheCacheSaysDownloadedOrDownloading) {
    const AudioLibraryItem rain = item("rain", "Rain", {});
    using Status = AudioLibraryRow::Status;
    EXPECT_EQ(AudioLibraryRow::status(rain, std::nullopt, true, 0.5, {}, false), Status{})
        << "nothing plays: neither buffering nor progress shows";
    EXPECT_EQ(AudioLibraryRow::status(rain, std::string("storm"), true, 0.5, {"storm"}, false), Status{})
        << "another item plays";
    EXPECT_EQ(AudioLibraryRow::status(rain, std::string("rain"), false, 0.25, {"rain"}, false),
              (Status{true, false, 0.25, false, true}));
    EXPECT_EQ(AudioLibraryRow::status(rain, std::string("rain"), true, 0.25, {}, true),
              (Status{true, true, 0.25, true, false}));
}

}  // namespace
}  // namespace tavlen
