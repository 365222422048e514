#pragma once
// The saved-record vocabulary that headers need: the JSON type (declared only), the
// decoding error with its key path, and the declaration of enumeration lookups. The
// reading helpers and the full JSON library are in JsonRead.h, for .cpp files.

#include "core/coding/DecodingError.h"
#include "core/coding/LenientCodableEnum.h"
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

// The decoding failure with its key path lives in the Core library, whose records throw it too.
using coding::DecodingError;

// String enumerations: each enum declares a specialisation of fromRaw (exact
// raw strings only) and an overload of rawValue. Reading is lenient on the
// value (unknown string -> fallback) but not on the kind (non-string -> error).
template <typename E>
std::optional<E> fromRaw(std::string_view raw);

}  // namespace tavlen::json
