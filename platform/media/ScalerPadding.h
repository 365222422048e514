#pragma once
// Room around a picture that swscale writes into. Its vector code converts whole blocks of
// pixels and stores past the end of a row whose width is not a multiple of the block (ffmpeg
// 5.1 overruns a 1096-pixel BGRA row by 8 pixels), so a buffer of exactly width × height is
// overrun on its last row. Rows get room to the next 64 bytes, the buffer one spare row.
#include <cstddef>

namespace platform::media::ScalerPadding {

inline constexpr int rowAlignment = 64;

// Bytes from one row to the next for rows of `rowBytes` bytes.
constexpr int stride(int rowBytes) { return (rowBytes + rowAlignment - 1) / rowAlignment * rowAlignment; }

// Bytes of a buffer of `rows` rows `stride` bytes apart, the spare row included.
constexpr std::size_t bufferBytes(int stride, int rows) { return std::size_t(stride) * (std::size_t(rows) + 1); }

}  // namespace platform::media::ScalerPadding
