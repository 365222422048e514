#pragma once
// A number the owner of a control reads and writes: the control shows get() and hands what the
// user chose to set(). The owner decides what a write does to its model.
#include <functional>

namespace tavlen {

struct NumberBinding {
    std::function<double()> get;
    std::function<void(double)> set;

    double value() const { return get ? get() : 0; }
    void write(double v) const {
        if (set) set(v);
    }
};

}  // namespace tavlen
