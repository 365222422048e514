#pragma once
// Holding a record that comes from outside (a file brought in) where its saved form's reader
// would hold it: each number of a row with a clamp within that clamp, and a number that is not
// finite at its row's default, as the save writes it. What the record then holds is what the
// project file opens with, so nothing read from outside is put right at the next opening.
// Include from .cpp files that hold a table only.
#include "core/coding/FieldTable.h"

#include <cmath>
#include <string_view>

namespace tavlen::coding {

// Tells `held(key, before, after)` of each number it changed.
template <class R, class Held, class... F>
void holdFields(R& record, const Table<F...>& t, const Held& held) {
    t.each([&](const auto& f) {
        using T = typename std::decay_t<decltype(f)>::Value;
        if constexpr (std::is_same_v<T, double>) {
            double& v = record.*(f.member);
            const double before = v;
            if (!std::isfinite(v)) v = f.fallbackFor ? f.fallbackFor(record) : f.fallback;
            if (f.clamp) v = f.clamp(v);
            if (!(v == before)) held(std::string_view(f.key), before, v);
        }
    });
}

}  // namespace tavlen::coding
