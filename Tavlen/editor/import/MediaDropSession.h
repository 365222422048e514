#pragma once
// The one file drag in progress over any timeline of the process: shared by every drop
// delegate, which the views rebuild freely. Main thread only.

#include "Tavlen/editor/import/MediaFileImport.h"

#include <QPointF>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace tavlen {

struct MediaDropSession {
    std::uint64_t number = 0;  // counts every drag that enters; never reset
    std::optional<std::vector<std::filesystem::path>> urls;  // none between drags
    std::vector<MediaFileImport> imports;                    // empty until the probe is back
    bool probing = false;
    bool hasSubtitleFile = false;
    std::optional<QPointF> lastPointer;  // timeline document coordinates

    bool inProgress() const { return urls.has_value(); }
    // Known to hold nothing usable: probed, files dragged, none a clip or a subtitle file.
    bool isUnusable() const { return urls && !probing && !urls->empty() && imports.empty() && !hasSubtitleFile; }
    // Ends the drag; the number stays.
    void clear();

    static MediaDropSession& shared();
};

}  // namespace tavlen
