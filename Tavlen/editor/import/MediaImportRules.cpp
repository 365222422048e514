/*
 * Tells file kinds apart, builds a clip for a movie, audio file or picture, puts clips on the
 * timeline and words the notices about refused or shortened files. The clip makers share freshClip
 * and leave the timeline alone; only landVisual and landAudio change the state handed to them. An
 * audio clip gets its start when it is made, a movie or image clip when it lands. Nothing is
 * remembered between calls, so a notice depends only on the list it is given.
 */
#include "Tavlen/editor/import/MediaImportRules.h"

#include "core/coding/TimeLimit.h"
#include "core/media/FileURL.h"
#include "core/subtitles/Timecode.h"
#include "core/subtitles/SubtitleFormat.h"
#include "model/project/Localized.h"
#include "platform/text/Elided.h"

#include <algorithm>
#include <array>
#include <string>

namespace tavlen::MediaImportRules {

namespace {
// Lower case without the dot, so "Photo.JPG" gives "jpg" and matches the lists below; a name
// without an extension gives an empty string, which matches none of them.
std::string extension(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
    // of a non-ASCII name can be where char is signed.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

template <std::size_t N>
bool oneOf(const std::string& ext, const std::array<const char*, N>& list) {
    // Compares text, not pointers, because ext is a std::string.
    return std::find(list.begin(), list.end(), ext) != list.end();
}

constexpr std::array<const char*, 10> kImages{"png", "jpg", "jpeg", "heic", "heif", "webp", "bmp", "tif", "tiff", "gif"};
constexpr std::array<const char*, 11> kAudio{"mp3", "m4a", "aac", "wav", "aiff", "aif", "flac", "ogg", "opus", "wma", "caf"};

// The defaults that every kind of clip starts from. The caller still has to set the source
// duration, and the timeline start is left as EditClip has it.
EditClip freshClip(const std::filesystem::path& file) {
    EditClip c;
    c.id = platform::Uuid::random();
    c.sourceURL = FileURL::fromPath(file);
    c.sourceStart = 0;
    c.speed = 1;
    c.volume = 1;
    c.transitionAfter = ClipTransition::none;
    c.transitionDuration = 0.5;
    c.opacity = 1;
    return c;
}
}  // namespace

std::vector<std::string> imageExtensions() { return {kImages.begin(), kImages.end()}; }
std::vector<std::string> audioExtensions() { return {kAudio.begin(), kAudio.end()}; }

bool isImageExtension(const std::filesystem::path& file) { return oneOf(extension(file), kImages); }
bool isAudioExtension(const std::filesystem::path& file) { return oneOf(extension(file), kAudio); }

// Subtitle, movie and image are tested independently, so a GIF that isMovie accepts is listed
// under both movies and images. A file of no kind is left out without a word; telling the user is
// up to the caller.
SortedFiles sort(const std::vector<std::filesystem::path>& files,
                 const std::function<bool(const std::filesystem::path&)>& isMovie) {
    SortedFiles out;
    for (const auto& f : files) {
        const bool subtitle = SubtitleFormats::detect(f.filename().string()).has_value();
        const bool movie = isMovie(f);
        const bool image = isImageExtension(f);
        if (subtitle) out.subtitles.push_back(f);
        if (movie) out.movies.push_back(f);
        if (image) out.images.push_back(f);
        // Audio is the fallback: an .m4a that isMovie accepts becomes a movie only, never a
        // second, audio-only clip.
        if (!movie && !subtitle && !image && isAudioExtension(f)) out.audio.push_back(f);
    }
    return out;
}

double heldLength(double seconds) { return TimeLimit::clamped(seconds); }

// Uses >= because holding a length brings it down to the bound itself: a longer file and one of
// exactly that length look the same here.
bool reachesLengthBound(double heldSeconds) { return heldSeconds >= TimeLimit::maximumSeconds; }

std::optional<std::string> heldLengthNotice(const std::vector<std::filesystem::path>& files) {
    if (files.empty()) return std::nullopt;
    // The bound as a subtitle file writes a time, as the subtitle import says its own holds.
    const std::string most = Timecode::formatMillis(TimeLimit::maximumSeconds, ',');
    // The two texts number their arguments differently: the name comes first here, the bound comes
    // first in the text for several files.
    if (files.size() == 1)
        return localizedNumbered("“%1$@” runs %2$@ or longer, the most a time may reach; its clip keeps its first %2$@.",
                                 {platform::text::middleElided(files.front().filename().string(), 60), most});
    return localizedNumbered("These files run %1$@ or longer, the most a time may reach: %2$@; each clip keeps its first %1$@.",
                             {most, listedFileNames(files)});
}

// Takes info.duration as it is, so info must come with its length already held.
EditClip movieClip(const std::filesystem::path& file, const MediaInfo& info) {
    EditClip c = freshClip(file);
    c.isAudioOnly = false;
    c.sourceDuration = info.duration;
    c.info = info;
    return c;
}

EditClip audioClip(const std::filesystem::path& file, double duration, double playhead) {
    EditClip c = freshClip(file);
    c.isAudioOnly = true;
    // Held before it is copied to audioAssetDuration below, so both lengths agree.
    c.sourceDuration = heldLength(duration);
    c.timelineStart = playhead;
    c.audioAssetDuration = c.sourceDuration;
    return c;
}

EditClip imageClip(const std::filesystem::path& file, const platform::Uuid& id) {
    EditClip c = freshClip(file);
    // Replaces the random id with the caller's, who can then refer to the clip once it has been
    // moved into the timeline.
    c.id = id;
    // A picture has no length of its own, so its clip starts out with 5 seconds.
    c.sourceDuration = 5;
    c.stillImageURL = c.sourceURL;
    c.needsStillConversion = true;
    return c;
}

void landVisual(TimelineState& state, EditClip clip, bool toUpperTrack, double playhead) {
    if (toUpperTrack) {
        clip.timelineStart = playhead;
        state.placeInFreeLane(std::move(clip), false);
        return;
    }
    // Read before the push, while back() is still the previous clip: if that ends at 12, this one
    // starts at 12. The playhead plays no part on the main track, and the last clip in the list is
    // taken to be the one that ends it.
    clip.timelineStart = state.mainClips.empty() ? 0 : state.mainClips.back().timelineEnd();
    state.mainClips.push_back(std::move(clip));
}

// Sets no start, so the clip must bring one, as those from audioClip do.
void landAudio(TimelineState& state, EditClip clip) { state.placeInFreeLane(std::move(clip), true); }

// Seven files give five names, then "and 2 more"; exactly five give no such ending.
std::string listedFileNames(const std::vector<std::filesystem::path>& files) {
    constexpr std::size_t kMostNames = 5;
    std::string text;
    for (std::size_t i = 0; i < files.size() && i < kMostNames; ++i) {
        if (i > 0) text += ", ";
        text += platform::text::middleElided(files[i].filename().string(), 60);
    }
    if (files.size() > kMostNames) {
        std::string more = localized("and %d more");
        // The count is put in by hand, and a translation without "%d" is used unchanged.
        if (const auto at = more.find("%d"); at != std::string::npos)
            more.replace(at, 2, std::to_string(files.size() - kMostNames));
        text += " " + more;
    }
    return text;
}

// One file gets a sentence of its own, several with one reason share that reason's sentence, and
// mixed reasons fall back to a general one. An empty list gives an empty string.
std::string refusedFilesNotice(const std::vector<RefusedFile>& files) {
    if (files.empty()) return {};
    const Refusal why = files.front().why;
    const bool oneReason =
        std::all_of(files.begin(), files.end(), [why](const RefusedFile& f) { return f.why == why; });
    if (files.size() == 1) {
        const std::string name = files.front().file.filename().string();
        switch (why) {
            case Refusal::noVideoInformation: return localizedFormat("Could not read video information from %@.", name);
            case Refusal::unreadable: return localizedFormat("Could not read %@.", name);
            case Refusal::notMedia: return localizedFormat("Could not use %@ as a clip.", name);
        }
    }
    std::vector<std::filesystem::path> paths;
    for (const RefusedFile& f : files) paths.push_back(f.file);
    const std::string names = listedFileNames(paths);
    // Has to come before the switch below, which words the first file's reason as if it held for
    // all.
    if (!oneReason) return localizedFormat("Could not import these files: %@.", names);
    switch (why) {
        case Refusal::noVideoInformation:
            return localizedFormat("Could not read video information from these files: %@.", names);
        case Refusal::unreadable: return localizedFormat("Could not read these files: %@.", names);
        case Refusal::notMedia: {
            // Files that are no media at all are counted, not named.
            std::string text = localized("Could not use %d of the dropped files as clips.");
            if (const auto at = text.find("%d"); at != std::string::npos)
                text.replace(at, 2, std::to_string(files.size()));
            return text;
        }
    }
    // Reached only if the reason is none of the enumerators, since each case above returns.
    return {};
}

}  // namespace tavlen::MediaImportRules
