#include "TavlenKokoro/KokoroEnglishTagger.h"

#include <optional>
#include <set>
#include <string>
#include <unicode/uchar.h>

#include "TavlenKokoro/KokoroCharacters.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/CharacterProperties.h"

namespace tavlen::KokoroEnglishTagger {

namespace {

using Words = std::set<std::string, std::less<>>;

// "a" and "an" are left out: they are determiners only before a word.
const Words& determiners() {
    static const Words words{"the", "this", "these", "those", "my", "your", "his", "its", "our", "their",
                             "every", "each", "some", "any", "no", "another"};
    return words;
}

// Modals and the auxiliary "do", after which a verb follows.
const Words& modals() {
    static const Words words{"can", "could", "may", "might", "must", "shall", "should", "will", "would",
                             "do", "does", "did"};
    return words;
}

// Kept apart so that "to him" does not make "him" a verb.
const Words& pronouns() {
    static const Words words{"i", "me", "you", "he", "him", "she", "her", "it", "we", "us", "they", "them"};
    return words;
}

struct Word {
    std::string_view text;
    std::string lower;
    bool followsDirectly = false;  // nothing that parts them since the word before
    std::string_view tag;
};

bool wordCharacter(const kokoro::Character& c) { return platform::text::isLetterMarkOrNumber(c.first); }

// What may stand between a word and the next without parting them: white space, and the
// quotes and brackets that open a phrase ("a “big” deal" still has a determiner).
bool keepsTogether(const kokoro::Character& c) {
    if (kokoro::isWhitespace(c) || c.text == "\"") return true;
    const auto type = u_charType(static_cast<UChar32>(c.first));
    return type == U_START_PUNCTUATION || type == U_INITIAL_PUNCTUATION;
}

std::vector<Word> words(std::string_view text) {
    const std::vector<kokoro::Character> chars = kokoro::characters(text);
    std::vector<Word> out;
    bool together = false;  // nothing has parted the next word from the last one
    std::size_t k = 0;
    while (k < chars.size()) {
        if (!wordCharacter(chars[k])) {
            if (!keepsTogether(chars[k])) together = false;
            ++k;
            continue;
        }
        const std::size_t begin = static_cast<std::size_t>(chars[k].text.data() - text.data());
        std::size_t end = k + 1;
        while (end < chars.size()) {
            if (wordCharacter(chars[end])) {
                ++end;
            } else if (kokoro::isApostrophe(chars[end]) && end + 1 < chars.size() && kokoro::isLetter(chars[end - 1]) &&
                       kokoro::isLetter(chars[end + 1])) {
                end += 2;
            } else {
                break;
            }
        }
        const auto& last = chars[end - 1];
        const std::size_t stop = static_cast<std::size_t>(last.text.data() - text.data()) + last.text.size();
        Word word;
        word.text = text.substr(begin, stop - begin);
        word.lower = platform::text::lowercased(word.text);
        word.followsDirectly = !out.empty() && together;
        out.push_back(std::move(word));
        together = true;
        k = end;
    }
    return out;
}

bool isNumber(std::string_view word) {
    const auto chars = kokoro::characters(word);
    return !chars.empty() && u_isdigit(static_cast<UChar32>(chars.front().first));
}

// The word before `at` that a verb or a noun would follow: the one directly before, or, when
// that is "not" right after a modal ("can not stop"), the modal.
std::optional<std::size_t> governing(const std::vector<Word>& all, std::size_t at) {
    if (at == 0 || !all[at].followsDirectly) return std::nullopt;
    const Word& before = all[at - 1];
    if (before.lower == "not" && at >= 2 && before.followsDirectly && modals().contains(all[at - 2].lower))
        return at - 2;
    return at - 1;
}

}  // namespace

std::vector<KokoroWordTag> tags(std::string_view text) {
    std::vector<Word> all = words(text);
    for (std::size_t k = 0; k < all.size(); ++k) {
        Word& word = all[k];
        const bool wordFollows = k + 1 < all.size() && all[k + 1].followsDirectly;
        if (word.lower == "a" || word.lower == "an") {
            word.tag = wordFollows ? determiner : noun;  // alone, "a" is the letter
        } else if (determiners().contains(word.lower)) {
            word.tag = determiner;
        } else if (modals().contains(word.lower)) {
            word.tag = verb;
        } else if (pronouns().contains(word.lower)) {
            word.tag = pronoun;
        } else if (word.lower == "not") {
            word.tag = adverb;
        } else if (isNumber(word.lower)) {
            word.tag = number;
        } else if (word.lower == "to") {
            word.tag = preposition;  // made a particle below when a verb follows
        } else {
            const auto before = governing(all, k);
            Word* governor = before ? &all[*before] : nullptr;
            if (governor && (governor->lower == "to" || modals().contains(governor->lower))) {
                word.tag = verb;
                if (governor->lower == "to") governor->tag = particle;
            } else if (governor && governor->tag == determiner) {
                word.tag = noun;
            } else {
                word.tag = otherWord;
            }
        }
    }
    std::vector<KokoroWordTag> out;
    out.reserve(all.size());
    for (const Word& word : all) out.push_back({std::string(word.text), std::string(word.tag)});
    return out;
}

}  // namespace tavlen::KokoroEnglishTagger
