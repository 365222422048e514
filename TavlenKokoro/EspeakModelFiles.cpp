/*
 * Reads a size-limited JSON file into memory and parses it, turning each failure it checks for
 * into one form of error message that shows only the file's name, not its folder.
 */
#include "TavlenKokoro/EspeakModelFiles.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/system/RegularFile.h"
#include "platform/text/Elided.h"

namespace tavlen::espeakfiles {

std::string shown(const std::filesystem::path& path) { return platform::text::middleElided(path.string(), 120); }

nlohmann::json readJson(const std::filesystem::path& file, std::size_t maxBytes) {
    const std::string name = shown(file.filename());
    // Returns the exception instead of throwing it, so each check below visibly ends in a throw.
    auto refuse = [&](const std::string& why) {
        return std::runtime_error("The voice model's " + name + " can't be read: " + why);
    };
    if (const auto problem = platform::RegularFile::problem(file)) throw refuse(*problem);
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) throw refuse(ec.message() + ".");
    if (size > maxBytes) throw refuse("it is larger than " + std::to_string(maxBytes / 1024) + " KiB.");
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) throw refuse("it could not be read.");
    // Checked again on the bytes actually read, because the file can grow after its size was
    // taken.
    if (text.size() > maxBytes) throw refuse("it is larger than " + std::to_string(maxBytes / 1024) + " KiB.");
    // With exceptions switched off, bad JSON gives a discarded value, which must be tested before
    // use.
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded()) throw refuse("it is not valid JSON.");
    return parsed;
}

}  // namespace tavlen::espeakfiles
