#include "core/coding/CreditText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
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

struct USDCase {
    double dollars;
    const char* text;
};

// From a cent up two decimals, below it four without trailing zeros; amounts too small for four
// decimals and amounts no cost can be get their own texts in place of "$0." and "$-0.5".
TEST(CreditText, DollarsShowCentsOrFourDecimalsBelowACentWhateverTheLocale) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    const USDCase cases[] = {
        {0, "$0.00"},          {-0.0, "$0.00"},       {1.5, "$1.50"},        {0.01, "$0.01"},
        {0.005, "$0.005"},     {0.0012, "$0.0012"},   {0.00999, "$0.01"},    {12345.678, "$12345.68"},
        {0.0001, "$0.0001"},   {0.00006, "$0.0001"},  {0.00004, "<$0.0001"}, {1e-12, "<$0.0001"},
        {-0.5, "—"},           {-0.00001, "—"},       {std::nan(""), "—"},   {HUGE_VAL, "—"},
    };
    for (const USDCase& c : cases) EXPECT_EQ(formatUSD(c.dollars), c.text) << c.dollars;
    std::setlocale(LC_ALL, previous.c_str());
    if (!german && std::getenv("CI")) FAIL() << "the de_DE.UTF-8 locale is not installed (locales-all)";
}

}  // namespace
}  // namespace tavlen
