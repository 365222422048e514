#pragma once
// Still pictures as QImage, turned upright by their orientation tag: Qt's image readers, and
// libheif for HEIC/HEIF (which Qt and this ffmpeg cannot read).
#include <QImage>

#include <filesystem>

namespace platform::media {

// The picture scaled down (never up) to at most `maxPixelSize` on its longest side (0: full
// size). A null image when the file cannot be read as a picture.
QImage readStillImage(const std::filesystem::path& path, int maxPixelSize = 0);

}  // namespace platform::media
