/*
 * Changes the tempo of a source by pushing decoded chunks through a libavfilter graph and queueing
 * what comes out. read() feeds chunks until the queue holds enough or the input ends, then copies
 * from the queue's front. It also tracks which source frame the next output belongs to, so a
 * request that follows on continues and one elsewhere makes seek() rebuild the graph and empty the
 * queue. The graph, the queue and the counters describe one run since the last seek and must be
 * reset together.
 */
#include "platform/audio/AudioTimeStretchReader.h"

#include "platform/audio/AudioFormat.h"
#include "platform/media/AudioSampleReader.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace platform::audio {

namespace {
constexpr std::int64_t kInputChunk = 2048;

// "atempo=F" steps whose product is `speed`: one step takes 0.5 to 100.
std::string tempoChain(double speed) {
    std::string chain;
    // For 0.2 the speed goes to 0.4 and then 0.8, giving two half steps and a last step of
    // 800000000/1000000000; 0.5 * 0.5 * 0.8 is 0.2 again.
    while (speed < 0.5) {
        chain += "atempo=1/2,";
        speed /= 0.5;
    }
    // As a ratio of whole numbers: libavfilter reads a decimal number with the locale's point.
    char step[64];
    std::snprintf(step, sizeof step, "atempo=%lld/1000000000", static_cast<long long>(std::llround(speed * 1e9)));
    return chain + step;
}
}  // namespace

// Owns the filter graph and one frame reused for each output. The source and sink belong to the
// graph and are freed with it.
struct AudioTimeStretchReader::Graph {
    AVFilterGraph* graph = nullptr;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    AVFrame* frame = nullptr;
    bool ended = false;  // the sink gave its end

    ~Graph() {
        av_frame_free(&frame);
        avfilter_graph_free(&graph);
    }

    // Nothing when the graph cannot be made.
    static std::unique_ptr<Graph> make(int channels, double speed) {
        auto g = std::make_unique<Graph>();
        g->graph = avfilter_graph_alloc();
        g->frame = av_frame_alloc();
        if (!g->graph || !g->frame) return nullptr;
        g->graph->nb_threads = 1;
        // The time base of one frame lets feedOnce() use plain frame counts as timestamps. Format,
        // rate and layout must match the frames built there.
        const std::string args = "time_base=1/" + std::to_string(kEngineRate) + ":sample_rate=" +
                                 std::to_string(kEngineRate) + ":sample_fmt=fltp:channel_layout=" +
                                 (channels == 1 ? "mono" : "stereo");
        if (avfilter_graph_create_filter(&g->source, avfilter_get_by_name("abuffer"), "in", args.c_str(), nullptr,
                                         g->graph) < 0 ||
            avfilter_graph_create_filter(&g->sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                         g->graph) < 0)
            return nullptr;
        // Pins the sink to planar float, because drain() reads each channel's plane as float.
        const AVSampleFormat formats[] = {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_NONE};
        if (av_opt_set_int_list(g->sink, "sample_fmts", formats, AV_SAMPLE_FMT_NONE, AV_OPT_SEARCH_CHILDREN) < 0)
            return nullptr;
        // The names are seen from outside the chain: `outputs` is the source's open end, which
        // feeds the chain's input, and `inputs` is the sink's open end, which takes the chain's
        // result.
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        if (!outputs || !inputs) {
            avfilter_inout_free(&outputs);
            avfilter_inout_free(&inputs);
            return nullptr;
        }
        outputs->name = av_strdup("in");
        outputs->filter_ctx = g->source;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = g->sink;
        const int parsed = avfilter_graph_parse_ptr(g->graph, tempoChain(speed).c_str(), &inputs, &outputs, nullptr);
        // Parsing updates both lists to what is still unlinked, so they are freed whether it
        // succeeded or not.
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        if (parsed < 0 || avfilter_graph_config(g->graph, nullptr) < 0) return nullptr;
        return g;
    }
};

std::unique_ptr<AudioTimeStretchReader> AudioTimeStretchReader::open(const std::filesystem::path& url, double speed) {
    std::unique_ptr<AudioTimeStretchReader> r(new AudioTimeStretchReader());
    try {
        // This reader only finds the channel count and duration; the one that is kept is opened
        // with the matching layout, so mono is stretched as one channel.
        media::AudioSampleReader probe(url, {kEngineRate, 2});
        r->channels_ = probe.sourceChannels() == 1 ? 1 : 2;
        r->duration_ = probe.duration();
    } catch (...) {
        return nullptr;
    }
    try {
        r->file_ = std::make_unique<media::AudioSampleReader>(url, media::AudioSampleReader::Options{kEngineRate, r->channels_, kDecoderThreads});
    } catch (...) {
        return nullptr;
    }
    r->speed_ = std::max(speed, 0.05);
    r->graph_ = Graph::make(r->channels_, r->speed_);
    if (!r->graph_) return nullptr;
    r->interleaved_.resize(static_cast<std::size_t>(kInputChunk * r->channels_));
    return r;
}

AudioTimeStretchReader::~AudioTimeStretchReader() = default;

