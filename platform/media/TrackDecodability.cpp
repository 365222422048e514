#include "platform/media/TrackDecodability.h"

#include "platform/media/LibavInput.h"
#include "platform/media/MediaAsset.h"

namespace platform::media {

std::optional<bool> firstVideoTrackDecodable(const std::filesystem::path& path) {
    try {
        libav::Input input = libav::openFile(path);
        if (avformat_find_stream_info(input.get(), nullptr) < 0) return std::nullopt;
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            const AVStream* st = input->streams[i];
            if (!libav::isVideoTrack(st)) continue;
            return avcodec_find_decoder(st->codecpar->codec_id) != nullptr;
        }
    } catch (const MediaReadError&) {
    }
    return std::nullopt;
}

}  // namespace platform::media
