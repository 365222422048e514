#pragma once
// The one rule that turns free text (a voice-over line, a prompt) into a short, readable stem
// for a file name.
#include <string>
#include <string_view>

namespace tavlen {

// The first 24 user-perceived characters, punctuation, symbols and control characters turned
// into spaces (the apostrophes stay), the words joined by single spaces; a last word that the
// cut would halve is left out unless it is the only one. Possibly empty.
std::string mediaFileStem(std::string_view text);

}  // namespace tavlen
