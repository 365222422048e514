#pragma once
// The JSON text of a project document: sorted keys, pretty-printed, escaped slashes,
// ISO 8601 dates in UTC with whole seconds. The timeline arrives repaired (every number
// finite, see NonFiniteRepair.h), so no key is ever dropped on the way to the file.
#include "model/project/MediaRecord.h"
#include "model/timeline/TimelineRowHeights.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen::ProjectDocumentCoding {

inline constexpr std::int64_t kFormatVersion = 34;

// The saved document around the timeline, the timeline still in its raw saved form.
struct VideoEditProjectFile {
    std::int64_t formatVersion = 1;
    std::chrono::system_clock::time_point savedAt;
    nlohmann::ordered_json timeline;
    std::vector<MediaRecord> media;
    TimelineRowHeights rowHeights;
    // One sentence per text of the media records that reading cut to its bound.
    std::vector<std::string> cutTexts;
};

std::string encode(const VideoEditProjectFile& document);
// Throws json::DecodingError for text that is not JSON, a missing "timeline" or a value
// of the wrong kind in the document's own keys. A missing "savedAt" reads as `now`.
VideoEditProjectFile decode(std::string_view text, std::chrono::system_clock::time_point now);

// "2024-05-01T12:30:00Z"
std::string formatDate(std::chrono::system_clock::time_point t);
std::optional<std::chrono::system_clock::time_point> parseDate(std::string_view text);

}  // namespace tavlen::ProjectDocumentCoding
