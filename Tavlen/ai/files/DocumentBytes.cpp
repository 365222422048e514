#include "Tavlen/ai/files/DocumentText.h"

#include <cerrno>
#include <fstream>
#include <system_error>

namespace tavlen::DocumentText {

namespace fs = std::filesystem;

std::string fileBytes(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    if (error) throw ReadError(error.message());
    if (size > mostBytes) throw ReadError("it is larger than Orvik reads at once");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ReadError(std::error_code(errno, std::generic_category()).message());
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

}  // namespace tavlen::DocumentText
