#include "core/coding/CreditText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace tavlen {
namespace {

struct CreditCase {
    double credits;
    const char* text;
};

// The AI reads these numbers back: a German locale (which Qt takes from the environment) must not
// turn "12.5" into "12,5".
TEST(CreditText, WholeAmountsHaveNoPointOthersOneDecimalWhateverTheLocale) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    const CreditCase cases[] = {
        {12, "12"},   {12.5, "12.5"}, {4.26, "4.3"},          {2.96, "3.0"},       {0.04, "0.0"},
        {0, "0"},     {-0.0, "0"},    {1000000, "1000000"},   {995.5, "995.5"},    {1e15, "1000000000000000"},
        {1e20, "100000000000000000000"},
    };
    for (const CreditCase& c : cases) EXPECT_EQ(formatCredits(c.credits), c.text) << c.credits;
    std::setlocale(LC_ALL, previous.c_str());
    if (!german && std::getenv("CI")) FAIL() << "the de_DE.UTF-8 locale is not installed (locales-all)";
}

}  // namespace
}  // namespace tavlen
