#pragma once
// The compare window's clock text: minutes, then seconds with one decimal ("1:15.3").
#include <string>

namespace tavlen {

// Negative and non-finite times read as 0. The seconds are rounded to tenths before they are
// split, so 59.96 s reads "1:00.0" and never "0:60.0".
std::string formatCompareTime(double seconds);

}  // namespace tavlen
