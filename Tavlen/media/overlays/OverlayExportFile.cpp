/*
 * Extends one ffmpeg command by a list of overlay pictures. Each file adds one input and one
 * overlay statement that takes the current video label and produces the next, so the order of the
 * list is the stacking order. Looping and still pictures pass through a loop statement first,
 * while a sequence is overlaid straight from its input.
 */
#include "Tavlen/media/overlays/OverlayExportFile.h"

#include "Tavlen/media/overlays/ExportGraphNumber.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

using VideoEditExportGraph::number;

std::string OverlayExportFile::enableExpression(double start, double end) {
    return "gte(t," + number(start) + ")*lt(t," + number(end) + ")";
}

void OverlayExportFile::filterGraph(const std::vector<OverlayExportFile>& files, std::vector<std::string>& arguments,
                                    std::vector<std::string>& inputs, std::string& currentLabel,
                                    std::vector<std::string>& statements, int& labelCounter, double frameRate) {
    const std::string f = number(frameRate);
    for (const OverlayExportFile& file : files) {
        const std::string s = number(file.timelineStart);
        // -itsoffset moves the first picture of a sequence to timelineStart; the other two kinds
        // get that shift from setpts below.
        if (std::holds_alternative<Sequence>(file.source))
            arguments.insert(arguments.end(), {"-itsoffset", s, "-framerate", f, "-start_number", "0", "-i", file.pattern});
        else if (std::holds_alternative<Looping>(file.source))
            arguments.insert(arguments.end(), {"-framerate", f, "-start_number", "0", "-i", file.pattern});
        else
            arguments.insert(arguments.end(), {"-r", f, "-i", file.pattern});

        // Taken before the push, this is the ffmpeg index of the new input, so `inputs` must
        // already hold one entry for each earlier -i.
        const std::string k = std::to_string(inputs.size());
        inputs.push_back(file.pattern);

        std::string picture;
        if (std::holds_alternative<Sequence>(file.source)) {
            picture = k + ":v";
        } else if (const auto* loop = std::get_if<Looping>(&file.source)) {
            picture = "tl" + std::to_string(++labelCounter);
            statements.push_back("[" + k + ":v]loop=loop=-1:size=" + std::to_string(loop->framesPerCycle) +
                                 ":start=0,setpts=N/" + f + "/TB+" + s + "/TB[" + picture + "]");
        } else {
            picture = "ts" + std::to_string(++labelCounter);
            // For 2 seconds at 30 fps m is 60, and 61 repeats after the first picture make 62
            // frames, enough to outlast the window.
            const double m = std::ceil(frameRate * std::max(file.timelineEnd - file.timelineStart, 0.0));
            statements.push_back("[" + k + ":v]loop=loop=" + std::to_string(static_cast<long long>(m) + 1) +
                                 ":size=1:start=0,setpts=N/" + f + "/TB+" + s + "/TB[" + picture + "]");
        }
        const std::string out = "v" + std::to_string(++labelCounter);
        // eof_action=pass lets the video through unchanged once the pictures run out.
        statements.push_back("[" + currentLabel + "][" + picture + "]overlay=x=" + number(file.origin.x) +
                             ":y=" + number(file.origin.y) + ":eof_action=pass:enable='" +
                             enableExpression(file.timelineStart, file.timelineEnd) + "'[" + out + "]");
        currentLabel = out;
    }
}

}  // namespace tavlen
