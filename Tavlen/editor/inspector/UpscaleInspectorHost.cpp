/*
 * Holds the one host pointer shared by the process, null until install() sets it; installing again
 * replaces it.
 */
#include "Tavlen/editor/inspector/UpscaleInspectorHost.h"

namespace tavlen {

namespace {
UpscaleInspectorHost* host = nullptr;
}

void UpscaleInspectorHost::install(UpscaleInspectorHost* installedHost) { host = installedHost; }

UpscaleInspectorHost* UpscaleInspectorHost::installed() { return host; }

}  // namespace tavlen
