#pragma once
// The shape of a generation's source picture, read from the file's header.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace tavlen {

struct PellamGenerationFrame {
    // A source picture the generation run cannot use; the run reports its message.
    class Problem : public std::runtime_error {
    public:
        explicit Problem(const std::string& message) : std::runtime_error(message), message(message) {}
        std::string message;
    };

    // Width / height of the picture as it is shown: a picture stored turned by a quarter
    // (orientation 5 to 8) gives height / width. Nothing for a file that is not a regular file,
    // cannot be read as a picture, or names no positive size.
    static std::optional<double> aspectRatio(const std::filesystem::path& file);
};

}  // namespace tavlen
