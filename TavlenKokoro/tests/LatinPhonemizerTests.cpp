/*
 * Checks how words and running text in French, Spanish, Portuguese and Italian become phonemes. A
 * word is first looked up in a dictionary; without an entry it goes through the spelling rules of
 * LatinPhonemizer, then symbol replacement and a stress mark. The tables run words with an empty
 * dictionary so that the rules decide, and later tests check the bare rules, the stored readings
 * and the joining of words and punctuation. A stored reading skips the replacement and stress
 * steps, so the two paths can write the same sound differently.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "TavlenKokoro/KokoroPhonemizer.h"
#include "TavlenKokoro/LatinPhonemizer.h"

namespace tavlen {
namespace {

using Language = LatinPhonemizer::Language;

struct WordCase {
    Language language;
    std::string word;
    std::string phonemes;
};

// Without this the framework would print a failing case as raw bytes.
void PrintTo(const WordCase& c, std::ostream* os) { *os << c.word; }

// The word step without a dictionary entry: the rules, the symbol replacements and the stress
// mark from four symbols on.
class LatinRules : public ::testing::TestWithParam<WordCase> {};

TEST_P(LatinRules, ReadTheWordAsTheLanguageSpellsIt) {
    const LatinPhonemizer phonemizer(GetParam().language);
    // The empty dictionary forces the rule path, whatever entries the real dictionaries hold.
    EXPECT_EQ(KokoroPhonemizer::latinWord(GetParam().word, KokoroDictionary{}, phonemizer), GetParam().phonemes);
}

// In "vin" the n ends the word and makes the vowel nasal; in "vinaigre" a vowel follows, so the n
// is spoken. In "nomme" the doubled m blocks the nasal too. The stress mark goes at the front of
// the word: "chat" has two symbols and gets none, "prix" has four and gets one.
INSTANTIATE_TEST_SUITE_P(
    French, LatinRules,
    ::testing::Values(
        // Silent final consonants, but not when they are all there is; a final x keeps its k.
        WordCase{Language::french, "chat", "\u0283a"}, WordCase{Language::french, "s", "s"},
        WordCase{Language::french, "x", "k"}, WordCase{Language::french, "prix", "\u02C8p\u0279ik"},
        // Nasal vowels end a word or stand before a consonant other than n or m.
        WordCase{Language::french, "vin", "v\u025B\u0303"}, WordCase{Language::french, "un", "\u0153\u0303"},
        WordCase{Language::french, "vinaigre", "\u02C8vin\u025B\u02D0\u0261\u0279\u0259"},
        WordCase{Language::french, "nomme", "\u02C8nom\u0259"},
        WordCase{Language::french, "bonjour", "\u02C8b\u0254\u0303\u0292u\u02D0\u0279"},
        WordCase{Language::french, "gentil", "\u02C8\u0292\u0251\u0303til"},
        WordCase{Language::french, "gar\u00E7on", "\u02C8\u0261a\u0279s\u0254\u0303"},
        // Soft c, three-letter spellings, and the affricate written as one symbol.
        WordCase{Language::french, "ceci", "\u02C8s\u0259si"}, WordCase{Language::french, "beau", "bo\u02D0"},
        WordCase{Language::french, "adjectif", "\u02C8a\u02A4\u0259ktif"}));

INSTANTIATE_TEST_SUITE_P(
    Spanish, LatinRules,
    ::testing::Values(
        WordCase{Language::spanish, "chico", "\u02C8\u02A7iko"}, WordCase{Language::spanish, "gente", "\u02C8xente"},
        WordCase{Language::spanish, "cena", "\u02C8\u03B8ena"},
        WordCase{Language::spanish, "ping\u00FCino", "\u02C8pin\u0261wino"},
        WordCase{Language::spanish, "guerra", "\u02C8\u0261er\u02D0a"},
        WordCase{Language::spanish, "llave", "\u02C8\u029Dabe"},
        WordCase{Language::spanish, "ca\u00F1a", "\u02C8ka\u0272a"},
        WordCase{Language::spanish, "hueso", "\u02C8ueso"},
        WordCase{Language::spanish, "jam\u00F3n", "\u02C8xamo\u02D0n"},
        WordCase{Language::spanish, "zapato", "\u02C8\u03B8apato"},
        // Three symbols get no stress mark, four do.
        WordCase{Language::spanish, "sol", "sol"}, WordCase{Language::spanish, "sola", "\u02C8sola"}));

INSTANTIATE_TEST_SUITE_P(
    Portuguese, LatinRules,
    ::testing::Values(
        WordCase{Language::portuguese, "na\u00E7\u00E3o", "\u02C8nasa\u02D0w\u0303"},
        WordCase{Language::portuguese, "li\u00E7\u00F5es", "\u02C8lis\u00F5\u02D0js"},
        WordCase{Language::portuguese, "ma\u00E7\u00E3", "\u02C8mas\u0259\u0303\u02D0"},
        WordCase{Language::portuguese, "cidade", "\u02C8sidade"},
        WordCase{Language::portuguese, "carro", "\u02C8ka\u0279\u02D0o"},
        WordCase{Language::portuguese, "filho", "\u02C8fi\u028Eo"},
        WordCase{Language::portuguese, "p\u00E3o", "\u02C8pa\u02D0w\u0303"},
        WordCase{Language::portuguese, "m\u00E3e", "\u02C8ma\u02D0j\u0303"},
        WordCase{Language::portuguese, "voc\u00EA", "\u02C8voke\u02D0"},
        WordCase{Language::portuguese, "adzuki", "\u02C8a\u02A3uki"}, WordCase{Language::portuguese, "sou", "so\u02D0"},
        // Decomposed letters are the same letters.
        WordCase{Language::portuguese, "nac\u0327a\u0303o", "\u02C8nasa\u02D0w\u0303"}));

// An h after c or g keeps it hard before e and i, as in "chiesa" and "ghiro". The doubled z of
// "pizza" puts the length mark after the t, between the two symbols of the sound. That ts stays
// two symbols, while the sounds at the start of "gente" and "cena" are merged into one.
INSTANTIATE_TEST_SUITE_P(
    Italian, LatinRules,
    ::testing::Values(
        WordCase{Language::italian, "figli", "\u02C8fi\u028Ei"},
        WordCase{Language::italian, "gente", "\u02C8\u02A4ente"},
        WordCase{Language::italian, "pizza", "\u02C8pit\u02D0sa"},
        WordCase{Language::italian, "cena", "\u02C8\u02A7ena"},
        WordCase{Language::italian, "scena", "\u02C8\u0283ena"}, WordCase{Language::italian, "chiesa", "\u02C8kiesa"},
        WordCase{Language::italian, "gatto", "\u02C8\u0261at\u02D0o"},
        WordCase{Language::italian, "quasi", "\u02C8kwasi"},
        WordCase{Language::italian, "ghiro", "\u02C8\u0261iro"}, WordCase{Language::italian, "zio", "\u02C8tsio"}));

TEST(LatinPhonemizer, WordRulesLowerCaseAndLeaveTheSymbolsAsTheRulesWriteThem) {
    EXPECT_EQ(LatinPhonemizer(Language::italian).phonemizeWord("FIGLI"), "fi\u028Ei");
    EXPECT_EQ(LatinPhonemizer(Language::french).phonemizeWord("Bonjour"), "b\u0254\u0303\u0292u\u02D0\u0281");
    EXPECT_EQ(LatinPhonemizer(Language::spanish).phonemizeWord("Chico"), "t\u0283iko");
    EXPECT_EQ(LatinPhonemizer(Language::french).phonemizeWord(""), "");
    // Letters without a table entry pass through.
    EXPECT_EQ(LatinPhonemizer(Language::spanish).phonemizeWord("c3po"), "k3po");
}

TEST(LatinDictionaries, ReadingsAreUsedExactlyAsStored) {
    const LatinPhonemizer italian(Language::italian);
    const LatinPhonemizer spanish(Language::spanish);
    const KokoroDictionary& it = LatinPhonemizer::italianDictionary();
    const KokoroDictionary& es = LatinPhonemizer::spanishDictionary();
    // No replacement of tʃ and dʒ, no added stress mark.
    EXPECT_EQ(KokoroPhonemizer::latinWord("ciao", it, italian), "t\u0283\u02C8ao");
    EXPECT_EQ(KokoroPhonemizer::latinWord("giorno", it, italian), "d\u0292\u02C8orno");
    EXPECT_EQ(KokoroPhonemizer::latinWord("\u00E8", it, italian), "\u02C8\u025B\u02D0");
    EXPECT_EQ(KokoroPhonemizer::latinWord("leche", es, spanish), "l\u02C8et\u0283e");
    EXPECT_EQ(KokoroPhonemizer::latinWord("amarillo", es, spanish), "\u02CCama\u027E\u02C8i\u028Eo");
    // A decomposed accent finds the precomposed entry.
    EXPECT_EQ(KokoroPhonemizer::latinWord("e\u0301l", es, spanish), "\u02C8el");
    EXPECT_EQ(KokoroPhonemizer::latinWord("adio\u0301s", es, spanish), "a\u00F0j\u02C8os");
    // Each language keeps its own words.
    EXPECT_EQ(es.size(), 125u);
    // The sizes are pinned, so adding or losing an entry has to be matched here.
    EXPECT_EQ(it.size(), 174u);
    EXPECT_EQ(es.count("ciao"), 0u);
    // The stored r symbol survives here, although the rule path for the same word would replace
    // it.
    EXPECT_EQ(KokoroPhonemizer::latinWord("bonjour", KokoroDictionary{{"bonjour", "b\u0254\u0303\u0292u\u0281"}},
                                          LatinPhonemizer(Language::french)),
              "b\u0254\u0303\u0292u\u0281");
}

// Runs whole texts rather than single words. The French helper passes an empty dictionary, so its
// words follow the rules; the Spanish one uses the stored readings and falls back to the rules for
// other words.
class LatinText : public ::testing::Test {
protected:
    // The map can stay empty because these tests compare phoneme strings and never ask for ids.
    KokoroPhonemizer phonemizer{std::map<std::string, long long>{}};
    std::string french(const std::string& text) {
        return phonemizer.phonemizeLatin(text, KokoroDictionary{}, LatinPhonemizer(Language::french));
    }
    std::string spanish(const std::string& text) {
        return phonemizer.phonemizeLatin(text, LatinPhonemizer::spanishDictionary(),
                                         LatinPhonemizer(Language::spanish));
    }
};

TEST_F(LatinText, ClosingPunctuationIsKeptAndTheNextWordFollowsWithoutASpace) {
    // "Oui" gives three symbols with its length mark and stays unstressed, while "merci" has five
    // and gets the mark.
    EXPECT_EQ(french("Oui, merci"), "u\u02D0i,\u02C8m\u0259\u0279si");
    EXPECT_EQ(spanish("s\u00ED!! no."), "s\u02C8i!!n\u02C8o.");
    // Closing marks without a kept mark still take the space away.
    EXPECT_EQ(french("\u00ABoui\u00BB merci"), "u\u02D0i\u02C8m\u0259\u0279si");
}

TEST_F(LatinText, OpeningMarksComeBeforeTheSpaceOrVanish) {
    // Both brackets disappear, yet the space before the word remains, since an opening mark does
    // not close anything.
    EXPECT_EQ(french("Le (monde)"), "l\u0259 \u02C8m\u0254\u0303d\u0259");
    EXPECT_EQ(spanish("\u00BFQu\u00E9 tal?"), "k\u02C8e tal?");
    EXPECT_EQ(spanish("\u00A1hola!"), "\u02C8ola!");
    // The comma is attached to the second word, but as a mark in front of it is written before the
    // space.
    EXPECT_EQ(spanish("hola ,amigo"), "\u02C8ola, am\u02C8i\u0263o");
}

TEST_F(LatinText, APieceOfPunctuationAloneActsAsClosing) {
    EXPECT_EQ(spanish("hola , amigo"), "\u02C8ola,am\u02C8i\u0263o");
    // The dash itself is not kept, but it still removes the space, so the two words run together.
    EXPECT_EQ(spanish("hola \u2014 amigo"), "\u02C8olaam\u02C8i\u0263o");
}

TEST_F(LatinText, WordsAreLowerCasedAndSplitAtSpacesAndTabs) {
    // The stress on "hola" shows that the lower-cased word was found in the dictionary: by the
    // rules its three symbols would get no mark. Runs of blanks, also at the ends, leave no extra
    // spaces.
    EXPECT_EQ(spanish("  HOLA\t\tAmigo  "), "\u02C8ola am\u02C8i\u0263o");
    EXPECT_EQ(spanish(""), "");
    EXPECT_EQ(spanish(" \t "), "");
}

}  // namespace
}  // namespace tavlen
