/*
 * Writes a file of pseudo-random bytes block by block, so its size is not bound by memory.
 */
#include "Tavlen/tests/cloud/transfer/PatternFile.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace transfertest {

namespace fs = std::filesystem;

void writePatternFile(const fs::path& file, std::int64_t bytes, std::uint64_t seed) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::vector<std::uint64_t> block(1 << 17);
    // The 1 keeps seed 0 from starting at zero, where the shifts below would stay forever.
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (std::int64_t left = bytes; left > 0;) {
        for (std::uint64_t& word : block) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            word = x;
        }
        // A block is 1 MiB; the last one is cut to what is left.
        const std::int64_t take = std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size() * 8));
        out.write(reinterpret_cast<const char*>(block.data()), take);
        left -= take;
    }
}

}  // namespace transfertest
