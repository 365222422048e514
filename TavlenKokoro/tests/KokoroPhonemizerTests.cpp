#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TavlenKokoro/KokoroError.h"
#include "TavlenKokoro/KokoroPhonemizer.h"
#include "TavlenKokoro/tests/FakeModels.h"
#include "platform/system/AtomicFile.h"

namespace tavlen {
namespace {

using testing::TemporaryFolder;
namespace fs = std::filesystem;

// Readers that answer from a table and note who was asked.
struct Calls {
    std::vector<std::string> readers;
};

class RecordingEnglish : public KokoroEnglish {
public:
    explicit RecordingEnglish(Calls& calls) : calls(calls) {}
    std::string text = "ab";
    std::map<std::string, std::string, std::less<>> words;
    std::vector<std::string> wordsAsked;
    std::string phonemize(std::string_view) override {
        calls.readers.push_back("english");
        return text;
    }
    std::string phonemizeWord(std::string_view word, std::optional<std::string_view>) override {
        wordsAsked.emplace_back(word);
        const auto found = words.find(word);
        return found == words.end() ? std::string() : found->second;
    }

private:
    Calls& calls;
};

class RecordingChinese : public ChinesePhonemizer {
public:
    explicit RecordingChinese(Calls& calls) : calls(calls) {}
    std::string phonemize(std::string_view) override {
        calls.readers.push_back("chinese");
        return "a";
    }

private:
    Calls& calls;
};

class RecordingJapanese : public JapanesePhonemizer {
public:
    explicit RecordingJapanese(Calls& calls) : calls(calls) {}
    std::string phonemize(std::string_view) override {
        calls.readers.push_back("japanese");
        return "b";
    }

private:
    Calls& calls;
};

class TestPhonemizer : public KokoroPhonemizer {
public:
    using KokoroPhonemizer::KokoroPhonemizer;
    Calls calls;
    RecordingEnglish englishReader{calls};
    RecordingChinese chineseReader{calls};
    RecordingJapanese japaneseReader{calls};
    KokoroEnglish& english() override { return englishReader; }
    ChinesePhonemizer& chinesePhonemizer() override { return chineseReader; }
    JapanesePhonemizer& japanesePhonemizer() override { return japaneseReader; }
};

std::map<std::string, long long> smallVocabulary() {
    return {{"a", 43}, {"b", 44}, {" ", 16}, {"\u02C8", 156}, {"\u02D0", 158}, {"e\u0303", 60}, {"\u00E9", 61}};
}

KokoroError errorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const KokoroError& error) {
        return error;
    }
    ADD_FAILURE() << "no KokoroError";
    return KokoroError::inference("none");
}

TEST(KokoroPhonemizerVocabTest, BothFormsGiveTheSameVocabulary) {
    TemporaryFolder folder;
    const auto nested = KokoroPhonemizer::loadVocab(folder.write("n.json", R"({"vocab": {"a": 43}, "meta": 1})"));
    const auto flat = KokoroPhonemizer::loadVocab(folder.write("f.json", R"({"a": 43})"));
    EXPECT_EQ(nested->vocabulary(), (std::map<std::string, long long>{{"a", 43}}));
    EXPECT_EQ(flat->vocabulary(), nested->vocabulary());
    EXPECT_EQ(flat->symbol(43), "a");
    EXPECT_EQ(flat->symbol(44), std::nullopt);
    // A "vocab" member of the wrong kind makes the top level the vocabulary, if it can be one.
    EXPECT_EQ(KokoroPhonemizer::loadVocab(folder.write("v.json", R"({"vocab": 7, "a": 1})"))->vocabulary(),
              (std::map<std::string, long long>{{"a", 1}, {"vocab", 7}}));
}

TEST(KokoroPhonemizerVocabTest, RefusedVocabularies) {
    TemporaryFolder folder;
    const KokoroError unknown = KokoroError::modelMissing("vocab_index.json has an unknown format");
    for (const char* text : {"[1, 2]", "\"a\"", "3", R"({"vocab": {"a": "x"}})", R"({"a": 1.5})", R"({"a": null})"})
        EXPECT_EQ(errorOf([&] { KokoroPhonemizer::loadVocab(folder.write("v.json", text)); }), unknown) << text;
    EXPECT_THROW(KokoroPhonemizer::loadVocab(folder.write("v.json", "{\"a\": ")), nlohmann::json::parse_error);
    EXPECT_THROW(KokoroPhonemizer::loadVocab(folder.path() / "missing.json"), platform::FileError);
    EXPECT_THROW(KokoroPhonemizer::loadVocab(folder.folder("dir.json")), platform::FileError);

    // One id for two symbols cannot be read back; nor can two ids for one symbol.
    const KokoroError twice = errorOf([&] { KokoroPhonemizer::loadVocab(folder.write("v.json", R"({"a": 5, "b": 5})")); });
    EXPECT_EQ(twice, KokoroError::modelMissing("vocab_index.json gives the id 5 to two symbols"));
    EXPECT_EQ(errorOf([&] { KokoroPhonemizer::loadVocab(folder.write("v.json", "{\"\u00E9\": 5, \"e\u0301\": 6}")); })
                  .kind(),
              KokoroError::Case::modelMissing);
    // The same symbol in two spellings with one id is one entry.
    EXPECT_EQ(KokoroPhonemizer::loadVocab(folder.write("v.json", "{\"\u00E9\": 5, \"e\u0301\": 5}"))->vocabulary().size(), 1u);
    for (const char* text : {R"({"a": -1})", R"({"a": 4294967296})", R"({"a": 18446744073709551615})"})
        EXPECT_EQ(errorOf([&] { KokoroPhonemizer::loadVocab(folder.write("v.json", text)); }).kind(),
                  KokoroError::Case::modelMissing)
            << text;
}

