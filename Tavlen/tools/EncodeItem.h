#pragma once
// One job of an encode queue, the burn-in part of a job, and the work folder a burn-in encode
// runs in.
#include "model/timeline/MediaInfo.h"
#include "core/media/FFmpegCommand.h"
#include "core/media/VideoEncodeSettings.h"
#include "core/subtitles/BurnInStyle.h"
#include "core/subtitles/SubtitleDocumentModel.h"
#include "platform/system/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen {

// Which subtitles a burn-in job burns, loaded and editable, and with which look.
struct BurnInRequest {
    std::optional<std::filesystem::path> subtitleURL;  // its name becomes the ASS title
    std::optional<SubtitleDocumentModel> document;     // none burns an empty subtitle file
    std::optional<BurnInStyle> style;                  // none: the queue's burn-in style
    std::optional<std::filesystem::path> styleFontURL;  // used only with `style`
    bool hasUnsavedEdits = false;

    bool operator==(const BurnInRequest&) const = default;
};

struct EncodeItem {
    enum class Status { waiting, probing, running, finished, failed, cancelled };

    platform::Uuid id = platform::Uuid::random();
    std::filesystem::path inputURL;
    std::filesystem::path outputURL;
    std::optional<MediaInfo> info;
    Status status = Status::waiting;
    double progress = 0;
    std::optional<double> speed;
    std::optional<double> etaSeconds;
    std::optional<std::int64_t> outputBytes;
    std::optional<std::string> errorMessage;
    std::optional<BurnInRequest> burnIn;
    std::optional<VideoEncodeSettings> ownSettings;

    // Same job when the ids are equal.
    bool operator==(const EncodeItem& other) const { return id == other.id; }

    // waiting, probing, running: an input with such an item is not queued again.
    static bool isActive(Status s) { return s == Status::waiting || s == Status::probing || s == Status::running; }
    // finished, failed, cancelled: cleared by clearCompleted().
    static bool isEnded(Status s) { return !isActive(s); }
    bool isActive() const { return isActive(status); }
};

std::string_view rawValue(EncodeItem::Status s);

// A burn-in's work folder, alive for one encode: ffmpeg runs inside it and names its files
// relative to it.
struct PreparedBurnIn {
    std::filesystem::path directory;
    FFmpegCommand::BurnIn paths;  // "subtitle.ass", "fonts"
    std::optional<std::string> softSubtitlePath;  // absolute path of "soft.srt"

    bool operator==(const PreparedBurnIn&) const = default;
};

// What a queue hands the burn-in preparation of its own.
struct BurnInDefaults {
    BurnInStyle style = BurnInStyle::defaultStyle();
    std::optional<std::filesystem::path> fontURL;
    bool attachSoftSubtitleTrack = false;
};

// Writes the work folder ("Tavlen-<uuid>", 0700, in `root`, or in the private burn-in root of
// BurnInWorkspace when none is given): subtitle.ass, fonts/ with a link to the style's font,
// soft.srt when the soft track is on, each readable by this user alone.
// Throws the file system's error (std::filesystem::filesystem_error or platform::FileError);
// a folder whose preparation failed stays with what was written into it, for the next launch's
// sweep of the root.
PreparedBurnIn prepareBurnIn(const BurnInRequest& request, const MediaInfo& info, const BurnInDefaults& defaults,
                             const std::optional<std::filesystem::path>& root = std::nullopt);

}  // namespace tavlen
