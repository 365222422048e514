#pragma once
// The one place where a still picture is handed to the detectors: faces (OpenCV's Haar
// cascades), people (OpenCV's HOG people detector), the salient region (edge energy), and text
// lines (Tesseract), all in one pass. Classification labels need a model that this system does
// not ship, so `labels` stays empty. Heavy and synchronous: callers run it on the media-read
// analysis queue, never on the main thread.
#include "Tavlen/media/perception/AISubjectFocus.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class QImage;

namespace tavlen {

struct AIVision {
    enum class Want : std::uint8_t { subjects = 1, labels = 2, text = 4, fastText = 8 };
    struct Wants {
        std::uint8_t rawValue = 0;
        constexpr Wants() = default;
        constexpr Wants(std::initializer_list<Want> wants) {
            for (Want w : wants) rawValue |= static_cast<std::uint8_t>(w);
        }
        constexpr bool contains(Want w) const { return (rawValue & static_cast<std::uint8_t>(w)) != 0; }
        constexpr bool empty() const { return rawValue == 0; }
        friend bool operator==(const Wants&, const Wants&) = default;
    };

    struct Label {
        std::string name;
        double confidence = 0;
        friend bool operator==(const Label&, const Label&) = default;
    };
    struct Text {
        std::string string;  // as recognised, not trimmed
        TimelineRect box;
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct Findings {
        AISubjectFocus::FrameFindings subject;  // subject.texts holds the boxes of `texts`
        std::vector<Label> labels;
        std::vector<Text> texts;
        friend bool operator==(const Findings&, const Findings&) = default;
    };

    // One recognised line or classification before the thresholds are applied.
    struct TextCandidate {
        std::string string;
        double confidence = 0;
        TimelineRect box;
    };
    struct LabelCandidate {
        std::string identifier;
        double confidence = 0;
    };

    // Never fails: whatever goes wrong yields empty lists.
    static Findings findings(const QImage& picture, Wants wants);

    // The rules every detector's output goes through.
    static std::vector<Text> keptTexts(const std::vector<TextCandidate>& candidates);  // confidence ≥ 0.5, not blank
    static std::vector<Label> keptLabels(const std::vector<LabelCandidate>& candidates);  // ≥ 0.3, best six
    // A box whose origin is the bottom-left corner, turned to the top-left convention.
    static TimelineRect fromBottomLeft(const TimelineRect& box);

    // The detector settings, so that a judge can run the same detector on the same picture.
    static std::string faceCascadePath();     // empty when opencv-data is not installed
    static constexpr double faceScaleFactor = 1.1;
    static constexpr int faceMinNeighbors = 5;
    static constexpr double faceMinSideFraction = 0.04;  // of the picture's shorter side
    static bool textRecognitionAvailable();

    // Lets go of the loaded detectors that no call is using (once the projects they looked at
    // are closed); the next call loads them again.
    static void releaseIdleDetectors();
};

}  // namespace tavlen
