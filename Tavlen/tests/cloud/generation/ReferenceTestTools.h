#pragma once
// What the reference tests share: the outside tools that make their fixtures and judge the
// measurements (ffmpeg, ffprobe, ImageMagick, qpdf, pdfinfo, file), run as children of ours.
#include "Tavlen/cloud/generation/PellamReferencePlan.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace referencetest {

struct ToolRun {
    int status = -1;  // the exit status; -1 when it did not start or was killed
    std::string out;  // standard output, trimmed of its last line break
};
// Runs the tool found on PATH with the arguments; standard error is dropped.
ToolRun runTool(const std::string& tool, const std::vector<std::string>& arguments);

// A JPEG's EXIF orientation set to `orientation` (an APP1 segment put after the start marker).
void setJPEGOrientation(const std::filesystem::path& jpeg, int orientation);
// A PDF of `pages` blank pages, made with qpdf.
void makePDF(const std::filesystem::path& pdf, int pages);

// A measured reference of 1000 bytes as the request's rules read it.
inline tavlen::PellamReference reference(std::string type, std::string role, std::optional<double> duration = {}) {
    tavlen::PellamReference made;
    made.type = std::move(type);
    made.role = std::move(role);
    made.bytes = 1000;
    made.duration = duration;
    return made;
}

}  // namespace referencetest
