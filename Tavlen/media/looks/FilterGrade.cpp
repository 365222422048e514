#include "Tavlen/media/looks/FilterGrade.h"

#include "Tavlen/media/looks/FilterLUT.h"
#include "platform/media/ColorCube.h"

#include <cstring>
#include <list>
#include <memory>
#include <mutex>

namespace tavlen::FilterGrade {

namespace {

// The cubes of the last few (look, strength) pairs; a strength drag makes a new one per step
// and pushes out the oldest.
class CubeCache {
public:
    std::shared_ptr<const platform::media::ColorCube> cube(FilterPreset preset, double strength) {
        const float key = static_cast<float>(strength);
        std::lock_guard<std::mutex> guard(lock_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->preset == preset && it->strength == key) {
                entries_.splice(entries_.begin(), entries_, it);
                return entries_.front().cube;
            }
        const FilterLUT::SharedTable table = FilterLUT::cubeData(preset, strength);
        auto cube = std::make_shared<const platform::media::ColorCube>(*table, FilterLUT::dimension);
        entries_.push_front({preset, key, cube});
        if (entries_.size() > kKept) entries_.pop_back();
        return cube;
    }

private:
    static constexpr std::size_t kKept = 16;
    struct Entry {
        FilterPreset preset;
        float strength;
        std::shared_ptr<const platform::media::ColorCube> cube;
    };
    std::mutex lock_;
    std::list<Entry> entries_;
};

CubeCache& cubes() {
    static CubeCache cache;
    return cache;
}

// A stored look keeps what its file held (1.4, 1e300, not a number) until its next edit: the
// strength is taken within 0...1 here, where it is applied, before it is narrowed to a float.
double usableStrength(double strength) {
    if (!(strength > 0)) return 0;
    return strength > 1 ? 1 : strength;
}

// The cubes of the stack's looks strong enough to show, in order.
std::vector<std::shared_ptr<const platform::media::ColorCube>> cubesOf(const FilterStack& stack) {
    std::vector<std::shared_ptr<const platform::media::ColorCube>> out;
    for (const FilterStack::Entry& e : stack.entries) {
        const double strength = usableStrength(e.strength);
        if (strength > FilterStack::kWeakest) out.push_back(cubes().cube(e.preset, strength));
    }
    return out;
}

}  // namespace

void apply(QImage& image, const FilterStack& stack, int threads) {
    if (image.isNull()) return;
    for (const auto& cube : cubesOf(stack)) cube->apply(image, threads);
}

QImage graded(const QImage& image, const FilterStack& stack, int threads) {
    if (stack.isEmpty() || image.isNull()) return image;
    QImage copy = image.copy();
    apply(copy, stack, threads);
    return copy;
}

QImage graded(const QImage& image, const FilterStack& stack, std::vector<QImage>& spares) {
    if (stack.isEmpty() || image.isNull()) return image;
    QImage out;
    for (auto it = spares.begin(); it != spares.end(); ++it) {
        if (!it->isDetached() || it->size() != image.size() || it->format() != image.format() ||
            it->bytesPerLine() != image.bytesPerLine())
            continue;
        out = std::move(*it);
        spares.erase(it);
        break;
    }
    // Without a spare nobody holds any more, a fresh picture of the same shape for the formats
    // graded in one pass (any other is copied whole, with what else it carries).
    const bool onePass = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32;
    if (out.isNull() && onePass) out = QImage(image.size(), image.format());
    if (out.isNull() || out.bytesPerLine() != image.bytesPerLine()) return graded(image, stack);
    // The first look reads the picture and writes the copy in one pass, instead of a copy of
    // every pixel before it.
    const auto looks = cubesOf(stack);
    std::size_t next = 0;
    if (looks.empty() || !looks[0]->applyInto(image, out))
        std::memcpy(out.bits(), image.constBits(), static_cast<std::size_t>(image.sizeInBytes()));
    else
        next = 1;
    for (; next < looks.size(); ++next) looks[next]->apply(out);
    return out;
}

}  // namespace tavlen::FilterGrade
