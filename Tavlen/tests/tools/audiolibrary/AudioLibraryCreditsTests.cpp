// The credit rule, the order of the credits list and the copied lines; the tag chips and the
// list they narrow.
#include "Tavlen/tools/audiolibrary/AudioLibraryCredits.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryTags.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

// Runs the credit and tag rules on small hand-built item lists, with no widget involved. Items go
// through needsCredit, creditItems, usedItems and copyText, or through availableTags and
// filteredItems, and what comes back is compared as ids, text or tags. The expected lists are in
// order, so a right set in the wrong order fails too. Most tests walk a table of cases, and a
// trace or message tells which row failed.
AudioLibraryItem creditItem(std::string id, std::string artist, std::string title, std::string code,
                            std::string text = "", std::vector<AudioLibraryTag> tags = {}) {
    AudioLibraryItem item;
    item.id = std::move(id);
    item.artist = std::move(artist);
    item.title = std::move(title);
    item.license.code = std::move(code);
    // Reads item.artist and item.license.code, not the parameters, which have been moved from by
    // now. With no text given, artist "a" and code "CC0" make "a — CC0".
    item.license.text = text.empty() ? item.artist + " \u2014 " + item.license.code : text;
    item.tags = std::move(tags);
    item.duration = 1;
    item.url = "https://cdn.example.com/" + item.id;
    return item;
}

std::vector<std::string> idsOf(const std::vector<AudioLibraryItem>& items) {
    std::vector<std::string> ids;
    for (const AudioLibraryItem& item : items) ids.push_back(item.id);
    return ids;
}

