// libheif's functions as StillImageReader calls them, forwarded to the library opened on first
// use (it brings its HEVC and AV1 codec libraries along).
#include "platform/media/SharedLibraries.h"

#include <libheif/heif.h>

namespace {

// Never destroyed: a thread may still make a first call while the process exits.
const platform::media::SharedLibraries& heif() {
    static const auto* libraries = new platform::media::SharedLibraries({"libheif.so." + std::to_string(LIBHEIF_NUMERIC_VERSION >> 24)});
    return *libraries;
}

}  // namespace

#define ORVIK_HEIF(ret, name, params, args) ORVIK_FORWARD(heif, 0, ret, name, params, args)
#define ORVIK_HEIF_RELEASE(name, params, args) ORVIK_FORWARD_RELEASE(heif, 0, name, params, args)

extern "C" {

ORVIK_HEIF(struct heif_context*, heif_context_alloc, (void), ())
ORVIK_HEIF_RELEASE(heif_context_free, (struct heif_context* ctx), (ctx))
ORVIK_HEIF(struct heif_error, heif_context_read_from_file,
           (struct heif_context* ctx, const char* filename, const struct heif_reading_options* options), (ctx, filename, options))
ORVIK_HEIF(struct heif_error, heif_context_get_primary_image_handle, (struct heif_context* ctx, struct heif_image_handle** handle),
           (ctx, handle))
ORVIK_HEIF(struct heif_error, heif_decode_image,
           (const struct heif_image_handle* handle, struct heif_image** image, enum heif_colorspace colorspace,
            enum heif_chroma chroma, const struct heif_decoding_options* options),
           (handle, image, colorspace, chroma, options))
ORVIK_HEIF_RELEASE(heif_image_handle_release, (const struct heif_image_handle* handle), (handle))
ORVIK_HEIF(const uint8_t*, heif_image_get_plane_readonly, (const struct heif_image* image, enum heif_channel channel, int* stride),
           (image, channel, stride))
ORVIK_HEIF(int, heif_image_get_width, (const struct heif_image* image, enum heif_channel channel), (image, channel))
ORVIK_HEIF(int, heif_image_get_height, (const struct heif_image* image, enum heif_channel channel), (image, channel))
ORVIK_HEIF_RELEASE(heif_image_release, (const struct heif_image* image), (image))

}  // extern "C"
