/*
 * Completes a look answer with its picture. The frames get their labels, are drawn as one sheet
 * and encoded as JPEG, and the image is attached to the result beside the JSON object. If the
 * picture cannot be made the call still succeeds, with a sentence in place of the caption.
 */
#include "Tavlen/ai/perception/AIContactSheet.h"

#include "Tavlen/media/perception/ContactSheet.h"

#include <charconv>
#include <cmath>

namespace tavlen {

namespace {

constexpr double kJpegQuality = 0.8;

// "%.2fs" without the locale: the label is read by the AI and must keep its full stop.
std::string timeLabel(double seconds) {
    char buffer[64];
    // 12.5 gives "12.50s". A number too long for the buffer is reported as an error by to_chars
    // and becomes "?s".
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 2);
    if (end.ec != std::errc()) return "?s";
    return std::string(buffer, end.ptr) + "s";
}

}  // namespace

std::string contactSheetCaption(int columns, int rows, bool labelled) {
    return "One picture: " + std::to_string(columns) + " columns \u00D7 " + std::to_string(rows) +
           " rows, read left to right, top to bottom; " +
           (labelled ? "each frame is labelled as in the list above." : "each frame is labelled with its time.");
}

AIToolResult drawContactSheet(mcpkit::JSONValue::Object object, const std::vector<SampledFrame>& frames,
                              const std::optional<std::vector<std::string>>& labels, AILookSize size,
                              bool includeImage) {
    if (!includeImage) return AIToolResult::ok(mcpkit::JSONValue(std::move(object)));
    std::vector<ContactSheet::LabelledFrame> labelled;
    labelled.reserve(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // A label list shorter than the frames is allowed: the frames beyond its end get their
        // time.
        std::string label = labels && i < labels->size() ? (*labels)[i] : timeLabel(frames[i].time);
        labelled.push_back({std::move(label), frames[i].image});
    }
    const QImage sheet = ContactSheet::renderContactSheet(labelled, static_cast<int>(size));
    // A sheet that was not drawn and one that could not be encoded take the same way out below.
    const auto jpeg = sheet.isNull() ? std::nullopt : ContactSheet::jpegData(sheet, kJpegQuality);
    if (!jpeg) {
        object["image"] = kContactSheetFailure;
        return AIToolResult::ok(mcpkit::JSONValue(std::move(object)));
    }
    // A single frame has no reading order to explain, so it gets no caption.
    if (frames.size() >= 2) {
        const QImage& first = frames.front().image;
        // These columns and rows must agree with the sheet drawn above, or the caption would send
        // the AI to the wrong cell.
        const auto grid = ContactSheet::contactSheetGrid(static_cast<int>(frames.size()),
                                                         ContactSheet::frameAspect(first.width(), first.height()));
        object["image"] = contactSheetCaption(grid.columns, grid.rows, labels.has_value());
    }
    // The object is moved away here, so every key has to be written before this line.
    AIToolResult result = AIToolResult::ok(mcpkit::JSONValue(std::move(object)));
    result.images.push_back(*jpeg);
    return result;
}

}  // namespace tavlen
