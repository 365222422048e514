// The project file: reading, writing, coding and migrating project documents and their media records.
#pragma once
// Reading and writing project files. Stateless: every function takes what it needs and
// gives its result; the project object keeps the records between calls.
#include "model/project/MediaResolution.h"
#include "model/project/StillImageClipFactory.h"
#include "model/timeline/TimelineRowHeights.h"
#include "model/timeline/TimelineState.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavlen {

namespace VideoEditProjectIO {

inline constexpr std::int64_t kFormatVersion = 34;
inline constexpr const char* kExtension = "orvik";
inline constexpr const char* kOlderExtension = "tavlenproj";

// A project file that can't be used, with the sentence the user sees.
class IOError : public std::runtime_error {
public:
    explicit IOError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

struct StillRegeneration {
    std::string image;  // URL of the still image
    bool nativeResolution = false;
    friend bool operator==(const StillRegeneration&, const StillRegeneration&) = default;
};

struct LoadResult {
    TimelineState timeline;
    std::vector<std::string> missingMedia;
    bool didRelink = false;
    std::vector<StillRegeneration> stillsToRegenerate;
    MediaRecordsByPath records;
    TimelineRowHeights rowHeights;
    // One sentence per saved value that had to be put right: a time, speed, rotation or other
    // number, a media length its file doesn't play, a text past its bound, an id held twice.
    std::vector<std::string> repairs;
};

// Writes `state` to `destination` atomically and gives the new records by path. Throws
// platform::FileError when the file can't be written (the earlier file stays as it was).
MediaRecordsByPath save(const TimelineState& state, const std::filesystem::path& destination,
                        const MediaRecordsByPath& previousRecords, const TimelineRowHeights& rowHeights);

// Removes the temporary files that killed saves of `projectFile` left in its folder: only
// that file's own partial names, older than a few seconds and with no live writer. Called
// by every successful save and by the document open; returns how many went.
std::size_t removeStalePartialFiles(const std::filesystem::path& projectFile);

// How long the media file at a path plays, in seconds, as a probe of it finds; nothing when it
// can't be read as media. Blocking; the load asks it once per file it found.
using MediaLengthQuestion = std::function<std::optional<double>(const std::filesystem::path& file)>;

// Reads a project file of any earlier format version. Throws platform::FileError when the
// file can't be read, IOError when it is no project file or comes from a newer version.
// Never writes the file. `hasAlpha` picks the converted clip of each still (see
// StillImageClipFactory::cachedClip); `mediaLength` holds the clips' saved media lengths to
// what their files play (without it, the saved facts are trusted).
LoadResult load(const std::filesystem::path& file, const StillImageClipFactory::AlphaQuestion& hasAlpha = {},
                const MediaLengthQuestion& mediaLength = {});

// True for the clips whose media facts are larger than 1921 x 1081.
bool wantsNativeResolution(const EditClip& clip);
// Points image clips at their cached converted clip, or marks them for conversion and
// lists the image once per resolution flag.
std::vector<StillRegeneration> stillRegenerations(TimelineState& state,
                                                  const StillImageClipFactory::AlphaQuestion& hasAlpha = {});

// The bytes of the document (exposed for tests and the crash-safety check).
std::string encodeDocument(const TimelineState& state, const std::vector<MediaRecord>& media,
                           const TimelineRowHeights& rowHeights);

}  // namespace VideoEditProjectIO
}  // namespace tavlen
