#pragma once
// A small library whose functions take their arguments in every way the x86-64 calling
// convention passes them, called through lazily loading stand-ins by the tests.
#ifdef __cplusplus
extern "C" {
#endif

struct LazyProbeBig {
    long v[6];
};

// Six integer registers, eight vector registers and two arguments on the stack.
double lazy_probe_mix(int a, long b, int c, long d, int e, long f, double x0, double x1, double x2, double x3,
                      double x4, double x5, double x6, double x7, long g, double y);
// A variadic call: the count of vector registers used travels in al.
double lazy_probe_sum(int count, ...);
// Returned in memory through a hidden first argument.
struct LazyProbeBig lazy_probe_big(long seed);
// A function of a library that is never where the program looks for it.
int lazy_absent_answer(void);

#ifdef __cplusplus
}
#endif
