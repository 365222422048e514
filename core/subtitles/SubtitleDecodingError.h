#pragma once
// The error of strict reading of a saved subtitle record; names the key path that failed.
#include <stdexcept>
#include <string>

namespace tavlen {

class SubtitleDecodingError : public std::runtime_error {
public:
    SubtitleDecodingError(std::string keyPath, const std::string& reason)
        : std::runtime_error(reason + " at " + (keyPath.empty() ? std::string("/") : keyPath)),
          keyPath_(std::move(keyPath)), reason_(reason) {}

    // JSON-pointer-like path, e.g. "/cues/3/start".
    const std::string& keyPath() const { return keyPath_; }
    const std::string& reason() const { return reason_; }

private:
    std::string keyPath_;
    std::string reason_;
};

}  // namespace tavlen
