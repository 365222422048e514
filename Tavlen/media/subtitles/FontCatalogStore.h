#pragma once
// The one catalogue of the typefaces that burned-in subtitles can use: every visible face of
// the font files in fontconfig's font folders, read from the files themselves (the table
// readers of SubtitleFontTables), one entry per family, Chinese-capable families first. Scanned
// once per run in the background and published on the main thread.
#include "Tavlen/media/subtitles/SubtitleFont.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tavlen {

// Main thread only, except the static scan functions.
class FontCatalogStore : public QObject {
    Q_OBJECT
public:
    using Scan = std::function<std::vector<SubtitleFont>()>;

    static FontCatalogStore& shared();
    // A store of its own (tests): `scan` runs in the background in place of scanFontFolders.
    explicit FontCatalogStore(Scan scan = scanFontFolders, QObject* parent = nullptr);
    ~FontCatalogStore() override;

    const std::vector<SubtitleFont>& fonts() const { return fonts_; }
    // True until the first scan has published its result (also before any scan started).
    bool isLoading() const { return isLoading_; }

    // Starts a scan when the catalogue is still loading and empty; returns at once.
    void loadIfNeeded();
    // Starts the scan if needed and hands `done` the fonts once loaded, or as they are after
    // 50 looks 100 ms apart (possibly empty). `done` is dropped when `context` is gone.
    void loadedFonts(QObject* context, std::function<void(std::vector<SubtitleFont>)> done);

    // The first entry of exactly this family name (aliases and other letter cases do not count).
    std::optional<SubtitleFont> font(const std::string& name) const;
    // The first installed of the preferred families, else the first Chinese-capable font, else
    // the first font.
    static std::optional<SubtitleFont> preferredDefault(const std::vector<SubtitleFont>& fonts);
    static const std::vector<std::string>& preferredFamilies();

    // The scan of fontconfig's font folders.
    static std::vector<SubtitleFont> scanFontFolders();
    // fontconfig's font folders (each with the folders below it), in its order.
    static std::vector<std::filesystem::path> fontFolders();
    // The scan of these folders, each listed without descending.
    static std::vector<SubtitleFont> scanFolders(const std::vector<std::filesystem::path>& folders);
    // The faces of one font file in file order; empty when the file is skipped as a whole.
    static std::vector<SubtitleFont> facesOfFile(const std::filesystem::path& file);
    // One entry per family (a Chinese-capable face replaces one that is not, else the first
    // stays), Chinese-capable first, then by name as a file manager orders them.
    static std::vector<SubtitleFont> catalogue(const std::vector<SubtitleFont>& found);

    // The table tests of the scan (see SubtitleFontTables).
    static bool cmapsAgree(std::string_view cmap);
    static std::vector<std::string> familyNames(std::string_view nameTable);

signals:
    void fontsChanged();
    void isLoadingChanged();

private:
    void publish(std::vector<SubtitleFont> fonts);
    void poll(QObject* context, std::function<void(std::vector<SubtitleFont>)> done, int looksLeft);

    Scan scan_;
    std::vector<SubtitleFont> fonts_;
    bool isLoading_ = true;
    std::mutex mutex_;
    std::vector<std::thread> workers_;  // joined on destruction
};

}  // namespace tavlen
