#include "platform/speech/SpeechResample.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <memory>

#include "platform/speech/EspeakSpeech.h"

namespace platform::speech {

namespace {

struct SwrFree {
    void operator()(SwrContext* context) const { swr_free(&context); }
};

}  // namespace

std::vector<float> resampleMono(const std::vector<float>& samples, int fromRate, int toRate) {
    constexpr int lowest = 1000;
    constexpr int highest = 384000;
    if (fromRate < lowest || fromRate > highest || toRate < lowest || toRate > highest)
        throw SpeechError("Audio can't be resampled from " + std::to_string(fromRate) + " to " +
                          std::to_string(toRate) + " samples per second.");
    if (fromRate == toRate || samples.empty()) return samples;
    if (samples.size() > static_cast<std::size_t>(INT32_MAX / 2))
        throw SpeechError("The audio is too long to resample.");

    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* raw = nullptr;
    if (swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, toRate, &mono, AV_SAMPLE_FMT_FLT, fromRate, 0, nullptr) < 0 ||
        !raw)
        throw SpeechError("The audio resampler could not be set up.");
    std::unique_ptr<SwrContext, SwrFree> context(raw);
    if (swr_init(context.get()) < 0) throw SpeechError("The audio resampler could not be set up.");

    const int inCount = static_cast<int>(samples.size());
    const std::int64_t room = av_rescale_rnd(swr_get_delay(context.get(), fromRate) + inCount, toRate, fromRate,
                                             AV_ROUND_UP) + 64;
    std::vector<float> out(static_cast<std::size_t>(room));
    // In blocks: handed the whole piece at once, the resampler makes (and zeroes) buffers of its
    // own as long as the piece.
    constexpr int block = 8192;
    std::size_t produced = 0;
    for (int at = 0; at < inCount; at += block) {
        const int count = std::min(block, inCount - at);
        auto* outData = reinterpret_cast<std::uint8_t*>(out.data() + produced);
        const auto* inData = reinterpret_cast<const std::uint8_t*>(samples.data() + at);
        const int converted = swr_convert(context.get(), &outData, static_cast<int>(room - static_cast<std::int64_t>(produced)),
                                          &inData, count);
        if (converted < 0) throw SpeechError("The audio could not be resampled.");
        produced += static_cast<std::size_t>(converted);
    }
    // The filter's tail.
    auto* tailData = reinterpret_cast<std::uint8_t*>(out.data() + produced);
    const int tail =
        swr_convert(context.get(), &tailData, static_cast<int>(room - static_cast<std::int64_t>(produced)), nullptr, 0);
    if (tail < 0) throw SpeechError("The audio could not be resampled.");
    produced += static_cast<std::size_t>(tail);
    out.resize(produced);
    return out;
}

}  // namespace platform::speech
