#pragma once
// The colour grade in effect (looks with their strengths, in order) and the function that
// applies one look to a picture, which the looks' owner hands in.
#include <QImage>

#include <functional>
#include <string>
#include <vector>

namespace tavlen {

struct FilterStack {
    struct Entry {
        std::string preset;
        double strength = 1;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    std::vector<Entry> entries;
    friend bool operator==(const FilterStack&, const FilterStack&) = default;
};

// Applies one look at a strength to a picture in place.
using LookFilter = std::function<void(QImage& image, const std::string& preset, double strength)>;

}  // namespace tavlen
