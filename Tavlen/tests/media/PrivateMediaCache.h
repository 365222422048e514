#pragma once
// The optimized media cache of a test process lies in a temporary folder of its own, set
// before the first test runs: a test that starts a live preview never writes into the user's
// ~/.cache/Tavlen/OptimizedMedia. A test that points the store elsewhere puts it back here.
#include <filesystem>

namespace mediatest {

// The process's own cache folder (made on first use, removed when the test run ends).
const std::filesystem::path& privateOptimizedMediaRoot();

}  // namespace mediatest
