// The runtime options that every program of the sanitized build starts with. ASAN_OPTIONS and
// LSAN_OPTIONS given at run time add to them, and win for an option they name as well.
//
// intercept_tls_get_addr=0: the runtime's record of the thread-local blocks of libraries opened
// at run time (Qt's plug-ins, ALSA's) mistakes a block that the C library allocated 16 bytes
// past a page boundary for one with the header older C libraries put before it, and takes a
// made-up range from the bytes there. The leak check at exit then faults reading that range and
// ends the process with status 1, though nothing leaked. Those blocks are the dynamic loader's
// allocations, which the leak check holds reachable and scans all the same: nothing it would
// find is lost.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
