#pragma once
// The saved-record vocabulary that headers need: the JSON type (declared only), the
// decoding error with its key path, and the declaration of enumeration lookups. The
// reading helpers and the full JSON library are in JsonRead.h, for .cpp files.

#include "platform/system/Uuid.h"

#include <nlohmann/json_fwd.hpp>

#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavlen::json {

using Json = nlohmann::ordered_json;

// A decoding failure that names where in the document it happened, e.g.
// "clips[3].animation.tracks: expected an object".
class DecodingError : public std::runtime_error {
public:
    DecodingError(std::string keyPath, const std::string& what)
        : std::runtime_error(keyPath.empty() ? what : keyPath + ": " + what),
          keyPath_(std::move(keyPath)), reason_(what) {}

    const std::string& keyPath() const noexcept { return keyPath_; }
    const std::string& reason() const noexcept { return reason_; }

    // Prepends an outer key (or "[i]") so errors raised deep inside nested
    // records carry the full path once they reach the top.
    DecodingError within(const std::string& outer) const {
        std::string path = outer;
        if (!keyPath_.empty()) {
            if (keyPath_.front() != '[' && !path.empty()) path += '.';
            path += keyPath_;
        }
        return DecodingError(path, reason_);
    }

private:
    std::string keyPath_;
    std::string reason_;
};

// String enumerations: each enum declares a specialisation of fromRaw (exact
// raw strings only) and an overload of rawValue. Reading is lenient on the
// value (unknown string -> fallback) but not on the kind (non-string -> error).
template <typename E>
std::optional<E> fromRaw(std::string_view raw);

}  // namespace tavlen::json
