#pragma once
// What the project-file benchmarks share: a folder of their own for the saved file (gone with
// the benchmark), the seconds of one call and the fastest of three, and the reference they set
// against our save and load: the saved bytes read by a plain nlohmann::json parse and that
// value dumped back to text, each timed once, fastest of three.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace bench {

inline double secondsOf(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline double fastestOfThree(const std::function<void()>& f) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) best = std::min(best, secondsOf(f));
    return best;
}

struct BenchFolder {
    std::filesystem::path path;
    BenchFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "orvik-bench-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~BenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
};

struct BareJsonReference {
    std::string bytes;      // the saved file
    nlohmann::json parsed;  // the same bytes, read by the plain parser
    double parseSeconds = 0;
    double dumpSeconds = 0;

    // `indent` as nlohmann's dump takes it: -1 compact, 2 the layout a project file has.
    explicit BareJsonReference(const std::filesystem::path& file, int indent = -1) {
        std::ostringstream text;
        text << std::ifstream(file, std::ios::binary).rdbuf();
        bytes = text.str();
        parseSeconds = fastestOfThree([&] { benchmark::DoNotOptimize(nlohmann::json::parse(bytes)); });
        parsed = nlohmann::json::parse(bytes);
        dumpSeconds = fastestOfThree([&] { benchmark::DoNotOptimize(parsed.dump(indent)); });
    }
};

}  // namespace bench
