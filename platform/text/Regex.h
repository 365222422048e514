#pragma once
// ICU regular expressions over UTF-8 text. Offsets in results are UTF-8 byte offsets.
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

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::text
