#pragma once
// File-read failures of subtitle conversion that carry no further detail.
#include <stdexcept>

namespace tavlen {

class SubtitleFileReadError : public std::runtime_error {
public:
    enum class Code {
        inapplicableStringEncoding = 261,  // no text encoding accepts the bytes
        unsupportedScheme = 262,           // not a kind of file that can be read
    };

    explicit SubtitleFileReadError(Code code)
        : std::runtime_error(code == Code::inapplicableStringEncoding
                                 ? "The file couldn’t be opened because the text encoding of its "
                                   "contents can’t be determined."
                                 : "The file couldn’t be opened because it isn’t a subtitle file "
                                   "of a supported kind."),
          code_(code) {}

    Code code() const { return code_; }

private:
    Code code_;
};

}  // namespace tavlen
