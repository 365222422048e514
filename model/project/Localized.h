#pragma once
// Interface texts: the English text is the key. The lookup into the interface language belongs to
// the application, which sits above every code that shows a text; it hands its lookup in once at
// start-up. Until then (tests, scripted runs, no translations installed) the English text comes back.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tavlen {

std::string localized(std::string_view english);
// `format` with its first "%@" replaced by `argument`.
std::string localizedFormat(std::string_view format, std::string_view argument);
// `format` with each numbered mark ("%1$@", "%2$@", …) replaced by its argument, wherever the
// translation puts it, as often as it stands there.
std::string localizedNumbered(std::string_view format, std::initializer_list<std::string_view> arguments);

// English text in, text in the interface language out.
using LocalizedLookup = std::function<std::string(std::string_view english)>;
// Set once at start-up, before any worker thread looks a text up; an empty lookup restores English.
void setLocalizedLookup(LocalizedLookup lookup);

}  // namespace tavlen
