#pragma once
// Decodes a byte stream that arrives in chunks as UTF-8. A character split between two reads
// is carried over to the next chunk instead of spoiling both; a chunk holding bytes that are
// not UTF-8 at all is reported as invalid.
#include <optional>
#include <string>
#include <string_view>

namespace tavlen {

class Utf8Chunks {
public:
    // The text of this chunk (with any carried bytes in front), or nothing when it is not UTF-8.
    std::optional<std::string> decode(std::string_view bytes);

private:
    std::string carry_;
};

}  // namespace tavlen
