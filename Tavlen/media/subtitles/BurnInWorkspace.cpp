/*
 * Builds the private folder a subtitle burn-in works from: a subtitle document plus a fonts folder
 * that may link to one font file. prepare makes a uniquely named folder and has write fill it,
 * then returns the folder with the relative names of its contents. The folder outlives a
 * successful prepare, and the two functions for left folders find and remove such folders by their
 * name prefix.
 */
#include "Tavlen/media/subtitles/BurnInWorkspace.h"

#include "Tavlen/media/subtitles/SubtitleFontScale.h"
#include "Tavlen/media/subtitles/SubtitlePrewrap.h"
#include "platform/system/Places.h"
#include "platform/system/Uuid.h"
#include "platform/system/WorkFolders.h"

#include <sys/stat.h>

#include <cerrno>

namespace fs = std::filesystem;

namespace tavlen {

namespace BurnInWorkspace {

namespace {

// prepare spells the same prefix when it names a folder; change both together, or the search for
// left folders will look for a different name than the one created.
const std::initializer_list<std::string_view> kFolderPrefixes = {"Tavlen-"};

}  // namespace

fs::path defaultRoot() { return platform::Places::cacheHome("Tavlen") / "burnin"; }

std::vector<fs::path> leftWorkFolders(const fs::path& root) { return platform::WorkFolders::left(root, kFolderPrefixes); }

void removeLeftWorkFolders(const std::vector<fs::path>& folders, const fs::path& root) {
    platform::WorkFolders::removeLeft(folders, root, kFolderPrefixes);
}

std::vector<SubtitleRenderBlock> scaledCues(const std::vector<SubtitleRenderBlock>& blocks, const BurnInStyle& style,
                                            double aspectRatio) {
    return SubtitlePrewrap::blocks(blocks, style, aspectRatio);
}

std::vector<SubtitleFontOverride> fontOverrides(const std::string& text, const BurnInStyle& style) {
    return SubtitleFontScale::fontOverrides(text, style);
}

FFmpegCommand::BurnIn write(const fs::path& directory, const std::vector<SubtitleRenderBlock>& blocks,
                            const BurnInStyle& style, double aspectRatio, const std::string& title,
                            const std::optional<fs::path>& fontFileURL) {
    // The style is captured by value, so the callback does not depend on the caller's reference.
    const BurnInStyle::FontOverrides overrides = [style](const std::string& text) { return fontOverrides(text, style); };
    // The cue text is the user's: readable by this user alone, as the folder is.
    platform::WorkFolders::writePrivateFile(
        directory / "subtitle.ass", style.assDocument(scaledCues(blocks, style, aspectRatio), aspectRatio, title, overrides, true));
    const fs::path fonts = directory / "fonts";
    // An existing fonts folder also makes mkdir fail, so write needs a directory it has not filled
    // before.
    if (::mkdir(fonts.c_str(), 0700) != 0)
        throw fs::filesystem_error("Could not create the fonts folder", fonts, std::error_code(errno, std::generic_category()));
    if (fontFileURL) {
        std::error_code ignored;  // the run goes on with the system's fonts
        fs::create_symlink(*fontFileURL, directory / "fonts" / fontFileURL->filename(), ignored);
    }
    // Both names are relative to directory, so they resolve only for a process that runs with it
    // as its working directory.
    return {"subtitle.ass", "fonts"};
}

Prepared prepare(const std::vector<SubtitleRenderBlock>& blocks, const BurnInStyle& style, double aspectRatio,
                 const std::string& title, const std::optional<fs::path>& fontFileURL,
                 const std::optional<fs::path>& root) {
    const fs::path directory = platform::WorkFolders::makePrivate(
        root ? *root : defaultRoot(), "Tavlen-" + platform::Uuid::random().toString(), "Could not create the burn-in work folder");
    try {
        // The folder already exists here, so a throw from write has to pass through the cleanup
        // below before it reaches the caller.
        return Prepared{directory, write(directory, blocks, style, aspectRatio, title, fontFileURL)};
    } catch (...) {
        // Nobody would ever remove a half-made folder: its caller never learns its name.
        std::error_code ignored;
        // The error code overload keeps a failed removal from replacing the exception that is
        // rethrown next.
        fs::remove_all(directory, ignored);
        throw;
    }
}

}  // namespace BurnInWorkspace

}  // namespace tavlen
