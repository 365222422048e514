#pragma once
// The colour tables of the ten looks: each look's fixed grade (levels, gamma, saturation,
// contrast and a guard that keeps dark colours from lifting) baked into a lattice of 33³
// colours, a look's table at a strength, and the .cube text that the export hands to
// ffmpeg's lut3d. The preview, the covers and the export all take their colours from here.
#include "model/timeline/FilterClip.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavlen::FilterLUT {

inline constexpr int dimension = 33;
// Floats of one table: four (red, green, blue, alpha 1) per lattice point, red fastest.
inline constexpr std::size_t tableFloats = static_cast<std::size_t>(dimension) * dimension * dimension * 4;

using Table = std::vector<float>;
using SharedTable = std::shared_ptr<const Table>;

struct Grade {
    double blackRed = 0, blackGreen = 0, blackBlue = 0;
    double whiteRed = 1, whiteGreen = 1, whiteBlue = 1;
    double gammaRed = 1, gammaGreen = 1, gammaBlue = 1;
    double saturation = 1;
    double contrast = 1;
    friend bool operator==(const Grade&, const Grade&) = default;
};

Grade grade(FilterPreset preset);
// A new table of the grade; no cache.
Table makeTable(const Grade& grade);
// The table of the neutral grade: every lattice point its own colour.
const SharedTable& neutralTable();

// The full-strength tables, built once per look on first request and kept for the process.
class Cache {
public:
    static Cache& shared();
    SharedTable table(FilterPreset preset);

private:
    std::mutex lock_;
    std::unordered_map<FilterPreset, SharedTable> tables_;
};

// The table of a look at a strength: the neutral table at 0 or less, the cached full table
// at 1 or more, else the linear mix between them (a new table each call).
SharedTable cubeData(FilterPreset preset, double strength);
// The text of a 3D lookup-table file of the look at the strength.
std::string cubeFileText(FilterPreset preset, double strength);

}  // namespace tavlen::FilterLUT
