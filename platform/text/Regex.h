#pragma once
// ICU regular expressions over UTF-8 text. Offsets in results are UTF-8 byte offsets.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::text {

class RegexError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A match that ran past its time or backtracking-stack limit (a pattern such as (a+)+$ on a
// long text); the text is left as it was.
class RegexLimitError : public RegexError {
public:
    using RegexError::RegexError;
};

// Bounds of one match run: the time limit is in ICU's match-engine steps (about milliseconds),
// the stack limit in bytes of its backtracking stack.
struct RegexLimits {
    int timeLimit = 0;   // 0: none
    int stackLimit = 8 * 1024 * 1024;
    // Checked between matches, so many slow matches in one text stop too.
    std::optional<std::chrono::steady_clock::time_point> deadline;
};

struct RegexMatch {
    std::size_t begin = 0;  // byte offset
    std::size_t end = 0;    // byte offset, exclusive
};

class Regex {
public:
    // ICU pattern syntax, no options. Throws RegexError for a malformed pattern.
    explicit Regex(std::string_view pattern);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    std::optional<RegexMatch> firstMatch(std::string_view utf8) const;
    // Literal replacement of every match.
    std::string replaceAll(std::string_view utf8, std::string_view replacement) const;
    // Every match replaced by the template ("$1" inserts group 1), within the limits; throws
    // RegexLimitError when a limit is reached, RegexError for a template that names no group.
    std::string replaceAllTemplate(std::string_view utf8, std::string_view replacementTemplate,
                                   const RegexLimits& limits) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::text
