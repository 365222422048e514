#pragma once
// A command line as text that a POSIX shell reads back as exactly the same words.
#include <string>
#include <string_view>
#include <vector>

namespace tavlen::CommandLineText {

// Bare when the word is made only of letters, digits and @%+=:,./-_; otherwise in single quotes,
// each quote inside written as '\''. An empty word is ''.
std::string shellQuoted(std::string_view word);
// The executable followed by the arguments, each quoted, joined by single spaces.
std::string line(std::string_view executable, const std::vector<std::string>& arguments);

}  // namespace tavlen::CommandLineText
