// Media formatting: durations, sizes and the media layer's interface texts.
#pragma once
// Shared formatters (durations, remaining time, sizes, size changes) and the file helpers
// that views use to recognise movies and to take files from drops and open panels.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QColor;
class QDropEvent;
class QMimeData;

namespace tavlen {

// "1:15" or "1:01:01"; "—" for a value that is not finite or not above 0.
std::string formatDuration(double seconds);
// "12 s left" / "3 min left"; "—" for a negative or non-finite value.
std::string formatTimeRemaining(double seconds);
// The saved fraction (1 - new/old) as "25% smaller" or "50% larger".
std::string formatSizeChange(double savedFraction);

// File sizes in KB, MB or GB (1,000-based, as file sizes are shown). Callers show "—" for
// counts not above 0.
class ByteCountFormatter {
public:
    std::string string(std::int64_t bytes) const;
};
const ByteCountFormatter& sharedByteCountFormatter();

namespace MediaFileTypes {
bool isMovie(const std::filesystem::path& file);
// The movie extensions recognised without a content type, lower case, without dots.
std::vector<std::string> movieExtensions();
}

// The local files a drop or the clipboard carries as "text/uri-list", in order; URLs of any
// other scheme or host are left out.
std::vector<std::filesystem::path> readFileURLs(const QMimeData& data);

// Takes a drag or drop of files as a copy when the dragging program offers one, else leaves the
// event ignored and returns false. Never as a move: that answer tells the dragging program its
// files now live here, and a program may delete its own on it.
bool acceptAsCopy(QDropEvent& event);

// Accepts the drop at once; on the main thread, collects the local files it carries, in
// order, and calls `completion` once when there is at least one.
bool loadDroppedURLs(const QMimeData& drop, std::function<void(std::vector<std::filesystem::path>)> completion);
// The same, with the files read when the drag came in: on X11 they live in the dragging program,
// which may quit as soon as it sent the drop. When there are any, the drop's own data is not
// read (from a program that has gone, that read waits for the selection's time-out and comes
// back empty).
bool loadDroppedURLs(const QMimeData& drop, std::vector<std::filesystem::path> enteredFiles,
                     std::function<void(std::vector<std::filesystem::path>)> completion);

// Modal panels: one folder; files of the given extensions (others still allowed).
std::optional<std::filesystem::path> chooseFolder(const std::optional<std::filesystem::path>& startingAt);
std::vector<std::filesystem::path> chooseFiles(const std::vector<std::string>& extensions, bool allowsMultiple);

struct RGBA {
    double red = 1, green = 1, blue = 1, opacity = 1;
    bool operator==(const RGBA&) const = default;
};
// sRGB components clamped to 0...1; white when the colour cannot be converted.
RGBA rgbaComponents(const QColor& color);

std::optional<std::chrono::system_clock::time_point> contentModificationDate(const std::filesystem::path& file);

}  // namespace tavlen
