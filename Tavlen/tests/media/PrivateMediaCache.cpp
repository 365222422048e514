#include "PrivateMediaCache.h"

#include "Tavlen/media/optimized/OptimizedMediaStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace mediatest {

namespace {

const std::filesystem::path& privateFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvik-test-cache-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();  // no private folder: never fall back on the real cache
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
