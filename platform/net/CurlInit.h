#pragma once
// libcurl's global set-up, made once for the whole process before any of its calls.

namespace platform::net {

void initCurlOnce();

}  // namespace platform::net
