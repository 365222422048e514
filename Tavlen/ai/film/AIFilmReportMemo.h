#pragma once
// get_timeline's production reports kept with every input they were built from: the evaluated
// timeline, the readable files and each file identity the building read. An agent reads the
// timeline again and again while nothing changes; a report whose inputs all still hold is the
// report building it again would give, so it is answered as it is. Main thread only, except
// for `Kept::stillHolds`, which reads the files again and belongs off it.
#include "Tavlen/ai/film/AIFilmSourceAnchors.h"
#include "Tavlen/media/frames/FileIdentityLog.h"
#include "core/film/StoredFilmProduction.h"
#include "model/timeline/TimelineState.h"
#include "mcp-kit/JSONValue.h"

#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavlen {

class AIFilmReportMemo {
public:
    struct Kept {
        TimelineState evaluation;
        AIFilmProductionCapture::ReadableFiles readableFiles;
        std::vector<FileIdentityLog::Read> reads;
        mcpkit::JSONValue report;
        std::shared_ptr<const std::string> reportText;  // its JSON text, written once; none if it has none

        // Whether every file the report read still reads the same. Any thread.
        bool stillHolds() const { return FileIdentityLog::stillHolds(reads); }
    };

    // The few most recent reports and plans; older ones are let go.
    static constexpr std::size_t capacity = 4;

    static AIFilmReportMemo& shared();

    // The report kept for exactly this evaluated timeline and these readable files, if any; the
    // caller still checks `stillHolds` before answering it.
    std::shared_ptr<const Kept> find(const TimelineState& evaluation,
                                     const AIFilmProductionCapture::ReadableFiles& readableFiles) const;
    void keep(std::shared_ptr<const Kept> kept);

    // The evidence files the stored plan names (none when it does not read strictly), read once
    // per stored plan.
    std::set<std::filesystem::path> storedFiles(const StoredFilmProduction& stored);

private:
    struct KeptFiles {
        StoredFilmProduction stored;
        std::set<std::filesystem::path> files;
    };
    std::deque<std::shared_ptr<const Kept>> reports_;  // most recent first
    std::deque<KeptFiles> files_;
};

}  // namespace tavlen
