#pragma once
// A child's command as one line a POSIX shell reads back into the very same words, for the
// user to copy and run by hand.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

struct CommandLine {
    std::filesystem::path executable;  // absolute
    std::vector<std::string> arguments;
    // The folder the child runs in; the shell text starts with a "cd" into it.
    std::optional<std::filesystem::path> workingDirectory;

    bool operator==(const CommandLine&) const = default;

    // Executable and arguments, in the order the child receives them.
    std::vector<std::string> words() const;
    // The words, each quoted for sh only when it needs it, joined by spaces.
    std::string text() const;

    // One word as sh reads it back unchanged (single quotes, a quote written as '\'').
    static std::string shellQuoted(std::string_view word);
};

}  // namespace tavlen
