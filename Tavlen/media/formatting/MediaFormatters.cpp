/*
 * Writes durations, remaining times, size changes and byte counts as short texts, and collects
 * local files from drops and file panels for the views. Texts that need translation are looked up
 * through MediaText first and filled afterwards. A drop's URLs pass through readFileURLs, and the
 * list then goes to MainThread::post inside a closure. The panels are modal and answer a cancel
 * with an empty result.
 */
#include "Tavlen/media/formatting/MediaFormatters.h"

#include "Tavlen/media/files/FileDialogListing.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/formatting/MediaText.h"
#include "core/media/FileURL.h"
#include "platform/system/RegularFile.h"

#include <QColor>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QMetaObject>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace tavlen {
namespace {

const char* const kDash = "\xE2\x80\x94";

// std::to_chars ignores the locale, so the decimal point is a dot, which the trimming of byte
// counts relies on. It writes no terminator, so the string is built from both ends.
std::string fixed(double v, int digits) {
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
    return ec == std::errc() ? std::string(buf, ptr) : std::string("0");
}

std::string two(long long v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

std::string formatDuration(double seconds) {
    if (!std::isfinite(seconds) || !(seconds > 0)) return kDash;
    // Rounded once, before the split: 59.6 becomes 60 and reads "1:00", not "0:60".
    long long total = std::llround(seconds);
    if (total < 3600) return std::to_string(total / 60) + ":" + two(total % 60);
    return std::to_string(total / 3600) + ":" + two(total / 60 % 60) + ":" + two(total % 60);
}

std::string formatTimeRemaining(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return kDash;
    if (seconds < 60) return MediaText::format("%d s left", std::llround(seconds));
    // Rounds to the nearest minute: 89 s is 1.48 and gives 1, 90 s is 1.5 and gives 2.
    return MediaText::format("%d min left", std::llround(seconds / 60));
}

std::string formatSizeChange(double saved) {
    // MediaText::format fills only "%@" and "%d", so this text is filled here. For 0.25 the number
    // goes in first, "25%% smaller", then the doubled sign becomes one. Both are found by search,
    // so a translation may put them elsewhere.
    auto fill = [](const char* english, double percent) {
        std::string text = MediaText::lookUp(english);
        std::size_t at = text.find("%.0f");
        if (at != std::string::npos) text.replace(at, 4, fixed(percent, 0));
        std::size_t pct = text.find("%%");
        if (pct != std::string::npos) text.replace(pct, 2, "%");
        return text;
    };
    if (saved >= 0) return fill("%.0f%% smaller", saved * 100);
    return fill("%.0f%% larger", saved * -100);
}

std::string ByteCountFormatter::string(std::int64_t bytes) const {
    // The file-size style writes no zeros at the end of a fraction: "150 MB", "1.5 MB", "1 GB".
    auto trimmed = [](std::string number) {
        // Without a point the zeros are part of the number: "150" must stay as it is.
        if (number.find('.') == std::string::npos) return number;
        while (number.back() == '0') number.pop_back();
        if (number.back() == '.') number.pop_back();
        return number;
    };
    double b = static_cast<double>(bytes);
    // At least 1, so 0 to 499 bytes do not read "0 KB".
    if (b < 1e6) return fixed(std::max(1.0, std::round(b / 1e3)), 0) + " KB";
    if (b < 1e9) {
        // Rounded to one decimal before the unit is settled: 999,960,000 bytes give 10,000 / 10 =
        // 1000, which leaves this branch and reads "1 GB", not "1000 MB".
        double mb = std::round(b / 1e5) / 10;
        if (mb < 1000) return trimmed(fixed(mb, 1)) + " MB";
    }
    return trimmed(fixed(b / 1e9, 2)) + " GB";
}

const ByteCountFormatter& sharedByteCountFormatter() {
    static const ByteCountFormatter formatter;
    return formatter;
}

namespace {
constexpr std::array<const char*, 15> kMovieExtensions = {"mp4", "mov", "m4v", "mkv", "webm", "avi", "wmv", "flv",
                                                          "ts",  "mts", "m2ts", "mpg", "mpeg", "3gp", "ogv"};
}  // namespace

std::vector<std::string> MediaFileTypes::movieExtensions() { return {kMovieExtensions.begin(), kMovieExtensions.end()}; }

bool MediaFileTypes::isMovie(const std::filesystem::path& file) {
    static const QMimeDatabase database;
    // The database reads a file's first bytes when its name does not settle the type: only a
    // regular file is read, since /proc/kmsg (or a file like it) blocks the caller until the
    // kernel logs something. Any other is "no type" and goes by its extension.
    QMimeType type;
    if (!platform::RegularFile::problem(file)) type = database.mimeTypeForFile(QString::fromStdString(file.string()));
    if (type.isValid()) {
        if (type.name().startsWith("video/")) return true;
        for (const QString& parent : type.allAncestors()) {
            if (parent.startsWith("video/")) return true;
        }
    }
    // Also reached when the database names a type outside video/, so a listed extension is enough
    // by itself. "Clip.MP4" yields ".MP4", loses the dot and is lowered to "mp4" to fit the list.
    const auto& extensions = kMovieExtensions;
    std::string ext = file.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

std::vector<std::filesystem::path> readFileURLs(const QMimeData& data) {
    std::vector<std::filesystem::path> files;
    // The program's one file-URL rule, not Qt's (which reads "file://host/x" as a local path).
    for (const QUrl& url : data.urls()) {
        // The encoded form leaves percent escapes for FileURL::toPath to deal with; a URL it gives
        // no path for is dropped.
        if (auto path = FileURL::toPath(url.toEncoded().toStdString())) files.push_back(std::move(*path));
    }
    return files;
}

bool acceptAsCopy(QDropEvent& event) {
    if (!(event.possibleActions() & Qt::CopyAction)) {
        event.ignore();
        return false;
    }
    // Set before accepting, since the action the drag proposes may be a move.
    event.setDropAction(Qt::CopyAction);
    event.accept();
    return true;
}

bool loadDroppedURLs(const QMimeData& drop, std::function<void(std::vector<std::filesystem::path>)> completion) {
    return loadDroppedURLs(drop, {}, std::move(completion));
}

bool loadDroppedURLs(const QMimeData& drop, std::vector<std::filesystem::path> enteredFiles,
                     std::function<void(std::vector<std::filesystem::path>)> completion) {
    // Read now: the drop's data does not outlive the drop event. The files of the drag's enter
    // are the same drag's: asking a program that has gone for them again would freeze the window.
    std::vector<std::filesystem::path> files = enteredFiles.empty() ? readFileURLs(drop) : std::move(enteredFiles);
    // The closure owns the list and the callback, so it needs nothing from the drop when it runs.
    auto finish = [files = std::move(files), completion = std::move(completion)] {
        if (!files.empty() && completion) completion(files);
    };
    MainThread::post(std::move(finish));
    return true;
}

std::optional<std::filesystem::path> chooseFolder(const std::optional<std::filesystem::path>& startingAt) {
    QFileDialog dialog(nullptr, QString(), startingAt ? QString::fromStdString(startingAt->string()) : QString());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    listSpecialFilesByName(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

std::vector<std::filesystem::path> chooseFiles(const std::vector<std::string>& extensions, bool allowsMultiple) {
    QStringList patterns;
    for (const auto& e : extensions) patterns << QString::fromStdString("*." + e);
    // "mp4" and "mov" give "*.mp4 *.mov;;*": the part after ";;" is a second filter that shows all
    // names. No extensions means no filter.
    QString filter = patterns.isEmpty() ? QString() : patterns.join(' ') + QStringLiteral(";;*");
    QFileDialog dialog(nullptr, QString(), QString(), filter);
    dialog.setFileMode(allowsMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    listSpecialFilesByName(dialog);
    std::vector<std::filesystem::path> out;
    if (dialog.exec() != QDialog::Accepted) return out;
    for (const QString& f : dialog.selectedFiles()) out.emplace_back(f.toStdString());
    return out;
}

RGBA rgbaComponents(const QColor& color) {
    if (!color.isValid()) return {};
    QColor rgb = color.toRgb();
    // Components of an extended-range QColor can lie outside 0...1.
    auto clamp = [](float v) { return std::clamp(static_cast<double>(v), 0.0, 1.0); };
    return {clamp(rgb.redF()), clamp(rgb.greenF()), clamp(rgb.blueF()), clamp(rgb.alphaF())};
}

std::optional<std::chrono::system_clock::time_point> contentModificationDate(const std::filesystem::path& file) {
    std::error_code ec;
    auto t = std::filesystem::last_write_time(file, ec);
    if (ec) return std::nullopt;
    // File times count on a clock whose epoch need not be the system clock's, so the value is
    // converted before its ticks are cast.
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(t));
}

}  // namespace tavlen
