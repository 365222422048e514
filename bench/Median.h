#pragma once
// The median of a benchmark's rounds: the middle value, or the mean of the two middle ones; and
// the spread of the rounds, their least, median and greatest.
#include <algorithm>
#include <vector>

namespace bench {

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Spread {
    double low = 0, middle = 0, high = 0;
};

inline Spread spread(const std::vector<double>& values) {
    if (values.empty()) return {};
    return {*std::min_element(values.begin(), values.end()), median(values),
            *std::max_element(values.begin(), values.end())};
}

}  // namespace bench
