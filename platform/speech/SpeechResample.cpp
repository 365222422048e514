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

// This thread's resampler for one pair of rates, kept between calls: making one builds its
// filter bank, which costs more than resampling a short piece of speech. swr_init puts a kept
// one back at its start (no history, no delay) and keeps the bank while the rates stay the same.
SwrContext* resamplerFor(int fromRate, int toRate) {
    struct Kept {
        std::unique_ptr<SwrContext, SwrFree> context;
        int from = 0;
        int to = 0;
    };
    thread_local Kept kept;
    if (!kept.context || kept.from != fromRate || kept.to != toRate) {
        kept.context.reset();
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        SwrContext* raw = nullptr;
        if (swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, toRate, &mono, AV_SAMPLE_FMT_FLT, fromRate, 0, nullptr) <
                0 ||
            !raw)
            throw SpeechError("The audio resampler could not be set up.");
        kept = {std::unique_ptr<SwrContext, SwrFree>(raw), fromRate, toRate};
    }
    if (swr_init(kept.context.get()) < 0) {
        kept.context.reset();
        throw SpeechError("The audio resampler could not be set up.");
    }
    return kept.context.get();
}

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

    SwrContext* const context = resamplerFor(fromRate, toRate);
    const int inCount = static_cast<int>(samples.size());
    const std::int64_t room = av_rescale_rnd(swr_get_delay(context, fromRate) + inCount, toRate, fromRate,
                                             AV_ROUND_UP) + 64;
    std::vector<float> out(static_cast<std::size_t>(room));
    // In blocks, each offered only the room its own output needs: the resampler makes (and
    // zeroes) buffers of its own as long as the input it is handed and the room it is offered.
    constexpr int block = 8192;
    std::size_t produced = 0;
    auto convert = [&](const float* input, int count) {
        const std::int64_t left = room - static_cast<std::int64_t>(produced);
        const std::int64_t needs =
            av_rescale_rnd(swr_get_delay(context, fromRate) + count, toRate, fromRate, AV_ROUND_UP) + 16;
        auto* outData = reinterpret_cast<std::uint8_t*>(out.data() + produced);
        const auto* inData = reinterpret_cast<const std::uint8_t*>(input);
        const int converted = swr_convert(context, &outData, static_cast<int>(std::min(left, needs)),
                                          input ? &inData : nullptr, count);
        if (converted < 0) throw SpeechError("The audio could not be resampled.");
        produced += static_cast<std::size_t>(converted);
        return converted;
    };
    for (int at = 0; at < inCount; at += block) convert(samples.data() + at, std::min(block, inCount - at));
    // The filter's tail.
    while (produced < out.size() && convert(nullptr, 0) > 0) {
    }
    out.resize(produced);
    return out;
}

}  // namespace platform::speech
