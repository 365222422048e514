// Chinese punctuation that the voice reads as ASCII marks.
#include <array>
#include <utility>

#include "TavlenKokoro/ChinesePhonemizer.h"

namespace tavlen {

// The whole string must equal a table entry; anything else, ASCII marks included, gives nothing.
// Corner brackets, title marks and square lenticular brackets all become the same straight quote,
// so opening and closing ones can't be told apart afterwards.
std::optional<std::string> ChinesePhonemizer::punctuation(std::string_view mark) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> table{{
        {"\uFF0C", ","}, {"\u3001", ","}, {"\u3002", "."}, {"\uFF01", "!"}, {"\uFF1F", "?"},
        {"\uFF1B", ";"}, {"\uFF1A", ":"}, {"\u2014", "-"}, {"\u300C", "\""}, {"\u300D", "\""},
        {"\u300E", "\""}, {"\u300F", "\""}, {"\u300A", "\""}, {"\u300B", "\""}, {"\u3010", "\""},
        {"\u3011", "\""}, {"\uFF08", "("}, {"\uFF09", ")"},
    }};
    for (const auto& [from, to] : table)
        if (from == mark) return std::string(to);
    return std::nullopt;
}

}  // namespace tavlen
