#pragma once
// The preview's former way of shrinking a 4:2:0 picture, built from swscale directly: a bilinear
// scaling pass to 4:2:2 YUV at the shown size (even sizes, the odd column and row repeated),
// then swscale's unscaled conversion to BGRA. The shrinker's tests judge against it and its
// benchmark runs beside it.
extern "C" {
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "platform/media/FrameShrinker.h"
#include "platform/media/ScalerPadding.h"

#include <cstring>
#include <memory>

namespace mediatest {

class SwscaleTwoPass {
public:
    // `fullRange` takes yuvj420p's path, as a full-range frame decodes to.
    SwscaleTwoPass(int sourceW, int sourceH, int w, int h, int colorspace, bool fullRange) : w_(w), h_(h) {
        const AVPixelFormat in = fullRange ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
        const AVPixelFormat mid = fullRange ? AV_PIX_FMT_YUVJ422P : AV_PIX_FMT_YUV422P;
        const int evenW = w + (w & 1), evenH = h + (h & 1);
        scale_.reset(sws_getContext(sourceW, sourceH, in, w, h, mid, SWS_BILINEAR, nullptr, nullptr, nullptr));
        convert_.reset(sws_getContext(evenW, evenH, mid, evenW, evenH, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!scale_ || !convert_) return;
        const int* coefficients = sws_getCoefficients(colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : colorspace);
        sws_setColorspaceDetails(convert_.get(), coefficients, fullRange ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                 0, 1 << 16, 1 << 16);
        namespace pad = platform::media::ScalerPadding;
        const int luma = pad::stride(evenW), chroma = pad::stride(evenW / 2);
        const std::size_t lumaBytes = pad::bufferBytes(luma, evenH), chromaBytes = pad::bufferBytes(chroma, evenH);
        pixels_.reset(static_cast<uint8_t*>(av_malloc(lumaBytes + 2 * chromaBytes)));
        if (!pixels_) return;
        planes_[0] = pixels_.get();
        planes_[1] = planes_[0] + lumaBytes;
        planes_[2] = planes_[1] + chromaBytes;
        strides_[0] = luma;
        strides_[1] = strides_[2] = chroma;
    }

    bool valid() const { return pixels_ != nullptr; }

    // `out` holds rows of `outStride` bytes, ScalerPadding's room included.
    void run(const platform::media::Planar420& source, uint8_t* out, int outStride) {
        sws_scale(scale_.get(), source.planes, source.strides, 0, source.height, planes_, strides_);
        if (w_ & 1)
            for (int y = 0; y < h_; ++y) planes_[0][y * strides_[0] + w_] = planes_[0][y * strides_[0] + w_ - 1];
        if (h_ & 1)
            for (int p = 0; p < 3; ++p)
                std::memcpy(planes_[p] + h_ * strides_[p], planes_[p] + (h_ - 1) * strides_[p], std::size_t(strides_[p]));
        uint8_t* dst[4] = {out, nullptr, nullptr, nullptr};
        int dstStride[4] = {outStride, 0, 0, 0};
        sws_scale(convert_.get(), planes_, strides_, 0, h_ + (h_ & 1), dst, dstStride);
    }

private:
    struct ScaleFree {
        void operator()(SwsContext* c) const { sws_freeContext(c); }
    };
    struct BufferFree {
        void operator()(uint8_t* p) const { av_free(p); }
    };
    int w_, h_;
    std::unique_ptr<SwsContext, ScaleFree> scale_, convert_;
    std::unique_ptr<uint8_t, BufferFree> pixels_;
    uint8_t* planes_[4] = {};
    int strides_[4] = {};
};

}  // namespace mediatest
