#pragma once
// libav's text for one of its error codes, for the recording's encoders and files.
extern "C" {
#include <libavutil/error.h>
}

#include <string>

namespace platform::capture {

inline std::string libavErrorText(int rc) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, buffer, sizeof buffer);
    return buffer;
}

}  // namespace platform::capture
