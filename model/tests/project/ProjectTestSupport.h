#pragma once
// Temporary folders, small files and environment variables for tests; the project tests' own, and
// shared by the other modules' tests.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>
#include <unistd.h>

namespace tavlen::testing {

// A fresh folder in the temporary folder ($TMPDIR), removed with everything in it when the object
// goes. A test's scratch lives in one as a member or local; a test program's shared scratch in a
// function-local static one, removed when the program ends.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "orvik-project") {
        std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        char* made = ::mkdtemp(tmpl.data());
        path_ = made ? std::filesystem::path(made) : std::filesystem::path();
        // Resolve /tmp symlinks once so paths compare equal to canonical ones.
        path_ = std::filesystem::canonical(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

private:
    std::filesystem::path path_;
};

// A fresh folder in the temporary folder for whoever runs now, removed when that ends, passed or
// failed: the running test case, else the suite being set up (SetUpTestSuite), else the program.
// For scratch handed out as a bare path, where no object of the test could own it.
inline std::filesystem::path caseFolder(const std::string& prefix) {
    class Remover final : public ::testing::EmptyTestEventListener {
    public:
        enum Owner { kCase, kSuite, kProgram };
        void add(Owner owner, std::filesystem::path folder) {
            std::lock_guard<std::mutex> lock(mutex_);
            made_.push_back({owner, std::move(folder)});
        }
        void OnTestEnd(const ::testing::TestInfo&) override { remove(kCase); }
        void OnTestSuiteEnd(const ::testing::TestSuite&) override { remove(kSuite); }
        // Again at the end, for what a thread a case left running wrote after its case.
        void OnTestProgramEnd(const ::testing::UnitTest&) override {
            remove(kProgram);
            std::lock_guard<std::mutex> lock(mutex_);
            for (const auto& folder : removed_) {
                std::error_code ec;
                std::filesystem::remove_all(folder, ec);
            }
        }

    private:
        // A folder made for a case is removed with the case, and so on outwards.
        void remove(Owner upTo) {
            std::vector<std::filesystem::path> gone;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (auto it = made_.begin(); it != made_.end();) {
                    if (it->first <= upTo) {
                        gone.push_back(std::move(it->second));
                        it = made_.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
            for (const auto& folder : gone) {
                std::error_code ec;
                std::filesystem::remove_all(folder, ec);
            }
            std::lock_guard<std::mutex> lock(mutex_);
            removed_.insert(removed_.end(), gone.begin(), gone.end());
        }
        std::mutex mutex_;
        std::vector<std::pair<Owner, std::filesystem::path>> made_;
        std::vector<std::filesystem::path> removed_;
    };
    // gtest owns and deletes its listeners.
    static Remover* const remover = [] {
        auto* r = new Remover;
        ::testing::UnitTest::GetInstance()->listeners().Append(r);
        return r;
    }();
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data()))
        throw std::filesystem::filesystem_error("no scratch folder", tmpl, std::error_code(errno, std::generic_category()));
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    remover->add(unit.current_test_info() ? Remover::kCase : unit.current_test_suite() ? Remover::kSuite : Remover::kProgram,
                 tmpl);
    return tmpl;
}

inline std::filesystem::path writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace tavlen::testing
