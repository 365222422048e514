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

bool isHeifStill(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".heic" || ext == ".heif";
}

namespace {

using HeifContext = std::unique_ptr<heif_context, decltype(&heif_context_free)>;
using HeifHandle = std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)>;

// The primary picture's handle; null when the file is no HEIF libheif reads.
HeifHandle heifPrimary(const std::filesystem::path& path, HeifContext& ctx) {
    ctx.reset(heif_context_alloc());
    if (!ctx || heif_context_read_from_file(ctx.get(), path.c_str(), nullptr).code != heif_error_Ok)
        return {nullptr, heif_image_handle_release};
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(ctx.get(), &rawHandle).code != heif_error_Ok)
        return {nullptr, heif_image_handle_release};
    return {rawHandle, heif_image_handle_release};
}

QImage readHeif(const std::filesystem::path& path) {
    HeifContext ctx(nullptr, heif_context_free);
    const HeifHandle handle = heifPrimary(path, ctx);
    if (!handle) return {};
    // Four channels only when the picture has alpha, so the image says what the file holds.
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    heif_image* rawImage = nullptr;
    // libheif applies the file's rotation and mirroring while decoding.
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr)
            .code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, decltype(&heif_image_release)> image(rawImage, heif_image_release);
    int stride = 0;
    const uint8_t* data = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!data || w <= 0 || h <= 0) return {};
    QImage out(w, h, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (out.isNull()) return {};
    const std::size_t rowBytes = static_cast<std::size_t>(w) * (alpha ? 4 : 3);
    for (int y = 0; y < h; ++y) std::memcpy(out.scanLine(y), data + static_cast<std::ptrdiff_t>(y) * stride, rowBytes);
    return out;
}

}  // namespace

QImage readStillImage(const std::filesystem::path& path, int maxPixelSize) {
    // Both readers open the path as it is: a pipe would hold this thread for ever.
    if (platform::RegularFile::problem(path)) return {};
    QImage image;
    if (isHeifStill(path)) {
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

bool stillImageHasAlpha(const std::filesystem::path& path) {
    if (platform::RegularFile::problem(path)) return false;  // a pipe would hold the reader
    if (isHeifStill(path)) {
        HeifContext ctx(nullptr, heif_context_free);
        const HeifHandle handle = heifPrimary(path, ctx);
        return handle && heif_image_handle_has_alpha_channel(handle.get()) != 0;
    }
    QImageReader reader(QString::fromStdString(path.string()));
    if (!reader.canRead()) return false;
    // Most readers tell the pixel format from the header; a palette picture (GIF, PNG with a
    // transparent entry) tells it only with its colour table, after a decode.
    const QImage::Format format = reader.imageFormat();
    if (format != QImage::Format_Invalid && format != QImage::Format_Indexed8 && format != QImage::Format_Mono &&
        format != QImage::Format_MonoLSB)
        return QImage::toPixelFormat(format).alphaUsage() == QPixelFormat::UsesAlpha;
    const QSize size = reader.size();
    if (size.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(size.scaled(std::min(size.width(), 64), std::min(size.height(), 64), Qt::KeepAspectRatio));
    const QImage image = reader.read();
    return !image.isNull() && image.hasAlphaChannel();
}

}  // namespace platform::media
