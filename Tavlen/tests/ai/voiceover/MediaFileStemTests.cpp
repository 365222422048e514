// File-name stems made of free text.
#include "Tavlen/ai/voiceover/MediaFileStem.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

TEST(MediaFileStem, Stems) {
    const std::pair<const char*, const char*> cases[] = {
        {"Hello, world! It's fine.", "Hello world It's fine"},
        {"\u00BFQu\u00E9 tal?  ", "Qu\u00E9 tal"},
        {"\u2014!!\u2014", ""},
        {"", ""},
        // Cut to 24 characters first, so the word cut in the middle stays cut.
        {"The quick brown fox jumps over the lazy dog", "The quick brown fox jump"},
        {"Don\u2019t\tstop\nnow $5 + 3", "Don\u2019t stop now 5 3"},
        {"   leading and trailing   ", "leading and trailing"},
        // A letter with its accent is one character; an emoji is a symbol.
        {"e\u0301te\u0301 \U0001F600 ok", "e\u0301te\u0301 ok"},
        {"\u4ECA\u5929\u5929\u6C14\u5F88\u597D\u3002\u6211\u4EEC\u53BB\u516C\u56ED", "\u4ECA\u5929\u5929\u6C14\u5F88\u597D \u6211\u4EEC\u53BB\u516C\u56ED"},
    };
    for (const auto& [text, stem] : cases) EXPECT_EQ(mediaFileStem(text), stem) << text;
}

}  // namespace
}  // namespace tavlen
