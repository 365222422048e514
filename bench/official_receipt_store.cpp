// links: TavlenCloud
// The paid film receipts on disk: 1,000 cycles of creating a receipt and then replacing it by its
// admitted successor, through the store (validation, name check, lock, read-back of the stored
// receipt, succession check, crash-safe write), beside a bare loop that does only the same file
// work for the same bytes: per write, open a new file exclusively, write, fsync, rename, fsync the
// folder. Both run in turn, cycle by cycle, on the same file system, each in a fresh folder.
// The counters give the times and "ours_over_bare_write".
#include "Tavlen/cloud/film/PellamOfficialReceipt.h"
#include "Tavlen/cloud/film/PellamOfficialReceiptStore.h"
#include "Tavlen/tests/cloud/film/ReceiptFixtures.h"
#include "bench/SideBySide.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tavlen::PellamOfficialReceipt;
using tavlen::PellamOfficialReceiptStore;

constexpr int kCycles = 1000;

fs::path madeFolder;  // removed at the end

// The record tests' created and admitted receipts, one operation per cycle.
PellamOfficialReceipt receiptFor(int i) {
    PellamOfficialReceipt r = receipttest::createdReceipt();
    r.idempotencyKey = "shot-" + std::to_string(i);
    r.stem = "Shot " + std::to_string(i);
    return r;
}

PellamOfficialReceipt admitted(const PellamOfficialReceipt& created) {
    PellamOfficialReceipt r = receipttest::admittedReceipt();
    r.idempotencyKey = created.idempotencyKey;
    r.stem = created.stem;
    return r;
}

// The bare reference of one write: the same calls the store's write makes, nothing else.
bool bareWrite(const fs::path& folder, const fs::path& target, const std::string& bytes, int serial) {
    const fs::path temporary = folder / (".bare-" + std::to_string(serial));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    ok = ::fsync(dir) == 0 && ok;
    return ::close(dir) == 0 && ok;
}

void BM_ThousandCreateAndUpdateCyclesBesideBareWrites(benchmark::State& state) {
    char pattern[] = "/var/tmp/orvik-receipt-bench-XXXXXX";
    if (!::mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    madeFolder = pattern;
    std::vector<PellamOfficialReceipt> created, updated;
    std::vector<std::string> createdBytes, updatedBytes;
    for (int i = 0; i < kCycles; ++i) {
        created.push_back(receiptFor(i));
        updated.push_back(admitted(created.back()));
        createdBytes.push_back(created.back().encodedData());
        updatedBytes.push_back(updated.back().encodedData());
    }

    bench::SideBySide sides("bare_write");
    int round = 0;
    for (auto _ : state) {
        ++round;
        const fs::path ours = madeFolder / ("store-" + std::to_string(round));
        const fs::path bare = madeFolder / ("bare-" + std::to_string(round));
        ::setenv("XDG_DATA_HOME", ours.c_str(), 1);
        fs::create_directories(bare);
        const fs::path folder = PellamOfficialReceiptStore::folder();
        std::vector<fs::path> files, bareFiles;
        for (int i = 0; i < kCycles; ++i) {
            files.push_back(folder / PellamOfficialReceiptStore::fileName(created[i]));
            bareFiles.push_back(bare / files.back().filename());
        }
        // Cycle by cycle in turn, so a change in the disk's load (the machine is shared) falls on
        // both sides alike.
        bool ok = true;
        for (int i = 0; i < kCycles && ok; ++i) {
            sides.round(
                [&] {
                    try {
                        PellamOfficialReceiptStore::create(created[i], files[i]);
                        PellamOfficialReceiptStore::replace(files[i], updated[i]);
                    } catch (const std::exception& e) {
                        state.SkipWithError(e.what());
                        ok = false;
                    }
                },
                [&] {
                    ok = ok && bareWrite(bare, bareFiles[i], createdBytes[i], 2 * i) &&
                         bareWrite(bare, bareFiles[i], updatedBytes[i], 2 * i + 1);
                });
        }
        if (!ok) {
            state.SkipWithError("a write failed");
            break;
        }
        std::error_code ec;
        fs::remove_all(ours, ec);
        fs::remove_all(bare, ec);
    }
    sides.report(state);
    state.counters["cycles"] = kCycles;
}
BENCHMARK(BM_ThousandCreateAndUpdateCyclesBesideBareWrites)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    if (!madeFolder.empty()) fs::remove_all(madeFolder, ec);
    return 0;
}
