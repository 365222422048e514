/*
 * Builds the saved description of a media file and turns it to and from JSON. A record made from a
 * file holds several ways to find it again: its path, a path relative to the project folder and a
 * bookmark, with the name and size beside them. Facts that can't be read now may be taken from an
 * earlier record. Reading insists on the path and on right types; the other fields may be absent.
 */
#include "Tavlen/editor/project/MediaRecord.h"

#include "Tavlen/editor/project/Base64.h"
#include "Tavlen/editor/project/MediaBookmarkCache.h"
#include "Tavlen/editor/project/MediaResolution.h"
#include "Tavlen/editor/timeline/JsonRead.h"
#include "core/coding/FieldTableJson.h"

#include <system_error>

namespace fs = std::filesystem;

namespace tavlen {

MediaRecord MediaRecord::make(const fs::path& file, const std::optional<fs::path>& projectFolder,
                              const MediaRecord* previous) {
    MediaRecord r;
    r.path = file.string();
    r.fileName = file.filename().string();
    r.bookmark = MediaBookmarkCache::bookmark(file);
    // Without a new bookmark the earlier record's is kept, so making the record again doesn't lose
    // it.
    if (!r.bookmark && previous) r.bookmark = previous->bookmark;
    if (projectFolder) r.relativePath = VideoEditProjectIO::relativePath(*projectFolder, file);
    std::error_code ec;
    std::uintmax_t size = fs::file_size(file, ec);
    if (!ec)
        r.byteSize = static_cast<std::int64_t>(size);
    else if (previous)
        r.byteSize = previous->byteSize;
    return r;
}

nlohmann::ordered_json MediaRecord::toJson() const {
    nlohmann::ordered_json j;
    if (bookmark) j["bookmark"] = base64::encode(*bookmark);
    if (byteSize) j["byteSize"] = *byteSize;
    j["fileName"] = fileName;
    j["path"] = path;
    if (relativePath) j["relativePath"] = *relativePath;
    return j;
}

static std::optional<std::string> optionalText(const nlohmann::ordered_json& j, const char* key) {
    const auto* v = json::find(j, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) throw json::DecodingError(key, "expected text");
    return v->get<std::string>();
}

MediaRecord MediaRecord::fromJson(const nlohmann::ordered_json& j) {
    json::requireObject(j, "a media record");
    MediaRecord r;
    std::optional<std::string> path = optionalText(j, "path");
    if (!path) throw json::DecodingError("path", "missing");
    r.path = *path;
    if (auto b = optionalText(j, "bookmark")) {
        // Text that is present but doesn't decode fails the whole record instead of passing for an
        // absent bookmark.
        r.bookmark = base64::decode(*b);
        if (!r.bookmark) throw json::DecodingError("bookmark", "expected Base64 text");
    }
    r.relativePath = optionalText(j, "relativePath");
    // Without a stored name the last part of the path serves: "/a/b.mov" gives "b.mov".
    r.fileName = optionalText(j, "fileName").value_or(fs::path(r.path).filename().string());
    if (const auto* s = json::find(j, "byteSize")) {
        // Checked against the 64-bit range before any conversion: 9.2e18 and more fail.
        r.byteSize = coding::wholeNumber<std::int64_t>(*s);
        if (!r.byteSize) throw json::DecodingError("byteSize", "expected a whole number");
    }
    return r;
}

}  // namespace tavlen
