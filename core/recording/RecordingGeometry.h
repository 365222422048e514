#pragma once
// The plain rectangle and size of screen recording, in points or pixels as each use says.

namespace tavlen {

struct RecordingRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const RecordingRect&, const RecordingRect&) = default;
};

struct RecordingSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const RecordingSize&, const RecordingSize&) = default;
};

}  // namespace tavlen
