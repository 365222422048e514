#pragma once
// Comparison keys that ignore case and accents, for matching a name the user or an AI typed
// against a stored one ("Cafe" finds "Café", "DOCUMENTARY" finds "Documentary").
#include <string>
#include <string_view>

namespace platform::text {

// The text decomposed, without its nonspacing marks, then case-folded.
std::string foldedIgnoringCaseAndDiacritics(std::string_view utf8);
bool equalIgnoringCaseAndDiacritics(std::string_view a, std::string_view b);

}  // namespace platform::text