TEST(KokoroPhonemizerIdsTest, OneIdPerGraphemeClusterUnderCanonicalEquivalence) {
    KokoroPhonemizer phonemizer(smallVocabulary());
    const std::vector<std::pair<std::string, std::vector<int>>> cases{
        {"ab a", {43, 44, 16, 43}},
        {"\u02C8a\u02D0", {156, 43, 158}},    // stress and length marks are clusters of their own
        {"e\u0303", {60}},                    // a letter and its combining mark: one two-scalar key
        {"e", {}},                            // the bare letter is another key
        {"e\u0301", {61}},                    // decomposed text finds the precomposed symbol
        {"xyz\u4E2D", {}},                    // unknown symbols are skipped
        {"", {}},
    };
    for (const auto& [phonemes, ids] : cases) EXPECT_EQ(phonemizer.ids(phonemes), ids) << phonemes;

    KokoroPhonemizer decomposed({{"e\u0301", 9}});
    EXPECT_EQ(decomposed.ids("\u00E9"), (std::vector<int>{9}));
}

TEST(KokoroPhonemizerTokenizeTest, StartEndAndTheLengthLimit) {
    TestPhonemizer phonemizer(smallVocabulary());
    phonemizer.englishReader.text = "";
    EXPECT_EQ(phonemizer.tokenize("", 128, "en"), (std::vector<int>{1, 2}));
    phonemizer.englishReader.text = "zz";  // nothing known
    EXPECT_EQ(phonemizer.tokenize("x", 128, "en"), (std::vector<int>{1, 2}));

    phonemizer.englishReader.text.clear();
    for (int k = 0; k < 200; ++k) phonemizer.englishReader.text += k % 2 ? "b" : "a";
    const std::vector<int> cut = phonemizer.tokenize("long", 128, "en");
    ASSERT_EQ(cut.size(), 128u);
    EXPECT_EQ(cut.front(), 1);
    EXPECT_EQ(cut[126], 44);  // the 126th symbol
    EXPECT_EQ(cut.back(), 2);
    EXPECT_EQ(phonemizer.tokenize("long", 1, "en"), (std::vector<int>{2}));
    EXPECT_EQ(phonemizer.tokenize("long", 3, "en"), (std::vector<int>{1, 43, 2}));
    phonemizer.englishReader.text = "ab";
    EXPECT_EQ(phonemizer.tokenize("ab", 4, "en"), (std::vector<int>{1, 43, 44, 2}));  // exactly the limit
}

TEST(KokoroPhonemizerTokenizeTest, LanguageDispatch) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {"zh", "chinese"},     {"cmn", "chinese"},   {"chinese", "chinese"}, {"mandarin", "chinese"},
        {"ja", "japanese"},    {"japanese", "japanese"},
        {"it", ""},            {"italian", ""},      {"fr", ""},             {"french", ""},
        {"es", ""},            {"spanish", ""},      {"pt", ""},             {"portuguese", ""},
        {"hi", ""},            {"hindi", ""},
        {"en", "english"},     {"", "english"},      {"EN", "english"},      {"Chinese", "english"},
        {"zh ", "english"},    {"JA", "english"},    {"de", "english"},
    };
    for (const auto& [language, reader] : cases) {
        TestPhonemizer phonemizer(smallVocabulary());
        phonemizer.tokenize("a", 128, language);
        const std::vector<std::string> expected =
            std::string(reader).empty() ? std::vector<std::string>{} : std::vector<std::string>{reader};
        EXPECT_EQ(phonemizer.calls.readers, expected) << "'" << language << "'";
    }
}

