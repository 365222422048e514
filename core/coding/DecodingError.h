#pragma once
// A failure to read (or write) a saved record, naming where in the document it happened,
// e.g. "clips[3].animation.tracks: expected an object". Readers deep inside nested records
// throw it with their own key; each holder adds its key on the way up.
#include <stdexcept>
#include <string>
#include <utility>

namespace tavlen::coding {

template <class Direction>
class KeyPathError : public std::runtime_error {
public:
    KeyPathError(std::string keyPath, const std::string& what)
        : std::runtime_error(keyPath.empty() ? what : keyPath + ": " + what),
          keyPath_(std::move(keyPath)), reason_(what) {}

    const std::string& keyPath() const noexcept { return keyPath_; }
    const std::string& reason() const noexcept { return reason_; }

    // Prepends an outer key (or "[i]") so errors raised deep inside nested
    // records carry the full path once they reach the top.
    KeyPathError within(const std::string& outer) const {
        std::string path = outer;
        if (!keyPath_.empty()) {
            if (keyPath_.front() != '[' && !path.empty()) path += '.';
            path += keyPath_;
        }
        return KeyPathError(path, reason_);
    }

private:
    std::string keyPath_;
    std::string reason_;
};

using DecodingError = KeyPathError<struct Reading>;
// A record that cannot be written (a seconds value that is not finite, say).
using EncodingError = KeyPathError<struct Writing>;

}  // namespace tavlen::coding
