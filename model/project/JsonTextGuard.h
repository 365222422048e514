#pragma once
// A cheap look at JSON text from outside (a project file, a bookmark blob) before nlohmann
// builds a tree of it. nlohmann copies and compares nested values recursively, so a document
// of 100,000 nested brackets would overflow the stack long after parsing; such text is
// refused here, before any tree exists. A NUL byte is refused too: JSON never holds one, and
// the parser would take it as the end of the text and accept whatever came before.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen::JsonTextGuard {

// Far deeper than anything the program writes (a project nests about 15 levels).
inline constexpr std::size_t kMaxDepth = 256;

// Why the text can't be handed to the parser, or nothing when it can. Brackets inside
// strings (with their escapes) don't count.
std::optional<std::string> problem(std::string_view text, std::size_t maxDepth = kMaxDepth);

}  // namespace tavlen::JsonTextGuard
