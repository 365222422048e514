/*
 * Gathers what is known of a media file into a record and carries it to and from JSON. Making a
 * record measures the file now and falls back on the previous record for bookmark and size; one
 * field table then serves both writing and reading.
 */
#include "model/project/MediaRecord.h"

#include "core/coding/Base64.h"
#include "model/project/MediaBookmarkCache.h"
#include "model/project/MediaResolution.h"
#include "model/timeline/JsonRead.h"

#include <system_error>

namespace fs = std::filesystem;

namespace tavlen {

MediaRecord MediaRecord::make(const fs::path& file, const std::optional<fs::path>& projectFolder,
                              const MediaRecord* previous) {
    MediaRecord r;
    r.path = file.string();
    r.fileName = file.filename().string();
    r.bookmark = MediaBookmarkCache::bookmark(file);
    // An old bookmark is still of use when the file is gone: it holds the device and inode by
    // which a moved file can be found.
    if (!r.bookmark && previous) r.bookmark = previous->bookmark;
    // This is not taken from the previous record: without a project folder, or beyond the allowed
    // steps up, it stays empty.
    if (projectFolder) r.relativePath = VideoEditProjectIO::relativePath(*projectFolder, file);
    std::error_code ec;
    std::uintmax_t size = fs::file_size(file, ec);
    if (!ec)
        r.byteSize = static_cast<std::int64_t>(size);
    else if (previous)
        r.byteSize = previous->byteSize;
    return r;
}

namespace {

// The default of the "fileName" row, taken from the path: "/a/b.mp4" gives "b.mp4".
std::string fileNameOfPath(const MediaRecord& r) { return fs::path(r.path).filename().string(); }

// Keys in the order the file has always had them; byte sizes are range-checked as whole
// numbers before any conversion, so 9.2e18 and more fail.
const auto& mediaFields() {
    using R = MediaRecord;
    using coding::field;
    static const auto t = coding::table(
        field("bookmark", &R::bookmark).savedAsText("Base64 text", base64::encode, base64::decode),
        field("byteSize", &R::byteSize), field("fileName", &R::fileName).defaultFrom(fileNameOfPath),
        field("path", &R::path).requiredKey(), field("relativePath", &R::relativePath));
    return t;
}

}  // namespace

json::Json MediaRecord::toJson() const { return coding::writeRecord(*this, mediaFields()); }

MediaRecord MediaRecord::fromJson(const json::Json& j) {
    return json::readRecord<MediaRecord>(j, mediaFields(), "a media record");
}

}  // namespace tavlen