// Moves the output that is ready from the sink to the queue. True means that the graph wants more
// input or has ended; false means an error.
bool AudioTimeStretchReader::drain() {
    Graph& g = *graph_;
    for (;;) {
        const int rc = av_buffersink_get_frame(g.sink, g.frame);
        if (rc == AVERROR(EAGAIN)) return true;
        if (rc == AVERROR_EOF) {
            g.ended = true;
            return true;
        }
        if (rc < 0) return false;
        // Read frames are dropped from the front only now and then, so appending stays cheap.
        if (outStart_ > 0 && outStart_ >= outL_.size() / 2) {
            outL_.erase(outL_.begin(), outL_.begin() + static_cast<std::ptrdiff_t>(outStart_));
            if (channels_ == 2) outR_.erase(outR_.begin(), outR_.begin() + static_cast<std::ptrdiff_t>(outStart_));
            outStart_ = 0;
        }
        const auto n = static_cast<std::size_t>(g.frame->nb_samples);
        const auto* l = reinterpret_cast<const float*>(g.frame->extended_data[0]);
        outL_.insert(outL_.end(), l, l + n);
        if (channels_ == 2) {
            const auto* rr = reinterpret_cast<const float*>(g.frame->extended_data[1]);
            outR_.insert(outR_.end(), rr, rr + n);
        }
        // The frame is reused, so its buffers are released before the next round.
        av_frame_unref(g.frame);
    }
}

// Pushes one chunk through the graph; false means no further input will follow. Frames may still
// have been queued by that last call, so the caller must look at the queue and not at this result.
bool AudioTimeStretchReader::feedOnce() {
    if (inputEnded_) return false;
    Graph& g = *graph_;
    std::size_t got = 0;
    try {
        got = file_->read(interleaved_.data(), kInputChunk);
    } catch (...) {
        // A decode error is treated as the end of the source, so what the graph still holds is
        // played out.
        got = 0;
    }
    if (got == 0) {
        inputEnded_ = true;
        // The end: the graph gives out what it still holds.
        if (av_buffersrc_add_frame_flags(g.source, nullptr, 0) >= 0) drain();
        return false;
    }
    AVFrame* in = av_frame_alloc();
    if (!in) {
        inputEnded_ = true;
        return false;
    }
    in->format = AV_SAMPLE_FMT_FLTP;
    in->sample_rate = kEngineRate;
    av_channel_layout_default(&in->ch_layout, channels_);
    in->nb_samples = static_cast<int>(got);
    // Timestamps count the frames fed since the last seek, not the position in the source.
    in->pts = fed_;
    fed_ += static_cast<std::int64_t>(got);
    if (av_frame_get_buffer(in, 0) < 0) {
        av_frame_free(&in);
        inputEnded_ = true;
        return false;
    }
    auto* l = reinterpret_cast<float*>(in->extended_data[0]);
    if (channels_ == 1) {
        std::memcpy(l, interleaved_.data(), got * sizeof(float));
    } else {
        auto* r = reinterpret_cast<float*>(in->extended_data[1]);
        for (std::size_t i = 0; i < got; ++i) {
            l[i] = interleaved_[i * 2];
            r[i] = interleaved_[i * 2 + 1];
        }
    }
    const int rc = av_buffersrc_add_frame_flags(g.source, in, 0);
    // On success the graph has taken over the buffers and only the empty frame is freed; on
    // failure this releases the buffers as well.
    av_frame_free(&in);
    if (rc < 0 || !drain()) {
        inputEnded_ = true;
        return false;
    }
    return true;
}

// Copies from the front of the queue and only moves outStart_; drain() erases the frames later.
// `right` is used with two channels only.
std::int64_t AudioTimeStretchReader::retrieve(std::int64_t frames, float* left, float* right) {
    const std::int64_t n = std::min(frames, available());
    if (n <= 0) return 0;
    std::memcpy(left, outL_.data() + outStart_, static_cast<std::size_t>(n) * sizeof(float));
    if (channels_ == 2) std::memcpy(right, outR_.data() + outStart_, static_cast<std::size_t>(n) * sizeof(float));
    outStart_ += static_cast<std::size_t>(n);
    return n;
}

void AudioTimeStretchReader::seek(std::int64_t sourceFrame) {
    // A fresh graph: atempo's output starts at its input's first frame, so the first frames
    // delivered after a seek belong to the seek time and carry no latency.
    graph_ = Graph::make(channels_, speed_);
    // Queued frames belong to the old position and would otherwise be heard after the jump.
    outL_.clear();
    outR_.clear();
    outStart_ = 0;
    fed_ = 0;
    // Without a graph there is nothing to feed, so the input counts as ended until a later seek
    // succeeds in making one.
    inputEnded_ = !graph_;
    nextSourceFrame_ = sourceFrame;
    sourceRemainder_ = 0;
    if (!graph_) return;
    try {
        file_->seek(secondsFromFrames(sourceFrame));
    } catch (...) {
        inputEnded_ = true;
    }
}

std::int64_t AudioTimeStretchReader::read(std::int64_t frames, float* left, float* right, double at) {
    const std::int64_t n = std::min(frames, kOutputFrames);
    if (n < 1 || !std::isfinite(at)) return 0;
    const std::int64_t d = static_cast<std::int64_t>(std::floor(at * kEngineRate));
    if (d < 0 || at >= duration_) return 0;
    // A negative value forces the first seek. Two frames of difference are tolerated, since `at`
    // is rounded down here and the expected frame is a whole number too.
    if (nextSourceFrame_ < 0 || std::llabs(d - nextSourceFrame_) > 2) seek(d);
    if (!graph_) return 0;
    // Stops once n frames are queued or the input has ended, so near the end fewer than n may be
    // returned.
    while (available() < n && feedOnce()) {
    }
    const std::int64_t got = retrieve(n, left, right);
    if (got <= 0) return 0;
    // The source advances `speed` frames per output frame; the fraction is carried so that long
    // sequential reads never drift into a seek.
    const double consumed = speed_ * static_cast<double>(got) + sourceRemainder_;
    // At speed 1.5, 333 output frames use 499.5 source frames: the position moves by 499 and 0.5
    // is carried. The next 333 make 500, so the two reads together move it by exactly 999.
    const double whole = std::floor(consumed);
    sourceRemainder_ = consumed - whole;
    nextSourceFrame_ += static_cast<std::int64_t>(whole);
    return got;
}

}  // namespace platform::audio
