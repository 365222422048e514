/*
 * Finds the media below a folder and sorts each file into a kind by its name. scan() walks the
 * tree under two separate bounds, one on the files collected and one on the items looked at, and
 * reports through flags which of them cut it short. It asks isPackage() which folders to stay out
 * of and kind() which files to keep, and sorts only once the walk is over.
 */
#include "Tavlen/ai/files/AIMediaScan.h"

#include "Tavlen/media/formatting/FileNameOrder.h"
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "core/subtitles/SubtitleFormat.h"
#include "mcp-kit/MCPBridge.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace tavlen::AIMediaScan {

namespace {

// Indexed by the value of Kind, so the order must match the enum: Kind::audio is 2 and gives
// "audio".
constexpr std::array<std::string_view, 6> kKinds{"video", "image", "audio", "subtitle", "project", "document"};
constexpr std::array<std::string_view, 10> kImages{"png", "jpg", "jpeg", "heic", "heif", "webp", "bmp", "tif", "tiff", "gif"};
constexpr std::array<std::string_view, 11> kAudio{"mp3", "m4a", "aac", "wav", "aiff", "aif", "flac", "ogg", "opus", "wma", "caf"};
const std::set<std::string, std::less<>>& documentExtensions() {
    static const std::set<std::string, std::less<>> extensions{"pdf", "doc", "docx", "odt", "txt",
                                                               "md",  "markdown", "rtf", "pages"};
    return extensions;
}

template <class List>
bool contains(const List& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Takes what follows the last dot, in lower case and without the dot: "Clip.Final.MP4" gives
// "mp4", and a name without a dot gives an empty text. The cast to unsigned char is needed because
// tolower is undefined for negative values, which bytes of UTF-8 names can be.
std::string extensionOf(const fs::path& file) {
    const std::string name = file.filename().string();
    const auto dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

std::string_view rawValue(Kind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

std::optional<Kind> kindFromRaw(std::string_view raw) {
    for (Kind kind : allKinds)
        if (rawValue(kind) == raw) return kind;
    return std::nullopt;
}

// The first match wins, so the order matters: txt is settled as a document before the subtitle
// detection sees the name. A file of no known kind gives nothing, and scan() leaves it out.
std::optional<Kind> kind(const fs::path& file) {
    const std::string ext = extensionOf(file);
    if (ext == "orvik" || ext == "tavlenproj") return Kind::project;
    if (ext == "txt") return Kind::document;
    if (SubtitleFormats::detect(file.filename().string())) return Kind::subtitle;
    if (MediaFileTypes::isMovie(file)) return Kind::video;
    if (contains(kImages, ext)) return Kind::image;
    if (contains(kAudio, ext)) return Kind::audio;
    if (documentExtensions().contains(ext)) return Kind::document;
    return std::nullopt;
}

// Judged by the extension alone. "pages" is also a document extension: a regular file of that name
// is listed, while a folder of that name is neither listed nor entered.
bool isPackage(const fs::path& folder) {
    static const std::set<std::string, std::less<>> packages{
        "app", "bundle", "framework", "plugin", "photoslibrary", "fcpbundle", "imovielibrary", "rtfd",
        "pages", "numbers", "key", "logicx", "band", "aplibrary", "photolibrary", "tvlibrary", "musiclibrary"};
    return packages.contains(extensionOf(folder));
}

Result scan(const fs::path& folder, std::size_t limit, std::size_t mostItems) {
    Result result;
    std::error_code error;
    const fs::path root = fs::path(mcpkit::MCPBridge::standardizedPath(folder.string()));
    if (!fs::is_directory(root, error)) return result;
    // Full paths are compared, so only folders directly inside the root are skipped; one named
    // "Orvik" deeper down is walked.
    const std::set<fs::path> skipped{root / "Orvik", root / "Tavlen"};
    fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
    if (error) return result;
    std::size_t walked = 0;
    for (auto it = walk; it != fs::recursive_directory_iterator(); it.increment(error)) {
        // A step that fails ends the walk, and the entries found so far are still sorted and
        // returned.
        if (error) break;
        // Counted before any filter, so hidden items and folders use up the bound too. With a
        // bound of 3, the fourth item stops the walk.
        if (++walked > mostItems) {
            result.walkBounded = true;
            break;
        }
        const fs::path item = it->path();
        if (item.filename().string().starts_with(".")) {
            it.disable_recursion_pending();  // hidden items and everything below them
            continue;
        }
        std::error_code itemError;
        // The link itself is examined, not its target, so a link to a folder or a video counts as
        // neither and the listing stays within the folder's own tree.
        const fs::file_status status = it->symlink_status(itemError);
        if (itemError) continue;
        if (fs::is_directory(status)) {
            if (skipped.contains(item)) {
                it.disable_recursion_pending();
                result.skippedProductFolder = true;
            } else if (isPackage(item)) {
                it.disable_recursion_pending();
            }
            continue;
        }
        if (!fs::is_regular_file(status)) continue;  // links and devices are not listed
        const auto found = kind(item);
        if (!found) continue;
        // Set only when one more media file turns up: with a limit of 400, exactly 400 files leave
        // it false. The files kept are the first in walk order, as sorting comes later.
        if (result.entries.size() >= limit) {
            result.truncated = true;
            break;
        }
        // A file whose size cannot be read stays in the list with 0 bytes.
        const auto size = it->file_size(itemError);
        result.entries.push_back({item, *found, itemError ? 0 : static_cast<std::int64_t>(size)});
    }
    // The root "/" already ends in a slash; adding another would give "//", which matches no path.
    const std::string prefix = root.string() == "/" ? "/" : root.string() + "/";
    auto key = [&](const Entry& entry) {
        std::string text = entry.url.string();
        for (auto at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at)) text.erase(at, prefix.size());
        return text;
    };
    const FileNameOrder order;
    std::stable_sort(result.entries.begin(), result.entries.end(),
                     [&](const Entry& a, const Entry& b) { return order.ascending(key(a), key(b)); });
    return result;
}

}  // namespace tavlen::AIMediaScan
