#pragma once
// The service's HTTPS origin this build talks to: a deployment setting, compiled into one file.
#include <string_view>

namespace tavlen {

// "https://..." without a path; the API lies at "/api/orvik/v1" below it.
std::string_view pellamBuiltInOrigin();

}  // namespace tavlen
