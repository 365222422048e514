#pragma once
// The JSON side of LenientCodableEnum: one string value each way. Include from .cpp files.
#include "core/coding/DecodingError.h"
#include "core/coding/LenientCodableEnum.h"

#include <nlohmann/json.hpp>

#include <string>

namespace tavlen::coding {

// Reads one value standing alone. A number, Boolean, object, array or null is an error
// with an empty key path (the holder adds its key); a string naming no case is the fallback.
template <AdoptsLenientCodableEnum E>
E lenientDecode(const nlohmann::ordered_json& v) {
    if (!v.is_string()) throw DecodingError("", "expected a string");
    return lenientCase<E>(v.get_ref<const std::string&>());
}

template <AdoptsLenientCodableEnum E>
nlohmann::ordered_json lenientEncode(E e) {
    return nlohmann::ordered_json(std::string(rawValue(e)));
}

}  // namespace tavlen::coding
