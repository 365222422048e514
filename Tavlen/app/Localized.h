#pragma once
// Interface texts: the English text is the key. No translations are installed yet, so the
// lookup gives the English text back.
#include <string>
#include <string_view>

namespace tavlen {

std::string localized(std::string_view english);
// `format` with its first "%@" replaced by `argument`.
std::string localizedFormat(std::string_view format, std::string_view argument);

}  // namespace tavlen
