#pragma once
// The texts of the export status view, apart from the widgets that show them.
#include "Tavlen/export/audio/ExportAudioLevels.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tavlen::ExportStatusTexts {

// progress 0.427 gives "43%".
std::string percent(double progress);
std::string progressLabel(double progress);
// Shown while another project (or an earlier document of this one) holds the exporter.
std::string waiting(const std::string& ownerName, double progress);

struct Loudness {
    std::string summary;                // loudness and peak
    std::optional<std::string> warning;  // only when the limiter worked
    friend bool operator==(const Loudness&, const Loudness&) = default;
};
Loudness loudnessReport(const ExportAudioMixdown::Levels& levels);

// The exporter's published values that the view reads.
struct Snapshot {
    std::optional<std::uint64_t> ownerGeneration;
    std::string ownerName;
    bool isExporting = false;
    double progress = 0;
    std::optional<std::string> errorMessage;
    std::optional<std::filesystem::path> finishedURL;
    std::optional<ExportAudioMixdown::Levels> finishedAudioLevels;
};

// What the view shows for the project whose document generation is `generation`.
struct Content {
    std::optional<std::string> progressLabel;  // with the bar
    std::optional<std::string> error;
    std::optional<std::string> finishedName;
    std::optional<Loudness> loudness;  // only under a finished file
    std::optional<std::string> waiting;
    friend bool operator==(const Content&, const Content&) = default;
};
Content content(const Snapshot& snapshot, std::uint64_t generation);

}  // namespace tavlen::ExportStatusTexts
