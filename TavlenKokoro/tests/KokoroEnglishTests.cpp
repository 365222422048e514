#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TavlenKokoro/KokoroEnglish.h"
#include "TavlenKokoro/KokoroEnglishTagger.h"
#include "TavlenKokoro/KokoroUnits.h"
#include "TavlenKokoro/tests/FakePhonemizer.h"
#include "platform/system/AtomicFile.h"

namespace tavlen {

void PrintTo(const KokoroWordTag& t, std::ostream* os) { *os << t.text << "/" << t.tag; }

namespace {

namespace fs = std::filesystem;
using Entry = KokoroEnglish::DictEntry;

// An English reader whose grapheme-to-phoneme model is a table.
class EnglishWithModel : public KokoroEnglish {
public:
    testing::FakeG2P model;
    KokoroBartG2P& g2p() override { return model; }
};

class KokoroEnglishTest : public ::testing::Test {
protected:
    fs::path folder;
    EnglishWithModel english;

    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "kokoro-english-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    void write(const std::string& name, const std::string& json) {
        std::ofstream(folder / name, std::ios::binary) << json;
    }
    // A gold dictionary of these members, loaded.
    void loadGold(const std::string& members) {
        write("us_gold.json", "{" + members + "}");
        english.loadDictionaries(folder, false);
    }
};

// --- Reading the files -------------------------------------------------------------------

TEST_F(KokoroEnglishTest, MembersBecomeSimpleOrHeteronymEntriesAndTheRestIsSkipped) {
    loadGold(R"("cat": "kæt",
                "record": {"Noun": "rɛkərd", "Verb": "rɪkɔrd", "DEFAULT": null},
                "blank": {"Noun": null},
                "number": 3,
                "list": ["a"],
                "mixed": {"Noun": "x", "Verb": 1},
                "empty": {})");
    const auto& gold = english.goldDict();
    ASSERT_TRUE(gold.contains("cat"));
    EXPECT_EQ(gold.at("cat"), Entry::simple("kæt"));
    ASSERT_TRUE(gold.contains("record"));
    EXPECT_EQ(gold.at("record"), Entry::heteronym({{"Noun", "rɛkərd"}, {"Verb", "rɪkɔrd"}}));
    for (const char* skipped : {"blank", "number", "list", "mixed", "empty"}) EXPECT_FALSE(gold.contains(skipped)) << skipped;
    EXPECT_TRUE(english.silverDict().empty());
}

TEST_F(KokoroEnglishTest, ATopLevelThatIsNoObjectGivesAnEmptyDictionary) {
    for (const char* json : {"[\"cat\", \"kæt\"]", "\"cat\"", "null", "12"}) {
        EnglishWithModel fresh;
        write("us_gold.json", json);
        EXPECT_NO_THROW(fresh.loadDictionaries(folder, false)) << json;
        EXPECT_TRUE(fresh.goldDict().empty()) << json;
    }
}

TEST_F(KokoroEnglishTest, MissingFilesLeaveTheDictionariesEmptyWithoutAnError) {
    EXPECT_NO_THROW(english.loadDictionaries(folder, false));
    EXPECT_TRUE(english.goldDict().empty());
    EXPECT_TRUE(english.silverDict().empty());
    write("us_silver.json", R"({"dog": "dɔg"})");
    english.loadDictionaries(folder, false);
    EXPECT_TRUE(english.goldDict().empty());
    EXPECT_EQ(english.lookup("dog", std::nullopt), "dɔg");
}

TEST_F(KokoroEnglishTest, ABrokenGoldFileFailsTheLoadNamingItAndTheSilverOneIsNotRead) {
    write("us_gold.json", R"({"cat": "kæt",)");
    write("us_silver.json", R"({"dog": "dɔg"})");
    try {
        english.loadDictionaries(folder, false);
        FAIL() << "a broken gold file was read";
    } catch (const platform::FileError& error) {
        EXPECT_NE(std::string(error.what()).find("us_gold.json"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("not valid JSON"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(english.goldDict().empty());
    EXPECT_TRUE(english.silverDict().empty());
}

TEST_F(KokoroEnglishTest, ABrokenSilverFileFailsTheLoadAfterTheGoldOne) {
    write("us_gold.json", R"({"cat": "kæt"})");
    write("us_silver.json", "{\"dog\": \"d\xFF\"}");  // not UTF-8
    EXPECT_THROW(english.loadDictionaries(folder, false), platform::FileError);
    EXPECT_EQ(english.lookup("cat", std::nullopt), "kæt");
    EXPECT_TRUE(english.silverDict().empty());
}

TEST_F(KokoroEnglishTest, AFolderInPlaceOfADictionaryFileIsRefused) {
    fs::create_directory(folder / "us_gold.json");
    try {
        english.loadDictionaries(folder, false);
        FAIL() << "a folder was read as a dictionary";
    } catch (const platform::FileError& error) {
        EXPECT_NE(std::string(error.what()).find("folder"), std::string::npos) << error.what();
    }
}

TEST_F(KokoroEnglishTest, TheBritishFlagPicksTheGbPair) {
    write("us_gold.json", R"({"tomato": "təmeɪtoʊ"})");
    write("gb_gold.json", R"({"tomato": "təmɑːtəʊ"})");
    english.loadDictionaries(folder, true);
    EXPECT_EQ(english.lookup("tomato", std::nullopt), "təmɑːtəʊ");
    EnglishWithModel american;
    american.loadDictionaries(folder, false);
    EXPECT_EQ(american.lookup("tomato", std::nullopt), "təmeɪtoʊ");
}

TEST_F(KokoroEnglishTest, KeysCompareUnderCanonicalEquivalence) {
    loadGold("\"cafe\xCC\x81\": \"kæfeɪ\"");  // e + combining acute
    EXPECT_EQ(english.lookup("caf\xC3\xA9", std::nullopt), "kæfeɪ");  // precomposed é
    EXPECT_EQ(english.phonemizeWord("CAF\xC3\x89", std::nullopt), "kæfeɪ");
}

// --- Growing ------------------------------------------------------------------------------

TEST_F(KokoroEnglishTest, GrowingAddsTheMissingCaseTwinsAndChangesNothingThatIsThere) {
    loadGold(R"("Polish": "poʊlɪʃ", "apple": "æpəl", "us": "ʌs", "US": "juɛs",
                "march": "mɑrʧ", "March": "Mɑrʧ", "NASA": "næsə", "élan": "eɪlɑn", "": "x")");
    const auto& gold = english.goldDict();
    struct Case {
        const char* key;
        const char* reading;
    };
    for (const Case& c : {Case{"polish", "poʊlɪʃ"}, Case{"Polish", "poʊlɪʃ"}, Case{"Apple", "æpəl"},
                          Case{"apple", "æpəl"}, Case{"us", "ʌs"}, Case{"US", "juɛs"}, Case{"Us", "ʌs"},
                          Case{"march", "mɑrʧ"}, Case{"March", "Mɑrʧ"}, Case{"nasa", "næsə"},
                          Case{"\xC3\x89lan", "eɪlɑn"}}) {
        ASSERT_TRUE(gold.contains(c.key)) << c.key;
        EXPECT_EQ(gold.at(c.key).phonemes(std::nullopt), c.reading) << c.key;
    }
    EXPECT_FALSE(gold.contains("Nasa"));  // only lower-case keys gain a capital
    EXPECT_FALSE(gold.contains("POLISH"));
    EXPECT_EQ(english.phonemizeWord("polish", std::nullopt), "poʊlɪʃ");
}

TEST(KokoroEnglishDictionary, TwoKeysMakingTheSameTwinGiveItTheSameReadingInAnyOrder) {
    for (const bool capitalFirst : {true, false}) {
        KokoroEnglishDictionary dictionary;
        if (capitalFirst) dictionary.emplace("POLISH", Entry::simple("pi oʊ ɛl"));
        dictionary.emplace("Polish", Entry::simple("poʊlɪʃ"));
        if (!capitalFirst) dictionary.emplace("POLISH", Entry::simple("pi oʊ ɛl"));
        KokoroEnglishDictionaries::grow(dictionary);
        ASSERT_TRUE(dictionary.contains("polish"));
        EXPECT_EQ(dictionary.at("polish"), Entry::simple("poʊlɪʃ"));
    }
}

// --- Lookups ------------------------------------------------------------------------------

TEST_F(KokoroEnglishTest, LookupTakesGoldBeforeSilverAndReadsHeteronymsByTag) {
    write("us_gold.json", R"({"lead": {"Verb": "lid", "Noun": "lɛd", "DEFAULT": "lid"}, "wind": {"Noun": "wɪnd", "Verb": "waɪnd"}})");
    write("us_silver.json", R"({"lead": "SILVER", "live": {"DEFAULT": "lɪv", "Adjective": "laɪv"}, "cat": "kæt"})");
    english.loadDictionaries(folder, false);
    struct Case {
        const char* word;
        std::optional<std::string_view> tag;
        std::optional<std::string> reading;
    };
    for (const Case& c : {Case{"lead", "Noun", "lɛd"}, Case{"lead", "Verb", "lid"}, Case{"lead", "Adverb", "lid"},
                          Case{"lead", std::nullopt, "lid"}, Case{"live", "Adjective", "laɪv"},
                          Case{"live", std::nullopt, "lɪv"}, Case{"cat", "Verb", "kæt"}, Case{"dog", std::nullopt, std::nullopt}}) {
        EXPECT_EQ(english.lookup(c.word, c.tag), c.reading) << c.word << " " << c.tag.value_or("-");
    }
    // Neither the tag nor "DEFAULT": still one of its readings.
    const auto reading = english.lookup("wind", "Adverb");
    ASSERT_TRUE(reading);
    EXPECT_TRUE(*reading == "wɪnd" || *reading == "waɪnd") << *reading;
}

TEST_F(KokoroEnglishTest, SuffixLookupsBuildFormsFromKnownStems) {
    loadGold(R"("cat": "kæt", "dog": "dɔg", "box": "bɑks", "fly": "flaɪ", "tie": "taɪ", "bush": "bʊʃ",
                "stop": "stɑp", "want": "wɑnt", "play": "pleɪ", "try": "traɪ", "kiss": "kɪs", "fade": "feɪd",
                "make": "meɪk", "run": "rʌn", "sing": "sɪŋ", "b": "bi", "add": "æd", "hop": "hɑp")");
    enum Kind { plural, past, progressive };
    struct Case {
        Kind kind;
        const char* word;
        std::optional<std::string> reading;
    };
    for (const Case& c : {
             Case{plural, "cats", "kæts"}, Case{plural, "dogs", "dɔgz"}, Case{plural, "boxes", "bɑksɪz"},
             Case{plural, "bushes", "bʊʃɪz"}, Case{plural, "flies", "flaɪz"}, Case{plural, "ties", "taɪz"},
             Case{plural, "kisses", "kɪsɪz"}, Case{plural, "fades", "feɪdz"}, Case{plural, "bs", std::nullopt},
             Case{plural, "cows", std::nullopt}, Case{plural, "cat", std::nullopt},
             Case{past, "stopped", "stɑpt"}, Case{past, "wanted", "wɑntɪd"}, Case{past, "played", "pleɪd"},
             Case{past, "tried", "traɪd"}, Case{past, "kissed", "kɪst"}, Case{past, "faded", std::nullopt},  // no stem + e for the past
             Case{past, "added", "ædɪd"}, Case{past, "hopped", "hɑpt"}, Case{past, "bed", std::nullopt},
             Case{past, "walked", std::nullopt},
             Case{progressive, "making", "meɪkɪŋ"}, Case{progressive, "running", "rʌnɪŋ"},
             Case{progressive, "stopping", "stɑpɪŋ"}, Case{progressive, "singing", "sɪŋɪŋ"},
             Case{progressive, "playing", "pleɪɪŋ"}, Case{progressive, "bing", std::nullopt},
             Case{progressive, "walking", std::nullopt},
         }) {
        const auto got = c.kind == plural ? english.lookupPlural(c.word)
                         : c.kind == past ? english.lookupPast(c.word)
                                          : english.lookupProgressive(c.word);
        EXPECT_EQ(got, c.reading) << c.word;
    }
}

TEST(KokoroEnglishPastEnding, FollowsTheStemsLastSymbol) {
    struct Case {
        const char* stem;
        const char* ending;
    };
    for (const Case& c : {Case{"wɑnt", "ɪd"}, Case{"æd", "ɪd"}, Case{"stɑp", "t"}, Case{"wɔk", "t"}, Case{"læf", "t"},
                          Case{"bæθ", "t"}, Case{"mɪs", "t"}, Case{"wɪʃ", "t"}, Case{"pleɪ", "d"}, Case{"bʌz", "d"},
                          Case{"", "d"}}) {
        EXPECT_EQ(KokoroEnglish::pastEnding(c.stem), c.ending) << c.stem;
    }
}

// --- One word -----------------------------------------------------------------------------

TEST_F(KokoroEnglishTest, FunctionWordsComeBeforeTheDictionaryAndAReadsByItsTag) {
    loadGold(R"("the": "ðiː", "a": "AAA", "of": "ɑf")");
    struct Case {
        const char* word;
        std::optional<std::string_view> tag;
        const char* reading;
    };
    for (const Case& c : {Case{"a", "Determiner", "ɐ"}, Case{"A", "Determiner", "ɐ"}, Case{"a", "Noun", "eɪ"},
                          Case{"a", std::nullopt, "eɪ"}, Case{"The", std::nullopt, "ðə"}, Case{"an", "Determiner", "ən"},
                          Case{"to", std::nullopt, "tʊ"}, Case{"of", std::nullopt, "ʌv"}, Case{"I", "Pronoun", "aɪ"}}) {
        EXPECT_EQ(english.phonemizeWord(c.word, c.tag), c.reading) << c.word;
    }
    EXPECT_EQ(english.functionWord("dog", std::nullopt), std::nullopt);
}

TEST_F(KokoroEnglishTest, AWordFallsThroughDictionarySuffixesAndModelToItsOwnLetters) {
    loadGold(R"("cat": "kæt", "lead": {"Noun": "lɛd", "Verb": "lid"})");
    english.model.readings = {{"zorp", "zɔrp"}, {"cats", "MODEL"}};
    EXPECT_EQ(english.phonemizeWord("CAT", std::nullopt), "kæt");
    EXPECT_EQ(english.phonemizeWord("Lead", "Noun"), "lɛd");
    EXPECT_EQ(english.phonemizeWord("lead", "Verb"), "lid");
    EXPECT_EQ(english.phonemizeWord("Cats", std::nullopt), "kæts");  // the stem rule before the model
    EXPECT_EQ(english.phonemizeWord("Zorp", std::nullopt), "zɔrp");  // the model gets it lower-cased
    EXPECT_EQ(english.phonemizeWord("Qwx\xC3\x89", std::nullopt), "qwx\xC3\xA9");
    EXPECT_EQ(english.phonemizeWord("", std::nullopt), "");
}

TEST(KokoroEnglishModel, AnUnloadedModelGivesNothingAndTheLettersStandIn) {
    KokoroEnglish english;
    EXPECT_EQ(english.g2p().phonemes("zorp"), std::nullopt);
    EXPECT_EQ(english.phonemizeWord("Zorp", std::nullopt), "zorp");
}

// --- Whole texts --------------------------------------------------------------------------

TEST(KokoroEnglishContractions, AreSpelledOutIgnoringCase) {
    struct Case {
        const char* text;
        const char* expanded;
    };
    for (const Case& c : {Case{"Can't stop", "can not stop"}, Case{"CAN'T stop", "can not stop"},
                          Case{"She's here, he's not", "She is here, he is not"}, Case{"LET'S GO", "let us GO"},
                          Case{"I'm sure you'll see", "i am sure you will see"}, Case{"they're", "they are"},
                          Case{"Don\xE2\x80\x99t", "Don\xE2\x80\x99t"},  // only the ASCII apostrophe
                          Case{"won'tcan't", "will notcan not"}, Case{"", ""}}) {
        EXPECT_EQ(KokoroEnglish::expandContractions(c.text), c.expanded) << c.text;
    }
}

TEST(KokoroEnglishTokens, SplitAtWhiteSpacePunctuationAndSymbols) {
    using Tokens = std::vector<std::string>;
    struct Case {
        const char* text;
        Tokens tokens;
    };
    for (const Case& c : {
             Case{"Hello, world!", {"Hello", ",", " ", "world", "!"}},
             Case{"well-known o'clock", {"well", "-", "known", " ", "o", "'", "clock"}},
             Case{"a\tb", {"a", " ", "b"}},
             Case{"caf\xC3\xA9 50%", {"caf\xC3\xA9", " ", "50", "%"}},
             Case{"(x)\xE2\x80\xA6", {"(", "x", ")", "\xE2\x80\xA6"}},
             Case{"", {}},
         }) {
        EXPECT_EQ(KokoroEnglish::splitTokens(c.text), c.tokens) << c.text;
    }
}

TEST_F(KokoroEnglishTest, PhonemizeReadsWordsAndKeepsOnlyTheMarksTheVoiceSpeaks) {
    loadGold(R"("can": "kæn", "not": "nɑt", "stop": "stɑp", "hello": "həloʊ", "world": "wɜrld", "x": "ɛks",
                "well": "wɛl", "known": "noʊn", "o": "oʊ", "clock": "klɑk")");
    struct Case {
        const char* text;
        const char* phonemes;
    };
    for (const Case& c : {
             Case{"Can't stop", "kæn nɑt stɑp"},
             Case{"CAN'T stop", "kæn nɑt stɑp"},
             Case{"Hello, world!", "həloʊ, wɜrld!"},
             Case{"hello\tworld", "həloʊ wɜrld"},
             Case{"  hello    world  ", "həloʊ wɜrld"},
             Case{"hello \xE2\x80\x94 world", "həloʊ  wɜrld"},  // an em dash says nothing
             Case{"(x) x\xE2\x80\xA6", "ɛks ɛks"},                   // nor brackets or an ellipsis
             Case{"well-known o'clock", "wɛl-noʊn oʊ'klɑk"},
             Case{"hello;world:x?", "həloʊ;wɜrld:ɛks?"},
             Case{"hello\nworld", "həloʊ wɜrld"},
             Case{"hello\r\nworld\xC2\xA0x", "həloʊ wɜrld ɛks"},
             Case{"hello \xFF world", "həloʊ  wɜrld"},  // a stray byte is no word
             Case{"", ""},
         }) {
        EXPECT_EQ(english.phonemize(c.text), c.phonemes) << c.text;
    }
}

TEST_F(KokoroEnglishTest, PhonemizePicksHeteronymReadingsByTheTagger) {
    loadGold(R"("record": {"Noun": "rɛkərd", "Verb": "rɪkɔrd"}, "will": "wɪl", "it": "ɪt", "play": "pleɪ",
                "this": "ðɪs")");
    struct Case {
        const char* text;
        const char* phonemes;
    };
    for (const Case& c : {
             Case{"a record", "ɐ rɛkərd"},
             Case{"to record", "tʊ rɪkɔrd"},
             Case{"will record", "wɪl rɪkɔrd"},
             Case{"this record", "ðɪs rɛkərd"},
             Case{"play a", "pleɪ eɪ"},
             Case{"a, record", "eɪ, rɛkərd"},
         }) {
        EXPECT_EQ(english.phonemize(c.text), c.phonemes) << c.text;
    }
}

TEST(KokoroEnglishTagger, TagsDeterminersVerbsAndNounsFromTheirNeighbours) {
    using Tags = std::vector<KokoroWordTag>;
    struct Case {
        const char* text;
        Tags tags;
    };
    for (const Case& c : {
             Case{"a cat", {{"a", "Determiner"}, {"cat", "Noun"}}},
             Case{"An apple.", {{"An", "Determiner"}, {"apple", "Noun"}}},
             Case{"vitamin a", {{"vitamin", "OtherWord"}, {"a", "Noun"}}},
             Case{"a. b", {{"a", "Noun"}, {"b", "OtherWord"}}},
             Case{"to read", {{"to", "Particle"}, {"read", "Verb"}}},
             Case{"to the house", {{"to", "Preposition"}, {"the", "Determiner"}, {"house", "Noun"}}},
             Case{"to him", {{"to", "Preposition"}, {"him", "Pronoun"}}},
             Case{"can not stop", {{"can", "Verb"}, {"not", "Adverb"}, {"stop", "Verb"}}},
             Case{"Should record", {{"Should", "Verb"}, {"record", "Verb"}}},
             Case{"o'clock 12", {{"o'clock", "OtherWord"}, {"12", "Number"}}},
             Case{"the, end", {{"the", "Determiner"}, {"end", "OtherWord"}}},
             Case{"a \xE2\x80\x9C" "big\xE2\x80\x9D (deal)", {{"a", "Determiner"}, {"big", "Noun"}, {"deal", "OtherWord"}}},
             Case{"to (go)", {{"to", "Particle"}, {"go", "Verb"}}},
             Case{"", {}},
         }) {
        EXPECT_EQ(KokoroEnglishTagger::tags(c.text), c.tags) << c.text;
    }
}

// The token units read English words through the real reader and its tagger.
class PhonemizerWithRealEnglish : public testing::FakePhonemizer {
public:
    EnglishWithModel reader;
    KokoroEnglish& english() override { return reader; }
};

TEST_F(KokoroEnglishTest, TokenUnitsReadHeteronymsByTheTagsOfTheWholeText) {
    PhonemizerWithRealEnglish phonemizer;
    write("us_gold.json", R"({"record": {"Noun": "rekord", "Verb": "rikord"}, "cats": "kats", "play": "plei"})");
    phonemizer.reader.loadDictionaries(folder, false);
    struct Case {
        const char* text;
        std::vector<std::string> readings;
    };
    for (const Case& c : {Case{"to record", {"t\u028A", " ", "rikord"}}, Case{"the record", {"\u00F0\u0259", " ", "rekord"}},
                          Case{"Play cats", {"plei", " ", "kats"}}}) {
        std::vector<int> expected{1};
        for (const std::string& reading : c.readings) {
            const auto ids = phonemizer.expected(reading);
            expected.insert(expected.end(), ids.begin(), ids.end());
        }
        expected.push_back(2);
        EXPECT_EQ(KokoroUnits::tokens(c.text, "en", phonemizer).ids, expected) << c.text;
    }
}

}  // namespace
}  // namespace tavlen
