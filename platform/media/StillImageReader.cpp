#include "platform/media/StillImageReader.h"
#include "platform/system/RegularFile.h"

#include <libheif/heif.h>

#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace platform::media {

namespace {

bool isHeif(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".heic" || ext == ".heif";
}

QImage readHeif(const std::filesystem::path& path) {
    std::unique_ptr<heif_context, decltype(&heif_context_free)> ctx(heif_context_alloc(), heif_context_free);
    if (!ctx || heif_context_read_from_file(ctx.get(), path.c_str(), nullptr).code != heif_error_Ok) return {};
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(ctx.get(), &rawHandle).code != heif_error_Ok) return {};
    std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(rawHandle, heif_image_handle_release);
    heif_image* rawImage = nullptr;
    // libheif applies the file's rotation and mirroring while decoding.
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
        heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, decltype(&heif_image_release)> image(rawImage, heif_image_release);
    int stride = 0;
    const uint8_t* data = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!data || w <= 0 || h <= 0) return {};
    QImage out(w, h, QImage::Format_RGBA8888);
    if (out.isNull()) return {};
    for (int y = 0; y < h; ++y) std::memcpy(out.scanLine(y), data + static_cast<std::ptrdiff_t>(y) * stride, static_cast<std::size_t>(w) * 4);
    return out;
}

}  // namespace

QImage readStillImage(const std::filesystem::path& path, int maxPixelSize) {
    // Both readers open the path as it is: a pipe would hold this thread for ever.
    if (platform::RegularFile::problem(path)) return {};
    QImage image;
    if (isHeif(path)) {
        image = readHeif(path);
    } else {
        QImageReader reader(QString::fromStdString(path.string()));
        reader.setAutoTransform(true);
        QSize size = reader.size();
        if (maxPixelSize > 0 && size.isValid() && std::max(size.width(), size.height()) > maxPixelSize &&
            reader.supportsOption(QImageIOHandler::ScaledSize) && reader.transformation() == QImageIOHandler::TransformationNone) {
            // Decoded small at once where the reader can; turned pictures are scaled after.
            reader.setScaledSize(size.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio));
        }
        image = reader.read();
    }
    if (image.isNull()) return {};
    if (maxPixelSize > 0 && std::max(image.width(), image.height()) > maxPixelSize) {
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

}  // namespace platform::media