TEST(AudioLibraryCreditRule, PublicDomainAndOwnedCodesNeedNoCredit) {
    struct Case {
        const char* code;
        bool needs;
    };
    // CC0 counts in any letter case and with anything after it, but not after another letter
    // ("XCC0") or split by a space ("CC 0"). OWNED must be the whole code, so "OWNED-2" needs
    // credit. "ÖWNED" shows that Ö is not taken for O.
    const Case cases[] = {
        {"CC0", false},       {"cc0-1.0", false}, {"Cc0 1.0 Universal", false}, {"OWNED", false}, {"Owned", false},
        {"owned", false},     {"CC-BY-4.0", true}, {"CC-BY-SA", true},          {"OWNED-2", true}, {"XCC0", true},
        {"CC 0", true},       {"PD", true},        {"ÖWNED", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(AudioLibraryCredits::needsCredit(creditItem("x", "a", "t", c.code)), c.needs);
    }
}

TEST(AudioLibraryCreditRule, UsedItemsComeFirstThenArtistThenTitleInByteOrder) {
    // Capitals sort before small letters, so "Bert" and "Foley Co" come before "bert", and the
    // title "Zulu" before "alpha". The list starts out of order, so handing it back unsorted
    // fails.
    const std::vector<AudioLibraryItem> items = {
        creditItem("free", "Zed", "Free", "CC0"),
        creditItem("b-low", "bert", "Song", "CC-BY"),
        creditItem("b-up", "Bert", "Song", "CC-BY"),
        creditItem("anna-z", "Anna", "Zulu", "CC-BY"),
        creditItem("anna-a", "Anna", "alpha", "CC-BY"),
        creditItem("anna-A", "Anna", "Alpha", "CC-BY"),
        creditItem("owned", "Anna", "Mine", "owned"),
        creditItem("boom", "Foley Co", "Boom", "CC-BY-3.0"),  // a sound effect, sorted with the music
    };
    using Ids = std::vector<std::string>;
    struct Case {
        const char* name;
        std::set<std::string> used;
        Ids order;
        // What usedItems must return; the underscore keeps it apart from the input set above.
        Ids used_;
    };
    // Used items move to the front as a block and keep the artist order inside it: anna-z, then
    // b-low. A used CC0 item changes nothing, since it never gets into the credits list.
    const Case cases[] = {
        {"none used", {}, {"anna-A", "anna-z", "anna-a", "b-up", "boom", "b-low"}, {}},
        {"two used", {"b-low", "anna-z"}, {"anna-z", "b-low", "anna-A", "anna-a", "b-up", "boom"}, {"anna-z", "b-low"}},
        {"a used free item", {"free"}, {"anna-A", "anna-z", "anna-a", "b-up", "boom", "b-low"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto credited = AudioLibraryCredits::creditItems(items, c.used);
        EXPECT_EQ(idsOf(credited), c.order);
        EXPECT_EQ(idsOf(AudioLibraryCredits::usedItems(credited, c.used)), c.used_);
    }
}

TEST(AudioLibraryCreditRule, CopiedLinesAreTheUsedOnesOrElseAll) {
    // Items a and c share one text to show that equal lines are not merged, and the spaces around
    // Bob must come through untouched.
    const std::vector<AudioLibraryItem> items = {
        creditItem("a", "Ann", "One", "CC-BY-4.0", "Music by Ann"),
        creditItem("b", "Bob", "Two", "CC-BY-3.0", " Bob  "),
        creditItem("c", "Cy", "Three", "CC-BY-4.0", "Music by Ann"),
        creditItem("d", "Dee", "Four", "CC0"),
    };
    struct Case {
        const char* name;
        std::vector<AudioLibraryItem> items;
        std::set<std::string> used;
        std::string text;
    };
    // Each line is the text, a dash and the code, with a newline between lines and none at the
    // end. The used set {"c", "b"} still gives Bob first, because the lines follow the artist
    // order. Using only the CC0 item counts as using none, so all three lines are copied.
    const Case cases[] = {
        {"none used", items, {}, "Music by Ann \u2014 CC-BY-4.0\n Bob   \u2014 CC-BY-3.0\nMusic by Ann \u2014 CC-BY-4.0"},
        {"some used", items, {"c", "b"}, " Bob   \u2014 CC-BY-3.0\nMusic by Ann \u2014 CC-BY-4.0"},
        {"only a free item used", items, {"d"},
         "Music by Ann \u2014 CC-BY-4.0\n Bob   \u2014 CC-BY-3.0\nMusic by Ann \u2014 CC-BY-4.0"},
        {"nothing needs credit", {items[3]}, {"d"}, ""},
        {"no items", {}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AudioLibraryCredits::copyText(c.items, c.used), c.text);
    }
}

TEST(AudioLibraryTagChips, FirstTagPerEnglishNameRankedByGroupThenName) {
    // "Happy" occurs twice: the first one, a mood, stays and the later scene one is dropped, so
    // ten tags give nine chips.
    const std::vector<AudioLibraryItem> items = {
        creditItem("1", "", "", "CC0", "", {{"雨", "rain", "texture"}, {"欢快", "Happy", "mood"}, {"其他", "Other", ""}}),
        creditItem("2", "", "", "CC0", "",
                   {{"快乐", "Happy", "scene"}, {"城市", "City", "scene"}, {"打击", "Hit", "type"}, {"禅", "Zen", "mood"}}),
        creditItem("3", "", "", "CC0", "", {{"奇", "odd", "weird"}, {"风", "Wind", "texture"}, {"啊", "angry", "mood"}}),
    };
    // Inside a group names go in byte order, so "Zen" precedes "angry". An empty group and an
    // unknown one share the last place and sort together by name.
    const std::vector<AudioLibraryTag> expected = {
        {"打击", "Hit", "type"},   {"欢快", "Happy", "mood"},   {"禅", "Zen", "mood"},  {"啊", "angry", "mood"},
        {"城市", "City", "scene"}, {"风", "Wind", "texture"},  {"雨", "rain", "texture"},
        {"其他", "Other", ""},     {"奇", "odd", "weird"},
    };
    EXPECT_EQ(AudioLibraryTags::availableTags(items), expected);
    EXPECT_TRUE(AudioLibraryTags::availableTags({}).empty());
    // Group names match exactly: "Type" ranks 9 like any unknown group, behind texture at 3.
    for (const auto& [group, rank] : std::vector<std::pair<const char*, int>>{
             {"type", 0}, {"mood", 1}, {"scene", 2}, {"texture", 3}, {"", 9}, {"Type", 9}, {"genre", 9}})
        EXPECT_EQ(AudioLibraryTags::groupRank(group), rank) << group;
}

TEST(AudioLibraryTagChips, EveryActiveChipMustMatchAfterTheSearch) {
    const std::vector<AudioLibraryItem> items = {
        creditItem("rain-piano", "", "Rain Piano", "CC0", "", {{"雨", "Rain", "texture"}, {"钢琴", "Piano", "type"}}),
        creditItem("rain", "", "Rain", "CC0", "", {{"雨", "Rain", "texture"}}),
        creditItem("piano", "", "Piano Solo", "CC0", "", {{"钢琴", "Piano", "type"}}),
    };
    using Ids = std::vector<std::string>;
    struct Case {
        const char* query;
        std::set<std::string> chips;
        Ids expected;
    };
    // A query of one space filters nothing. Two chips keep only items that have both tags, here
    // rain-piano. "solo" with the Rain chip leaves nothing, since the one item with that word has
    // no Rain tag.
    const Case cases[] = {
        {"", {}, {"rain-piano", "rain", "piano"}},
        {" ", {"Rain"}, {"rain-piano", "rain"}},
        {"", {"Rain", "Piano"}, {"rain-piano"}},
        {"solo", {"Rain"}, {}},
        {"piano", {}, {"rain-piano", "piano"}},
        {"", {"rain"}, {}},  // chips compare the English name exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(idsOf(AudioLibraryTags::filteredItems(items, c.query, c.chips)), c.expected);
    }
}

}  // namespace
}  // namespace tavlen
