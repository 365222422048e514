/*
 * Finds where a video changes shot, from lists that run in parallel by frame index. Entry i of the
 * changes compares frame i with the one before, so entry 0 has no meaning and is not used as a
 * cut. The cuts step collects frames whose change stands out from their surroundings, adds the
 * middles of dark gaps and thins out those too close together. It returns indices; the caller
 * turns them into times for shots, whose list trim and page then narrow.
 */
#include "Tavlen/media/perception/AIShotDetector.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

namespace tavlen {

double AIShotDetector::difference(const Picture& a, const Picture& b) {
    if (a.empty() || a.size() != b.size()) return 1;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::uint64_t(std::abs(int(a[i]) - int(b[i])));
    // Dividing by the byte count and by 255 gives 0 to 1: two bytes that differ by 51 and 0 give
    // 0.1.
    return double(sum) / double(a.size()) / 255.0;
}

double AIShotDetector::brightness(const Picture& picture) {
    if (picture.size() < 3) return 0;
    const std::size_t pixels = picture.size() / 3;
    double total = 0;
    for (std::size_t i = 0; i < pixels; ++i)
        total += 0.299 * picture[3 * i] + 0.587 * picture[3 * i + 1] + 0.114 * picture[3 * i + 2];
    return total / double(pixels) / 255.0;
}

double AIShotDetector::localLevel(const std::vector<double>& changes, std::size_t first, std::size_t last) {
    const std::size_t m = changes.size();
    double sum = 0;
    int taken = 0;
    // The run itself is left out so that its peak doesn't raise the level it is judged by: a run
    // from 5 to 6 averages entries 3, 4, 7 and 8. The indices are unsigned, hence the check before
    // subtracting 2.
    for (std::size_t i = std::max<std::size_t>(first >= 2 ? first - 2 : 0, 1); i < first && i < m; ++i) {
        sum += changes[i];
        ++taken;
    }
    for (std::size_t i = last + 1; i < std::min(last + 3, m); ++i) {
        sum += changes[i];
        ++taken;
    }
    return taken == 0 ? 0 : sum / taken;
}

std::vector<std::size_t> AIShotDetector::darkGapCuts(const std::vector<double>& brightness) {
    std::vector<std::size_t> out;
    const std::size_t n = brightness.size();
    std::size_t i = 0;
    while (i < n) {
        if (!(brightness[i] < darkThreshold)) {
            ++i;
            continue;
        }
        // After the loop below, i is the first bright frame again. Dark frames 10 to 13 give first
        // 10 and i 14, so the cut is 12.
        const std::size_t first = i;
        while (i < n && brightness[i] < darkThreshold) ++i;
        // A run that opens the video or lasts to its end is no gap between shots.
        if (first > 0 && i < n) out.push_back((first + i) / 2);
    }
    return out;
}

namespace {

// A change must be at least three times its surroundings: a level of 0.04 asks for 0.12. For a
// still picture the level is near 0, and stillLevel takes its place as the floor.
bool accepted(double change, double level) {
    if (level > AIShotDetector::stillLevel) return change >= AIShotDetector::peakOverLevel * level;
    return change >= AIShotDetector::peakOverLevel * AIShotDetector::stillLevel;
}

}  // namespace

std::vector<std::size_t> AIShotDetector::cuts(const std::vector<double>& allChanges,
                                              const std::vector<double>& brightness, const std::vector<double>& times) {
    const std::size_t n = std::min(times.size(), allChanges.size());
    if (n < 2) return {};
    // Only the frames that both lists hold take part, the local levels included.
    const std::vector<double> changes(allChanges.begin(), allChanges.begin() + std::ptrdiff_t(n));
    // A set, since a change peak and a dark gap may name the same frame. It has no order, so the
    // frames are sorted before the spacing check.
    std::unordered_set<std::size_t> candidates;
    std::size_t i = 1;
    while (i < n) {
        if (!(changes[i] >= changeThreshold)) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j + 1 < n && changes[j + 1] >= changeThreshold) ++j;
        // A short run is taken as one event and gives at most one cut, at its largest change, the
        // earliest on a tie. In a longer run each frame is judged against its own neighbours, so
        // steady motion with changes of 0.1 yields nothing, as 0.3 would be needed.
        if (times[j] - times[i] <= shortRunSeconds) {
            std::size_t peak = i;
            for (std::size_t k = i + 1; k <= j; ++k)
                if (changes[k] > changes[peak]) peak = k;
            if (accepted(changes[peak], localLevel(changes, i, j))) candidates.insert(peak);
        } else {
            for (std::size_t k = i; k <= j; ++k)
                if (accepted(changes[k], localLevel(changes, k, k))) candidates.insert(k);
        }
        i = j + 1;
    }
    // Cut to n frames so that the indices are valid for times, and so that darkness lasting to
    // frame n - 1 counts as reaching the end.
    const std::vector<double> dark(brightness.begin(), brightness.begin() + std::ptrdiff_t(std::min(n, brightness.size())));
    for (std::size_t c : darkGapCuts(dark)) candidates.insert(c);

