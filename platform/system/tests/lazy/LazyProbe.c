/*
 * Computes results that depend on every argument, so a value lost or misplaced in a call shows in
 * the answer.
 */
#include "LazyProbe.h"

#include <stdarg.h>

double lazy_probe_mix(int a, long b, int c, long d, int e, long f, double x0, double x1, double x2, double x3,
                      double x4, double x5, double x6, double x7, long g, double y) {
    // Distinct weights: any argument arriving in another's place changes the result.
    return a * 1.0 + b * 2.0 + c * 4.0 + d * 8.0 + e * 16.0 + f * 32.0 + x0 * 64 + x1 * 128 + x2 * 256 + x3 * 512 +
           x4 * 1024 + x5 * 2048 + x6 * 4096 + x7 * 8192 + g * 16384.0 + y * 32768;
}

double lazy_probe_sum(int count, ...) {
    va_list args;
    va_start(args, count);
    double total = 0;
    // Weighted by position: 1 then 2 gives 1 + 4 = 5, swapped they give 4.
    for (int i = 0; i < count; ++i) total += va_arg(args, double) * (i + 1);
    va_end(args);
    return total;
}

struct LazyProbeBig lazy_probe_big(long seed) {
    struct LazyProbeBig big;
    // Seed 3 fills 3, 6, 9, 12, 15, 18.
    for (int i = 0; i < 6; ++i) big.v[i] = seed * (i + 1);
    return big;
}
