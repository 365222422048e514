// The caseless every-word search over library items.
#include "Tavlen/tools/audiolibrary/AudioLibraryItem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavlen {
namespace {

AudioLibraryItem searchItem(std::string id, std::string title, std::optional<std::string> titleZh, std::string artist,
                            std::string album, std::vector<AudioLibraryTag> tags) {
    AudioLibraryItem item;
    item.id = std::move(id);
    item.title = std::move(title);
    item.titleZh = std::move(titleZh);
    item.artist = std::move(artist);
    item.album = std::move(album);
    item.tags = std::move(tags);
    item.duration = 10;
    item.url = "https://cdn.example.com/" + item.id + ".m4a";
    item.license = {"CC0", "", std::nullopt, " \u2014 CC0"};
    return item;
}

class AudioLibrarySearch : public ::testing::Test {
protected:
    std::vector<AudioLibraryItem> items = {
        searchItem("sunrise", "Morning Sunrise", "日出", "Lena Park", "Dawn Album", {{"欢快", "Happy", "mood"}}),
        searchItem("rain", "Rain on Glass", std::nullopt, "Jon Ode", "Weather", {{"钢琴", "Piano", "instrument"}}),
        searchItem("piano", "Piano Waltz", "钢琴圆舞曲", "Сергей", "Classics", {{"古典", "Classical", "genre"}}),
        searchItem("blank", "", std::nullopt, "", "Hidden Album", {}),
    };

    std::vector<std::string> ids(std::string_view query) const {
        std::vector<std::string> out;
        for (const AudioLibraryItem& item : AudioLibraryItem::search(items, query)) out.push_back(item.id);
        return out;
    }
};

TEST_F(AudioLibrarySearch, EveryWordMustBeFoundInSomeSearchedText) {
    using Ids = std::vector<std::string>;
    struct Case {
        const char* query;
        Ids expected;
    };
    const Case cases[] = {
        {"", {"sunrise", "rain", "piano", "blank"}},
        {"   \t ", {"sunrise", "rain", "piano", "blank"}},
        {"\u3000\n", {"sunrise", "rain", "piano", "blank"}},
        {"piano", {"rain", "piano"}},             // a tag's English text, a title
        {"PIANO", {"rain", "piano"}},             // case is ignored
        {"piano waltz", {"piano"}},               // both words, each anywhere
        {"waltz  piano", {"piano"}},              // word order and runs of spaces do not matter
        {"piano\nrain", {"rain"}},                // a line break splits words too
        {"piano\u00A0rain", {"rain"}},            // so does a no-break space
        {"glass jon", {"rain"}},                  // title and artist
        {"happy", {"sunrise"}},                   // tag, English
        {"欢快", {"sunrise"}},                    // tag, Chinese
        {"日出", {"sunrise"}},                    // Chinese title
        {"钢琴", {"rain", "piano"}},              // tag and Chinese title
        {"сергей", {"piano"}},                    // caseless beyond ASCII
        {"album", {}},                            // albums are not searched
        {"mood", {}},                             // nor tag groups
        {"cc0", {}},                              // nor the licence
        {"sfx", {}},                              // nor the kind
        {"piano album", {}},                      // a word found nowhere rules the item out
        {"ain", {"rain"}},                        // containment, not whole words
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(ids(c.query), c.expected);
    }
}

TEST_F(AudioLibrarySearch, ComposedAndDecomposedLettersFindEachOther) {
    // "café" with é as one character (NFC) and as e + combining acute (NFD), in every searched
    // text and in the query.
    const std::string nfc = "Caf\u00E9", nfd = "Cafe\u0301";
    items = {searchItem("title-nfc", nfc + " Morning", std::nullopt, "", "", {}),
             searchItem("title-nfd", nfd + " Morning", std::nullopt, "", "", {}),
             searchItem("artist-nfd", "Dawn", std::nullopt, "Ren\u0065\u0301e", "", {}),
             searchItem("tag-nfd", "Dusk", std::nullopt, "", "", {{"\u5496\u5561", "Caf\u0065\u0301", "scene"}}),
             searchItem("plain", "Cafe Racer", std::nullopt, "", "", {})};
    using Ids = std::vector<std::string>;
    struct Case {
        std::string query;
        Ids expected;
    };
    const Case cases[] = {
        {"caf\u00E9", {"title-nfc", "title-nfd", "tag-nfd"}},   // composed query
        {"cafe\u0301", {"title-nfc", "title-nfd", "tag-nfd"}},  // decomposed query
        {"CAF\u00C9", {"title-nfc", "title-nfd", "tag-nfd"}},   // composed capital
        {"CAFE\u0301", {"title-nfc", "title-nfd", "tag-nfd"}},  // decomposed capital
        {"ren\u00E9e", {"artist-nfd"}},
        {"\u00E9 morning", {"title-nfc", "title-nfd"}},           // the lone accented letter
        {"cafe racer", {"plain"}},  // a bare e is not an accented one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(ids(c.query), c.expected);
    }
}

TEST_F(AudioLibrarySearch, DuplicatesAndOrderAreKept) {
    items.push_back(items[1]);
    EXPECT_EQ(ids("rain"), (std::vector<std::string>{"rain", "rain"}));
    EXPECT_EQ(AudioLibraryItem::search(items, " "), items);
}

}  // namespace
}  // namespace tavlen