    std::vector<std::size_t> sorted(candidates.begin(), candidates.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::size_t> kept;
    for (std::size_t c : sorted) {
        if (c < 1 || c >= n) continue;
        // Spacing is measured from the last kept cut, not the last candidate. For candidates at
        // 1.0, 1.5 and 1.7 seconds, 1.5 is dropped and 1.7 stays, being 0.7 after 1.0.
        const double previous = kept.empty() ? times[0] : times[kept.back()];
        if (times[c] - previous < minimumSpacing) continue;
        if (times[n - 1] - times[c] < minimumBeforeEnd) continue;
        kept.push_back(c);
    }
    return kept;
}

std::vector<AIShotDetector::Shot> AIShotDetector::shots(std::vector<double> cutTimes, double start, double end) {
    if (!(end > start)) return {};
    // Written as a negated test so that NaN is removed too; the sort below needs values it can
    // order.
    std::erase_if(cutTimes, [&](double t) { return !(t > start && t < end); });
    std::sort(cutTimes.begin(), cutTimes.end());
    std::vector<double> bounds;
    bounds.reserve(cutTimes.size() + 2);
    bounds.push_back(start);
    bounds.insert(bounds.end(), cutTimes.begin(), cutTimes.end());
    bounds.push_back(end);
    std::vector<Shot> out;
    // Repeated cut times would make shots of no length, which are skipped: 0 to 10 with cuts 4, 4
    // and 7 gives 0-4, 4-7 and 7-10.
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k)
        if (bounds[k] < bounds[k + 1]) out.push_back({bounds[k], bounds[k + 1]});
    return out;
}

std::vector<AIShotDetector::Shot> AIShotDetector::trim(const std::vector<Shot>& shots, double start, double end) {
    std::vector<Shot> out;
    for (const Shot& shot : shots) {
        // A shot wholly outside the range gets a negative length here and is dropped by the same
        // test as the tiny pieces.
        const Shot cut{std::max(shot.start, start), std::min(shot.end, end)};
        if (cut.end - cut.start > 0.01) out.push_back(cut);
    }
    return out;
}

AIShotDetector::Page AIShotDetector::page(const std::vector<Shot>& shots, std::optional<double> after, int limit) {
    Page out;
    std::size_t first = 0;
    if (after) {
        // Stays past the end if no shot ends late enough, which gives an empty page without a
        // nextStart.
        first = shots.size();
        for (std::size_t k = 0; k < shots.size(); ++k)
            if (shots[k].end > *after + 0.001) {
                first = k;
                break;
            }
    }
    const std::size_t size = std::size_t(std::max(limit, 1));
    std::size_t k = first;
    for (; k < shots.size() && k < first + size; ++k) out.shots.emplace_back(int(k + 1), shots[k]);
    // Passing nextStart back as after continues the list. With shots ending at 4, 7 and 10, after
    // 4 and limit 1 give shot 2 and nextStart 7; after 7 then gives shot 3, as the 0.001 margin
    // skips the shot that ends at 7.
    if (k < shots.size() && !out.shots.empty()) out.nextStart = shots[k].start;
    return out;
}

}  // namespace tavlen
