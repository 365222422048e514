// links: TavlenVoice
// The voice pack's proof of a downloaded file: SHA-256 of a 200 MB file in 1 MiB reads
// (KokoroVoiceManifest::sha256Hex), beside coreutils' sha256sum on the same file, in turn
// within each iteration, the file warm in the page cache for both. The counters give the times
// and "ours_over_sha256sum"; the two digests are compared once.
#include "Tavlen/voice/pack/KokoroVoiceManifest.h"
#include "bench/ChildTimes.h"
#include "bench/SideBySide.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <stdlib.h>

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kBytes = 200u << 20;

struct Rig {
    fs::path folder;
    fs::path file;
};

fs::path madeFolder;  // removed at the end, when the benchmark ran

Rig& rig() {
    static Rig r = [] {
        Rig made;
        char pattern[] = "/var/tmp/orvik-voice-hash-bench-XXXXXX";
        if (!::mkdtemp(pattern)) return made;
        made.folder = pattern;
        madeFolder = made.folder;
        made.file = made.folder / "model.bin";
        std::ofstream out(made.file, std::ios::binary);
        std::mt19937_64 random(42);
        std::vector<std::uint64_t> block((1u << 20) / sizeof(std::uint64_t));
        for (std::size_t written = 0; written < kBytes; written += block.size() * sizeof(std::uint64_t)) {
            for (auto& word : block) word = random();
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * sizeof(std::uint64_t)));
        }
        return made;
    }();
    return r;
}

std::string sha256sumOf(const fs::path& file) {
    FILE* pipe = ::popen(("sha256sum '" + file.string() + "'").c_str(), "r");
    if (!pipe) return {};
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    return read ? std::string(line).substr(0, 64) : std::string{};
}

void BM_TwoHundredMegabytesBesideSha256sum(benchmark::State& state) {
    Rig& r = rig();
    if (r.file.empty() || fs::file_size(r.file) != kBytes) {
        state.SkipWithError("the 200 MB file could not be written");
        return;
    }
    const std::string reference = sha256sumOf(r.file);
    if (reference.size() != 64 || tavlen::KokoroVoiceManifest::sha256Hex(r.file) != reference) {
        state.SkipWithError("sha256sum is missing or the digests differ");
        return;
    }
    bench::SideBySide sides("sha256sum");
    for (auto _ : state) {
        bool ok = true;
        sides.round([&] { ok = tavlen::KokoroVoiceManifest::sha256Hex(r.file).size() == 64; },
                    [&] { ok = bench::runTimed({"sha256sum", r.file.string()}).wall >= 0 && ok; });
        if (!ok) {
            state.SkipWithError("a digest failed");
            break;
        }
    }
    sides.report(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_TwoHundredMegabytesBesideSha256sum)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    if (!madeFolder.empty()) fs::remove_all(madeFolder, ec);
    return 0;
}
