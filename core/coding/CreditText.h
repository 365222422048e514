#pragma once
// The one way credit amounts and their dollar costs are written for users and AI clients: whole
// credit amounts without a decimal point, others with one decimal; always with a full stop.
#include <string>

namespace tavlen {

std::string formatCredits(double credits);

// "$1.50" from a cent up and for 0 ("$0.00"); below a cent four decimals without trailing zeros
// ("$0.005", "$0.0012", 0.00999 gives "$0.01"). An amount above 0 too small to show a digit at
// four decimals reads "<$0.0001"; a negative or non-finite amount, which no cost can be, "—".
std::string formatUSD(double dollars);

}  // namespace tavlen
