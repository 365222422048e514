#pragma once
// Numbers the export and batch tools write into their answers, whatever the process locale.
#include <string>

namespace tavlen::AIExportNumbers {

// printf's "%.Nf", without the locale.
std::string fixed(double value, int digits);
// printf's "%+.0f", without the locale.
std::string signedWhole(double value);
// Halves away from zero, to `digits` decimals.
double rounded(double value, int digits);

}  // namespace tavlen::AIExportNumbers
