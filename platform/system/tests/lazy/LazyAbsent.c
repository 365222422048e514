/*
 * Defines a function that takes no arguments and returns a constant.
 */
#include "LazyProbe.h"

int lazy_absent_answer(void) { return 42; }
