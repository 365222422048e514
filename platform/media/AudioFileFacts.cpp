/*
 * Measures a sound file by decoding its audio stream to the end and adding up the samples, while
 * codec name, channel count and rate come from the stream's parameters; a read or decode error
 * gives nullopt, not a partial count.
 */
#include "platform/media/AudioFileFacts.h"

#include "platform/media/LibavInput.h"
#include "platform/media/MediaAsset.h"

#include <system_error>

namespace platform::media {

std::optional<AudioFileFacts> readAudioFileFacts(const std::filesystem::path& path, std::uintmax_t mostBytes) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // Checked before anything is opened, so an oversized file costs no decoding; one of exactly
    // mostBytes still passes.
    if (error || size > mostBytes) return std::nullopt;
    try {
        libav::OpenedStream s = libav::openStream(path, AVMEDIA_TYPE_AUDIO, 1);
        AudioFileFacts facts;
        const AVCodecParameters* parameters = s.input->streams[s.index]->codecpar;
        facts.codec = avcodec_get_name(parameters->codec_id);
        facts.channels = parameters->ch_layout.nb_channels;
        facts.sampleRate = parameters->sample_rate;
        libav::Packet packet(av_packet_alloc());
        libav::Frame frame(av_frame_alloc());
        if (!packet || !frame) return std::nullopt;
        // Empties the decoder after each send, so the next packet is not refused with EAGAIN.
        // EAGAIN (wants more input) and EOF (fully drained) both count as success.
        auto receive = [&]() -> bool {
            for (;;) {
                const int rc = avcodec_receive_frame(s.codec.get(), frame.get());
                if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
                if (rc < 0) return false;
                // nb_samples is per channel: a stereo frame of 1024 adds 1024, not 2048.
                facts.frames += frame->nb_samples;
                av_frame_unref(frame.get());
            }
        };
        for (;;) {
            const int rc = av_read_frame(s.input.get(), packet.get());
            if (rc == AVERROR_EOF) break;
            if (rc < 0) return std::nullopt;
            if (packet->stream_index == s.index) {
                const int sent = avcodec_send_packet(s.codec.get(), packet.get());
                av_packet_unref(packet.get());
                if (sent < 0 || !receive()) return std::nullopt;
            } else {
                av_packet_unref(packet.get());
            }
        }
        // The null packet starts draining; without it, frames the decoder still holds would be
        // missing from the total.
        if (avcodec_send_packet(s.codec.get(), nullptr) < 0 || !receive()) return std::nullopt;
        return facts;
    } catch (const MediaReadError&) {
        return std::nullopt;
    }
}

}  // namespace platform::media
