#pragma once
// Standard Base64 (RFC 4648, with padding) for byte data kept in JSON documents.
#include <optional>
#include <string>
#include <string_view>

namespace tavlen::base64 {

std::string encode(std::string_view bytes);
// nullopt for text that is not valid padded Base64.
std::optional<std::string> decode(std::string_view text);

}  // namespace tavlen::base64
