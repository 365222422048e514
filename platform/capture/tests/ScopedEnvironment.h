#pragma once
// Environment variables set (or, with no value, removed) for the life of a test's private
// server, and put back as they were when it goes.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::capture::testing {

class ScopedEnvironment {
public:
    using Settings = std::vector<std::pair<std::string, std::optional<std::string>>>;

    ScopedEnvironment() = default;
    explicit ScopedEnvironment(const Settings& settings) { apply(settings); }
    ~ScopedEnvironment() { restore(); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void apply(const Settings& settings) {
        for (const auto& [name, value] : settings) {
            const char* old = std::getenv(name.c_str());
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            put(name, value);
        }
    }
    void restore() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) put(it->first, it->second);
        saved_.clear();
    }

private:
    static void put(const std::string& name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    Settings saved_;
};

}  // namespace platform::capture::testing
