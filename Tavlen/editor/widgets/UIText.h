#pragma once
// Interface text for Qt widgets: the English key in the user's language.
#include "model/project/Localized.h"

#include <QString>

#include <string_view>

namespace tavlen {

inline QString uiText(std::string_view english) { return QString::fromStdString(localized(english)); }

}  // namespace tavlen
