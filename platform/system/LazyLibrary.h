#pragma once
// Libraries opened when one of their functions is first called rather than at start-up: the
// stand-ins written by cmake/lazy_library_stubs.py call this on their first call.
#include <functional>
#include <string>

namespace platform::LazyLibrary {

// The function `name` of the library `soname`, which is opened (once) if it is not yet. A
// library or function that cannot be found ends the process with a message naming it, as the
// dynamic loader would have refused to start the program.
void* symbol(const std::string& soname, const std::string& name);

// Whether the library is already in the process (opened lazily or by anything else).
bool isLoaded(const std::string& soname);

// Runs `prepare` once `soname` is in the process: at once when it already is, else when the
// stand-ins' first opening of it (or of a library that brings it along) has loaded it, before
// the function asked for is handed out. For set-up a library needs before anything else calls
// it, without loading it at start-up to do so.
void whenLoaded(const std::string& soname, std::function<void()> prepare);

}  // namespace platform::LazyLibrary

extern "C" void* orvik_lazy_symbol(const char* soname, const char* symbol);
