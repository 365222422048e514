/*
 * Reduces the boxes found in sampled frames to one point for centring a crop. choose runs subject
 * on each frame, drops the frames that yield nothing, then votes on the kind and takes the median
 * centre. maxWidth and maxHeight are the largest extent that counts as fitting, in the same
 * fractions as the boxes. The functions keep no state between calls, so their results depend on
 * the arguments alone.
 */
#include "Tavlen/media/perception/AISubjectFocus.h"

#include <algorithm>
#include <array>

namespace tavlen {

namespace {

FocusPoint center(const TimelineRect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

// Takes its list by value so that sorting leaves the caller's order alone. An even count averages
// the two middle values: 0.2, 0.4, 0.6, 0.9 gives 0.5.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The order must match Kind, because both conversions use the enum value as the index here.
constexpr std::array<std::string_view, 4> kKindNames = {"face", "person", "text", "salient"};

}  // namespace

std::string_view AISubjectFocus::rawValue(Kind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

std::optional<AISubjectFocus::Kind> AISubjectFocus::fromRaw(std::string_view text) {
    for (std::size_t i = 0; i < kKindNames.size(); ++i)
        if (kKindNames[i] == text) return static_cast<Kind>(i);
    return std::nullopt;
}

std::optional<TimelineRect> AISubjectFocus::unionOf(const std::vector<TimelineRect>& boxes) {
    if (boxes.empty()) return std::nullopt;
    double minX = boxes[0].x, minY = boxes[0].y;
    double maxX = boxes[0].x + boxes[0].width, maxY = boxes[0].y + boxes[0].height;
    for (const TimelineRect& b : boxes) {
        minX = std::min(minX, b.x);
        minY = std::min(minY, b.y);
        maxX = std::max(maxX, b.x + b.width);
        maxY = std::max(maxY, b.y + b.height);
    }
    return TimelineRect{minX, minY, maxX - minX, maxY - minY};
}

std::optional<FocusPoint> AISubjectFocus::bestCenter(const std::vector<TimelineRect>& boxes, double maxWidth,
                                                     double maxHeight) {
    const auto all = unionOf(boxes);
    if (!all) return std::nullopt;
    // A union that fits is centred whole. Otherwise its centre may hit empty space: boxes spanning
    // 0 to 0.2 and 0.8 to 1 have their middle at 0.5, on neither. The box of largest area is taken
    // then, the earlier one on a tie.
    if (all->width <= maxWidth && all->height <= maxHeight) return center(*all);
    const TimelineRect* largest = &boxes[0];
    for (const TimelineRect& b : boxes)
        if (b.width * b.height > largest->width * largest->height) largest = &b;
    return center(*largest);
}

bool AISubjectFocus::hasSubstantialText(const std::vector<TimelineRect>& texts) {
    if (texts.empty()) return false;
    if (texts.size() >= 3) return true;
    double area = 0;
    for (const TimelineRect& t : texts) area += t.width * t.height;
    return area >= 0.02;
}

std::optional<std::pair<FocusPoint, AISubjectFocus::Kind>> AISubjectFocus::subject(const FrameFindings& f,
                                                                                   bool preferText,
                                                                                   double maxWidth,
                                                                                   double maxHeight) {
    // Here text of any size counts, and a frame without text gives nothing rather than falling
    // back to faces or people.
    if (preferText) {
        if (const auto u = unionOf(f.texts)) return std::pair{center(*u), Kind::text};
        return std::nullopt;
    }
    // The dereference relies on the emptiness check: bestCenter returns a point for any non-empty
    // list.
    if (!f.faces.empty()) return std::pair{*bestCenter(f.faces, maxWidth, maxHeight), Kind::face};
    if (!f.people.empty()) return std::pair{*bestCenter(f.people, maxWidth, maxHeight), Kind::person};
    if (hasSubstantialText(f.texts)) return std::pair{center(*unionOf(f.texts)), Kind::text};
    if (!f.salient.empty()) return std::pair{center(f.salient.front()), Kind::salient};
    return std::nullopt;
}

AISubjectFocus::Choice AISubjectFocus::choose(const std::vector<FrameFindings>& frames, bool preferText,
                                              double maxWidth, double maxHeight) {
    // Points into the caller's frames, so a Kept must not outlive this call.
    struct Kept {
        const FrameFindings* findings;
        FocusPoint center;
        Kind kind;
    };
    std::vector<Kept> kept;
    for (const FrameFindings& f : frames)
        if (const auto s = subject(f, preferText, maxWidth, maxHeight)) kept.push_back({&f, s->first, s->second});
    Choice choice;
    if (kept.empty()) return choice;

    std::array<int, 4> counts{};
    for (const Kept& k : kept) ++counts[static_cast<std::size_t>(k.kind)];
    std::size_t dominant = 0;
    // The strict comparison lets the earlier Kind win a tie: two face frames against two text
    // frames give face.
    for (std::size_t i = 1; i < counts.size(); ++i)
        if (counts[i] > counts[dominant]) dominant = i;
    choice.kind = static_cast<Kind>(dominant);

    std::vector<double> xs, ys;
    // Centres of all kept frames go in, not just those of the dominant kind. The x and y medians
    // are independent, so the point need not be the centre found in any one frame.
    for (const Kept& k : kept) {
        xs.push_back(k.center.x);
        ys.push_back(k.center.y);
    }
    choice.point = {median(xs), median(ys)};
    const auto [minX, maxX] = std::minmax_element(xs.begin(), xs.end());
    const auto [minY, maxY] = std::minmax_element(ys.begin(), ys.end());
    choice.spreadX = *maxX - *minX;
    choice.spreadY = *maxY - *minY;
    choice.frames = static_cast<int>(kept.size());

    if (choice.kind == Kind::text) {
        std::vector<double> overflows;
        for (const Kept& k : kept) {
            if (k.kind != Kind::text) continue;
            const auto u = unionOf(k.findings->texts);
            // The share of the text's extent that cannot fit, taken from the worse axis: a width
            // of 0.8 against a maximum of 0.6 gives 0.2 / 0.8 = 0.25. Text that fits gives 0.
            double overflow = 0;
            if (u && u->width > 0 && u->height > 0)
                overflow = std::max(std::max(u->width - maxWidth, 0.0) / u->width,
                                    std::max(u->height - maxHeight, 0.0) / u->height);
            overflows.push_back(overflow);
        }
        choice.textOverflow = median(overflows);
    }
    return choice;
}

}  // namespace tavlen
