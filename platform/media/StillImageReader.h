#pragma once
// Still pictures as QImage, turned upright by their orientation tag: Qt's image readers, and
// libheif for HEIC/HEIF (which Qt and this ffmpeg cannot read).
#include <QImage>

#include <filesystem>

namespace platform::media {

// The picture scaled down (never up) to at most `maxPixelSize` on its longest side (0: full
// size). A null image when the file cannot be read as a picture.
QImage readStillImage(const std::filesystem::path& path, int maxPixelSize = 0);

// Whether the picture has an alpha channel, as its reader says (false for a file that cannot
// be read). Asks the format first and decodes a small copy only when the format cannot tell.
bool stillImageHasAlpha(const std::filesystem::path& path);

// Whether the picture is one that only libheif reads here (HEIC/HEIF), not ffmpeg.
bool isHeifStill(const std::filesystem::path& path);

}  // namespace platform::media
