// links: TavlenAI
// The m4a of a rendered 10 s sound effect written through writeSoundEffectAudio, beside the
// ffmpeg executable encoding the same samples (a 32-bit float WAV) with its AAC encoder at
// 160 kbit/s, in the same run. Reported: the wall seconds of each and their ratio.
#include "Tavlen/ai/audio/AIGeneratedAudio.h"
#include "Tavlen/tools/soundeffects/SoundEffectSynth.h"

#include "bench/MediaBenchFiles.h"
#include "bench/SideBySide.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A WAVE_FORMAT_IEEE_FLOAT file of interleaved channels.
void writeFloatWav(const std::vector<std::vector<float>>& channels, int rate, const fs::path& file) {
    // The channel count and frame count come from the first channel, so the caller must pass at
    // least one channel, and the others must be no shorter than the first.
    const auto count = static_cast<std::uint16_t>(channels.size());
    const auto frames = static_cast<std::uint32_t>(channels.front().size());
    // Four bytes per sample: two channels of 480,000 frames give 3,840,000 bytes. The header's
    // size fields are 32 bits wide, so the samples must stay below 4 GiB.
    const std::uint32_t data = frames * count * 4;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // Bytes go out in the machine's own order, which is the order WAV expects on a little-endian
    // machine.
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the fmt chunk and 8
    // for the data chunk's header make the 36.
    u32(36 + data);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(3);
    u16(count);
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate) * count * 4);
    u16(static_cast<std::uint16_t>(count * 4));
    u16(32);
    out.write("data", 4);
    u32(data);
    for (std::uint32_t i = 0; i < frames; ++i)
        for (const auto& channel : channels) out.write(reinterpret_cast<const char*>(&channel[i]), 4);
}

void BM_SoundEffectM4AAgainstFFmpeg(benchmark::State& state) {
    tavlen::SoundEffectParameters parameters;
    parameters.preset = tavlen::SoundEffectPreset::riser;
    parameters.duration = 10;
    const auto channels = tavlen::SoundEffectSynth::render(parameters).audio.floatChannels();
    // The process id keeps two runs at the same time out of each other's files.
    const fs::path folder = fs::temp_directory_path() / ("orvik-bench-sfx-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path wav = folder / "effect.wav";
    // Written before the loop, so ffmpeg's side pays for reading the WAV but not for making it.
    writeFloatWav(channels, 48000, wav);
    bench::SideBySide sides("ffmpeg");
    for (auto _ : state) {
        sides.round([&] { tavlen::writeSoundEffectAudio(channels, 48000, folder / "ours.m4a"); },
                    [&] {
                        // -y lets each iteration replace the last one's output, and -nostdin keeps
                        // ffmpeg off the terminal's input.
                        if (bench::runQuietly({"ffmpeg", "-nostdin", "-y", "-v", "error", "-i", "file:" + wav.string(),
                                               "-c:a", "aac", "-b:a", "160k", (folder / "ffmpeg.m4a").string()}) != 0)
                            state.SkipWithError("ffmpeg failed");
                    });
    }
    sides.report(state);
    fs::remove_all(folder);
}
BENCHMARK(BM_SoundEffectM4AAgainstFFmpeg)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
