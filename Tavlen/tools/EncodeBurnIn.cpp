/*
 * Names the states of an encode job and writes the folder a burn-in encode runs in.
 * prepareBurnIn() settles the look, the aspect and the title from the request, the media facts and
 * the queue's defaults, then creates the folder, the styled subtitles and, if asked, a plain SRT.
 * The caller owns the returned folder and deletes it when the encode has ended.
 */
#include "Tavlen/tools/EncodeItem.h"

#include "Tavlen/media/subtitles/BurnInWorkspace.h"
#include "core/subtitles/SubtitleRenderBlock.h"
#include "core/subtitles/SubtitleSerializer.h"
#include "core/subtitles/SubtitleStyle.h"
#include "platform/system/Uuid.h"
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
    // Reached only by a value outside the enumerators; the switch has no default.
    return "waiting";
}

PreparedBurnIn prepareBurnIn(const BurnInRequest& request, const MediaInfo& info, const BurnInDefaults& defaults,
                             const std::optional<fs::path>& root) {
    // A request without a document goes on with no cues instead of failing.
    std::vector<SubtitleCue> cues = request.document ? request.document->cues : std::vector<SubtitleCue>{};
    const BurnInStyle& style = request.style ? *request.style : defaults.style;
    // Style and font are chosen as a pair: a request with its own style but no font gets no font,
    // not the queue's.
    const std::optional<fs::path> font = request.style ? request.styleFontURL : defaults.fontURL;
    const double aspect =
        info.displaySize.height > 0 ? info.displaySize.width / info.displaySize.height : 16.0 / 9.0;
    // Only the last extension goes: "film.en.srt" gives the title "film.en".
    const std::string title = request.subtitleURL ? request.subtitleURL->stem().string() : std::string("Tavlen");

    // A step that fails leaves what was written so far: the folder lies in the private root
    // that the next launch sweeps.
    const fs::path directory = platform::WorkFolders::makePrivate(
        root ? *root : BurnInWorkspace::defaultRoot(), "Tavlen-" + platform::Uuid::random().toString(),
        "Could not create the burn-in work folder");
    PreparedBurnIn prepared{directory,
                            BurnInWorkspace::write(directory, {SubtitleRenderBlock(cues)}, style, aspect, title, font),
                            std::nullopt};
    if (defaults.attachSoftSubtitleTrack) {
        // The soft track carries the same cues with a default style, whatever look is burned in.
        SubtitleDocumentModel soft(cues, {SubtitleStyle{}}, SubtitleFormat::srt, "Untitled");
        soft.reindex();
        const fs::path srt = directory / "soft.srt";
        platform::WorkFolders::writePrivateFile(srt, SubtitleSerializer::serialize(soft, SubtitleFormat::srt));
        prepared.softSubtitlePath = srt.string();
    }
    return prepared;
}

}  // namespace tavlen
