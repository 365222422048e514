#pragma once
// Splits the rows (or columns) of a picture over a few threads that the call starts and joins
// before it returns, for the picture filters that work row by row.
#include <functional>

namespace platform::media {

// The threads a filter uses for `rows` rows: `wanted` when positive, else the cores (at most
// eight), and never more than one per 16 rows.
int parallelThreadCount(int wanted, int rows);
// The cores this process may run on (its affinity, so a process held to two cores counts two).
int usableCores();
// Runs body(first, last) over [0, count) in contiguous parts, one thread each, joined here.
void parallelRows(int count, int threads, const std::function<void(int, int)>& body);

}  // namespace platform::media
