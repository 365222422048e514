// File-name stems made of free text.
#include "Tavlen/ai/voiceover/MediaFileStem.h"
#include "platform/text/ControlCharacters.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

TEST(MediaFileStem, Stems) {
    const std::pair<std::string_view, const char*> cases[] = {
        {"Hello, world! It's fine.", "Hello world It's fine"},
        {"\u00BFQu\u00E9 tal?  ", "Qu\u00E9 tal"},
        {"\u2014!!\u2014", ""},
        {"", ""},
        // Cut to its first 24 characters before anything else: a word cut in the middle stays cut...
        {"The quick brown fox jumps over the lazy dog", "The quick brown fox jump"},
        {"Round 10 we open the show with a song", "Round 10 we open the sho"},
        {"Supercalifragilisticexpialidocious", "Supercalifragilisticexpi"},
        // ...counted as a person sees them: a letter with its accent is one, an emoji one...
        {"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301 "
         "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301xyz",
         "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301 "
         "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"},
        {"\U0001F469\u200D\U0001F467 twenty three letters here", "twenty three letters h"},
        // ...and a mark that stands at the 24th place leaves no space behind.
        {"Round 10 we open the sho, and more", "Round 10 we open the sho"},
        {"Don\u2019t\tstop\nnow $5 + 3", "Don\u2019t stop now 5 3"},
        {"   leading and trailing   ", "leading and trailing"},
        // A letter with its accent is one character; an emoji is a symbol.
        {"e\u0301te\u0301 \U0001F600 ok", "e\u0301te\u0301 ok"},
        // A NUL parts words as a space does: a path would end at it.
        {std::string_view("a\0b and more", 12), "a b and more"},
        {std::string_view("\0\0", 2), ""},
        // Other control characters are neither punctuation nor symbols, nor white space, and
        // stay; the next line (U+0085) is white space.
        {"ring\abell\x1B[31m red\x7F\xC2\x85\xC2\x9Bx", "ring\abell\x1B 31m red\x7F \xC2\x9Bx"},
        {"bidi\xE2\x80\xAE" "evil", "bidi\xE2\x80\xAE" "evil"},
        {"\u4ECA\u5929\u5929\u6C14\u5F88\u597D\u3002\u6211\u4EEC\u53BB\u516C\u56ED", "\u4ECA\u5929\u5929\u6C14\u5F88\u597D \u6211\u4EEC\u53BB\u516C\u56ED"},
    };
    for (const auto& [text, stem] : cases) EXPECT_EQ(mediaFileStem(text), stem) << platform::text::escapedControlCharacters(text);
}

}  // namespace
}  // namespace tavlen
