#pragma once
// How dropped or chosen files become timeline material: their kind, the clip made of each
// kind, and where a clip lands.

#include "model/timeline/TimelineState.h"
#include "model/timeline/MediaInfo.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavlen::MediaImportRules {

struct SortedFiles {
    std::vector<std::filesystem::path> subtitles, movies, images, audio;
    bool anyUsable() const { return !subtitles.empty() || !movies.empty() || !images.empty() || !audio.empty(); }
};

bool isImageExtension(const std::filesystem::path& file);
// The lists themselves, lower case, without dots (for the open panels).
std::vector<std::string> imageExtensions();
std::vector<std::string> audioExtensions();
bool isAudioExtension(const std::filesystem::path& file);
// Each kind keeps the order of `files`; a file can be of more than one kind test but a
// file of none is not usable.
SortedFiles sort(const std::vector<std::filesystem::path>& files,
                 const std::function<bool(const std::filesystem::path&)>& isMovie);

// Subtitle files larger than this are not read: a dropped log or a data dump must not
// become the subtitle track, nor be read whole into memory.
inline constexpr std::uintmax_t kMaxSubtitleFileBytes = std::uintmax_t{8} << 20;

// The names of files a notice could not use, for the user to find each one: "a.mp4, b.mp4",
// each name cut to 60 bytes, five at most and then "and N more".
std::string listedFileNames(const std::vector<std::filesystem::path>& files);

// Why an import left a file out.
enum class Refusal { noVideoInformation, unreadable, notMedia };
struct RefusedFile {
    std::filesystem::path file;
    Refusal why = Refusal::unreadable;
    bool operator==(const RefusedFile&) const = default;
};
// The one notice that tells every refused file: files refused for one reason keep that
// reason's words (files that are no media are counted), files refused for different reasons
// are named together.
std::string refusedFilesNotice(const std::vector<RefusedFile>& files);

// A file's length as a clip takes it: at most the 100 hours that a project's times reach, so the
// project opens again as the clip came in. A movie's probe holds its facts so already.
double heldLength(double seconds);
// Whether a length so held may have been longer: a file of that length or more.
bool reachesLengthBound(double heldSeconds);
// What the import says of the files whose clips keep only their first 100 hours, or nothing.
std::optional<std::string> heldLengthNotice(const std::vector<std::filesystem::path>& files);

EditClip movieClip(const std::filesystem::path& file, const MediaInfo& info);
EditClip audioClip(const std::filesystem::path& file, double duration, double playhead);
EditClip imageClip(const std::filesystem::path& file, const platform::Uuid& id);

// A movie or image clip: at the playhead in the first free overlay lane for the upper track,
// else appended where the main track ends.
void landVisual(TimelineState& state, EditClip clip, bool toUpperTrack, double playhead);
// An audio clip: at its own start (the playhead) in the first free audio lane.
void landAudio(TimelineState& state, EditClip clip);

}  // namespace tavlen::MediaImportRules
