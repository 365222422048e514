/*
 * Turns a program, its arguments and an optional folder into a single shell line: text() passes
 * each entry of words() through shellQuoted() and puts a "cd" in front when a folder is set.
 */
#include "core/media/CommandLine.h"

namespace tavlen {

std::vector<std::string> CommandLine::words() const {
    std::vector<std::string> w;
    w.reserve(arguments.size() + 1);
    w.push_back(executable.string());
    w.insert(w.end(), arguments.begin(), arguments.end());
    return w;
}

// An empty word counts as not plain and comes out as '', since sh would otherwise drop it.
std::string CommandLine::shellQuoted(std::string_view word) {
    // Letters, digits and a few marks that sh never reads specially go bare.
    bool plain = !word.empty();
    for (char c : word) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '_' || c == '.' || c == '/' || c == ':' || c == ',' || c == '+' ||
                          c == '=' || c == '@' || c == '%';
        if (!safe) {
            plain = false;
            break;
        }
    }
    if (plain) return std::string(word);
    std::string out = "'";
    for (char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string CommandLine::text() const {
    std::string out;
    // The && keeps the command from running in the wrong folder when the cd fails.
    if (workingDirectory) out = "cd " + shellQuoted(workingDirectory->string()) + " && ";
    bool first = true;
    for (const auto& w : words()) {
        if (!first) out += ' ';
        first = false;
        out += shellQuoted(w);
    }
    return out;
}

}  // namespace tavlen
