#pragma once
// The one rule that turns free text (a voice-over line, a prompt) into a short, readable stem
// for a file name.
#include <string>
#include <string_view>

namespace tavlen {

// The first 24 user-perceived characters (a word the cut halves stays halved), punctuation,
// symbols and NULs turned into spaces (the apostrophes stay), the words joined by single spaces.
// Possibly empty.
std::string mediaFileStem(std::string_view text);

}  // namespace tavlen
