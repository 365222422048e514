#include "Tavlen/tools/EncodeItem.h"

#include "Tavlen/media/subtitles/SubtitlePrewrap.h"
#include "core/subtitles/SubtitleRenderBlock.h"
#include "core/subtitles/SubtitleSerializer.h"
#include "core/subtitles/SubtitleStyle.h"

#include <fstream>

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

namespace {

// A plain write: the folder is ours alone and lives for one encode.
void writeText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw fs::filesystem_error("Could not write the file", file, std::make_error_code(std::errc::io_error));
    out << text;
    out.close();
    if (!out) throw fs::filesystem_error("Could not write the file", file, std::make_error_code(std::errc::io_error));
}

}  // namespace

PreparedBurnIn prepareBurnIn(const BurnInRequest& request, const MediaInfo& info, const BurnInDefaults& defaults,
                             const std::optional<fs::path>& root) {
    std::vector<SubtitleCue> cues = request.document ? request.document->cues : std::vector<SubtitleCue>{};
    const BurnInStyle& style = request.style ? *request.style : defaults.style;
    const std::optional<fs::path> font = request.style ? request.styleFontURL : defaults.fontURL;
    const double aspect =
        info.displaySize.height > 0 ? info.displaySize.width / info.displaySize.height : 16.0 / 9.0;
    const std::string title = request.subtitleURL ? request.subtitleURL->stem().string() : std::string("Tavlen");

    const fs::path directory =
        (root ? *root : fs::temp_directory_path()) / ("Tavlen-" + platform::Uuid::random().toString());
    fs::create_directories(directory);

    std::vector<SubtitleRenderBlock> blocks = {SubtitleRenderBlock(cues)};
    writeText(directory / "subtitle.ass",
              style.assDocument(SubtitlePrewrap::blocks(blocks, style, aspect), aspect, title, nullptr, true));
    fs::create_directory(directory / "fonts");
    if (font) {
        std::error_code ignored;  // the encode goes on without the font
        fs::create_symlink(*font, directory / "fonts" / font->filename(), ignored);
    }
    PreparedBurnIn prepared{directory, {"subtitle.ass", "fonts"}, std::nullopt};
    if (defaults.attachSoftSubtitleTrack) {
        SubtitleDocumentModel soft(cues, {SubtitleStyle{}}, SubtitleFormat::srt, "Untitled");
        soft.reindex();
        const fs::path srt = directory / "soft.srt";
        writeText(srt, SubtitleSerializer::serialize(soft, SubtitleFormat::srt));
        prepared.softSubtitlePath = srt.string();
    }
    return prepared;
}

}  // namespace tavlen
