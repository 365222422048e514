/*
 * Probes the file and asks its first audio stream alone: a later track is not consulted, even when
 * the first has no language.
 */
#include "platform/media/AudioLanguageTag.h"

#include "platform/media/LibavInput.h"
#include "platform/media/MediaAsset.h"

extern "C" {
#include <libavutil/dict.h>
}

namespace platform::media {

std::optional<std::string> firstAudioLanguageTag(const std::filesystem::path& path) {
    try {
        libav::Input input = libav::openFile(path);
        // Some containers reveal their streams only once packets are read, so this precedes the
        // loop.
        if (avformat_find_stream_info(input.get(), nullptr) < 0) return std::nullopt;
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            const AVStream* st = input->streams[i];
            if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
            const AVDictionaryEntry* tag = av_dict_get(st->metadata, "language", nullptr, 0);
            // An empty value counts as no tag.
            if (tag && tag->value && *tag->value) return std::string(tag->value);
            return std::nullopt;
        }
    } catch (const MediaReadError&) {
    }
    return std::nullopt;
}

}  // namespace platform::media
