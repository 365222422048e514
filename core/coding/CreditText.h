#pragma once
// The one way credit amounts are written for users and AI clients: whole amounts without a
// decimal point, others with one decimal, always with a full stop.
#include <string>

namespace tavlen {

std::string formatCredits(double credits);

}  // namespace tavlen