TEST(KokoroPhonemizerWordTest, DictionariesAndTheEnglishFallback) {
    TemporaryFolder folder;
    folder.write("dict_fr.json", "{\"bonjour\": \"b\u0254\u0303\u0292u\u0281\", \"e\u0301te\u0301\": \"ete\"}");
    folder.write("dict_hi.json", "{\"ABC\": \"hi-abc\", \"\u0928\u092E\u0938\u094D\u0924\u0947\": \"n\u0259mste\"}");
    TestPhonemizer phonemizer(smallVocabulary());
    phonemizer.loadDictionaries(folder.path());
    phonemizer.englishReader.words = {{"hello", "h\u0259\u02C8lo\u028A"}};

    EXPECT_EQ(phonemizer.phonemizeWord("Bonjour", "fr"), "b\u0254\u0303\u0292u\u0281");  // looked up lower-cased
    EXPECT_EQ(phonemizer.phonemizeWord("\u00C9T\u00C9", "fr"), "ete");  // precomposed word, decomposed key
    EXPECT_EQ(phonemizer.phonemizeWord("\u0928\u092E\u0938\u094D\u0924\u0947", "hi"), "n\u0259mste");
    EXPECT_EQ(phonemizer.phonemizeWord("ABC", "hi"), "hi-abc");  // Hindi is looked up as given
    EXPECT_EQ(phonemizer.phonemizeWord("Hello", "en"), "h\u0259\u02C8lo\u028A");
    EXPECT_EQ(phonemizer.englishReader.wordsAsked.back(), "hello");
    EXPECT_EQ(phonemizer.phonemizeWord("Bonjour", "french"), "bonjour");  // long names are English here
    EXPECT_EQ(phonemizer.phonemizeWord("Zyx", "EN"), "zyx");  // nothing read: the lower-cased word
    EXPECT_TRUE(phonemizer.calls.readers.empty());
}

TEST(KokoroPhonemizerWordTest, UnreadableLanguageDictionariesStayEmpty) {
    TemporaryFolder folder;
    folder.write("dict_fr.json", "{\"bonjour\": \"DICT\", ");         // not JSON
    folder.write("dict_hi.json", R"({"ABC": "DICT", "DEF": ["x"]})");  // not all word -> text
    folder.folder("dict_pt.json");                                      // not a file
    TestPhonemizer phonemizer(smallVocabulary());
    EXPECT_NO_THROW(phonemizer.loadDictionaries(folder.path()));
    EXPECT_NE(phonemizer.phonemizeWord("bonjour", "fr"), "DICT");
    EXPECT_NE(phonemizer.phonemizeWord("ABC", "hi"), "DICT");
    EXPECT_NO_THROW(phonemizer.phonemizeWord("casa", "pt"));
    EXPECT_NO_THROW(phonemizer.loadDictionaries(folder.path() / "gone"));
}

TEST(KokoroPhonemizerTest, Padding) {
    EXPECT_EQ(KokoroPhonemizer::pad({1, 5, 2}, 6), (std::vector<int>{1, 5, 2, 0, 0, 0}));
    EXPECT_EQ(KokoroPhonemizer::pad({1, 2, 3, 4, 5, 6, 7}, 5), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(KokoroPhonemizer::pad({1, 2}, 0), std::vector<int>{});
    EXPECT_EQ(KokoroPhonemizer::pad({}, 2), (std::vector<int>{0, 0}));
}

TEST(KokoroPhonemizerTest, PunctuationMarks) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {",", ","},  {"\uFF0C", ","}, {".", "."},  {"\u3002", "."}, {"\u0964", "."}, {"!", "!"},
        {"\uFF01", "!"}, {"?", "?"}, {"\uFF1F", "?"}, {";", ";"}, {"\uFF1B", ";"}, {":", ":"},
        {"\uFF1A", std::nullopt}, {"-", std::nullopt}, {"'", std::nullopt}, {"\"", std::nullopt},
        {"(", std::nullopt}, {"\u3001", std::nullopt}, {"a", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [cluster, mark] : cases) EXPECT_EQ(KokoroPhonemizer::punctuationMark(cluster), mark) << cluster;
}

TEST(KokoroPhonemizerTest, LanguagePhonemizersAreMadeOnceAndKept) {
    KokoroPhonemizer phonemizer(smallVocabulary());
    HindiPhonemizer* hindi = &phonemizer.hindiPhonemizer();
    EXPECT_EQ(&phonemizer.hindiPhonemizer(), hindi);
    for (const auto language : {LatinPhonemizer::Language::french, LatinPhonemizer::Language::spanish,
                                LatinPhonemizer::Language::portuguese, LatinPhonemizer::Language::italian}) {
        LatinPhonemizer& latin = phonemizer.latinPhonemizer(language);
        EXPECT_EQ(latin.language, language);
        EXPECT_EQ(&phonemizer.latinPhonemizer(language), &latin);
    }
    EXPECT_EQ(&phonemizer.chinesePhonemizer(), &phonemizer.chinesePhonemizer());
    EXPECT_EQ(&phonemizer.japanesePhonemizer(), &phonemizer.japanesePhonemizer());
    EXPECT_EQ(&phonemizer.english(), &phonemizer.english());
}

}  // namespace
}  // namespace tavlen
