/*
 * Scans raw text once, byte by byte, tracking only whether it stands inside a string and how many
 * brackets are open, and returns the first reason to refuse it. Syntax is not judged, so an empty
 * result still leaves the text for the parser to accept or reject.
 */
#include "model/project/JsonTextGuard.h"

namespace tavlen::JsonTextGuard {

std::optional<std::string> problem(std::string_view text, std::size_t maxDepth) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\0') return "the text holds a NUL byte at offset " + std::to_string(i);
        if (inString) {
            if (c == '\\') {
                // The escaped character can't end the string; a NUL there is still refused.
                if (i + 1 < text.size() && text[i + 1] == '\0') continue;
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '[':
            case '{':
                // The count goes up before the test, so maxDepth itself is allowed: with 2, "[["
                // passes and "[[[" is refused.
                if (++depth > maxDepth)
                    return "the text nests deeper than " + std::to_string(maxDepth) + " levels";
                break;
            case ']':
            case '}':
                // Unbalanced text is the parser's to report.
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return std::nullopt;
}

}  // namespace tavlen::JsonTextGuard
