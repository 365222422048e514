#include "Tavlen/tools/EncodeItem.h"

#include "Tavlen/media/subtitles/BurnInWorkspace.h"
#include "core/subtitles/SubtitleRenderBlock.h"
#include "core/subtitles/SubtitleSerializer.h"
#include "core/subtitles/SubtitleStyle.h"
#include "platform/system/WorkFolders.h"

namespace fs = std::filesystem;

namespace tavlen {

std::string_view rawValue(EncodeItem::Status s) {
    switch (s) {
        case EncodeItem::Status::waiting: return "waiting";
        case EncodeItem::Status::probing: return "probing";
        case EncodeItem::Status::running: return "running";
        case EncodeItem::Status::finished: return "finished";
        case EncodeItem::Status::failed: return "failed";
        case EncodeItem::Status::cancelled: return "cancelled";
    }
    return "waiting";
}

PreparedBurnIn prepareBurnIn(const BurnInRequest& request, const MediaInfo& info, const BurnInDefaults& defaults,
                             const std::optional<fs::path>& root) {
    std::vector<SubtitleCue> cues = request.document ? request.document->cues : std::vector<SubtitleCue>{};
    const BurnInStyle& style = request.style ? *request.style : defaults.style;
    const std::optional<fs::path> font = request.style ? request.styleFontURL : defaults.fontURL;
    const double aspect =
        info.displaySize.height > 0 ? info.displaySize.width / info.displaySize.height : 16.0 / 9.0;
    const std::string title = request.subtitleURL ? request.subtitleURL->stem().string() : std::string("Tavlen");

    const BurnInWorkspace::Prepared folder = BurnInWorkspace::prepare({SubtitleRenderBlock(cues)}, style, aspect, title,
                                                                     font, root);
    PreparedBurnIn prepared{folder.directory, folder.paths, std::nullopt};
    if (defaults.attachSoftSubtitleTrack) {
        try {
            SubtitleDocumentModel soft(cues, {SubtitleStyle{}}, SubtitleFormat::srt, "Untitled");
            soft.reindex();
            const fs::path srt = folder.directory / "soft.srt";
            platform::WorkFolders::writePrivateFile(srt, SubtitleSerializer::serialize(soft, SubtitleFormat::srt));
            prepared.softSubtitlePath = srt.string();
        } catch (...) {
            std::error_code ignored;  // the caller never learns of a folder that failed
            fs::remove_all(folder.directory, ignored);
            throw;
        }
    }
    return prepared;
}

}  // namespace tavlen
