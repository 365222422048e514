#pragma once
// Libraries opened when one of their functions is first called rather than at start-up: the
// stand-ins written by cmake/lazy_library_stubs.py call this on their first call.
#include <string>

namespace platform::LazyLibrary {

// The function `name` of the library `soname`, which is opened (once) if it is not yet. A
// library or function that cannot be found ends the process with a message naming it, as the
// dynamic loader would have refused to start the program.
void* symbol(const std::string& soname, const std::string& name);

// Whether the library is already in the process (opened lazily or by anything else).
bool isLoaded(const std::string& soname);

}  // namespace platform::LazyLibrary

extern "C" void* orvik_lazy_symbol(const char* soname, const char* symbol);
