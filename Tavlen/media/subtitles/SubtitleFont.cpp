/*
 * Hashes a face from the same four fields that equality compares, aliases in their order, so equal
 * faces give equal hashes.
 */
#include "Tavlen/media/subtitles/SubtitleFont.h"

#include "core/subtitles/SubtitleHashing.h"

std::size_t std::hash<tavlen::SubtitleFont>::operator()(const tavlen::SubtitleFont& f) const noexcept {
    std::size_t h = 0;
    tavlen::hashCombine(h, f.familyName);
    tavlen::hashCombine(h, f.fileURL.string());
    tavlen::hashCombine(h, f.supportsChinese);
    for (const std::string& alias : f.aliases) tavlen::hashCombine(h, alias);
    return h;
}
