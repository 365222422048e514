/*
 * Turns an executable and its arguments into one line of shell text, word by word: a word whose
 * characters all pass isBare goes out as it is, any other goes out in single quotes.
 */
#include "Tavlen/tools/queueviews/CommandLineText.h"

#include <algorithm>

namespace tavlen::CommandLineText {
namespace {

bool isBare(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) return false;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("@%+=:,./-_").find(c) != std::string_view::npos;
}

}  // namespace

std::string shellQuoted(std::string_view word) {
    // all_of is true for an empty range, so without the first test an empty argument would vanish
    // from the line.
    if (!word.empty() && std::all_of(word.begin(), word.end(), isBare)) return std::string(word);
    std::string out = "'";
    for (char c : word) {
        // The word it's becomes 'it'\''s': close, escaped quote, open again.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    out += '\'';
    return out;
}

std::string line(std::string_view executable, const std::vector<std::string>& arguments) {
    std::string out = shellQuoted(executable);
    for (const std::string& a : arguments) {
        out += ' ';
        out += shellQuoted(a);
    }
    return out;
}

}  // namespace tavlen::CommandLineText
