#include "PrivateMediaCache.h"

#include "Tavlen/media/optimized/OptimizedMediaStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace mediatest {

namespace {

// A test program started by another one (cases run in a child on an X server, a helper program
// the case ends itself) makes its folder inside its parent's: the parent removes it with its own,
// also when the child was killed before it could.
constexpr const char* kParentFolder = "ORVIK_TEST_CACHE_PARENT";

const std::filesystem::path& privateFolder() {
    static const std::filesystem::path folder = [] {
        std::error_code ec;
        const char* parent = std::getenv(kParentFolder);
        const std::filesystem::path in = parent && std::filesystem::is_directory(parent, ec)
                                             ? std::filesystem::path(parent)
                                             : std::filesystem::temp_directory_path();
        std::string pattern = (in / "orvik-test-cache-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();  // no private folder: never fall back on the real cache
        ::setenv(kParentFolder, pattern.c_str(), 1);
        return std::filesystem::path(pattern);
    }();
    return folder;
}

class PrivateCacheEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { tavlen::OptimizedMediaStore::setRootOverride(privateOptimizedMediaRoot()); }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(privateFolder(), ec);
    }
};

[[maybe_unused]] const ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new PrivateCacheEnvironment);

}  // namespace

const std::filesystem::path& privateOptimizedMediaRoot() {
    static const std::filesystem::path root = privateFolder() / "Tavlen" / "OptimizedMedia";
    return root;
}

}  // namespace mediatest
