/*
 * Searches clips for a window worth testing for speech, reading and judging one window per clip
 * until one contains speech. The caller supplies both the reading and the speech test, so this
 * code decides only the order, the limits and which errors end the search. A clip that can't be
 * read is noted and passed over, while the first silent window is kept as the answer of last
 * resort.
 */
#include <algorithm>

#include "Tavlen/media/read/ExportCancellationToken.h"
#include "Tavlen/media/audio/AudioWindowReader.h"
#include "Tavlen/subtitles/transcription/SubtitleAudibleClips.h"

namespace tavlen::SubtitleAudibleClips {

namespace {

constexpr int maximumSilentProbes = 6;

void checkCancelled(const ExportCancellationToken& token) {
    if (token.isCancelled()) throw AudioWindowReader::CancellationError();
}

}  // namespace

std::vector<SoundClip> probeCandidates(const std::vector<SoundClip>& clips) {
    std::vector<SoundClip> out;
    for (const auto& c : clips) {
        std::error_code ec;
        // The error_code overload makes a failed check count as a missing file instead of
        // throwing.
        if (std::filesystem::exists(c.url, ec)) out.push_back(c);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const SoundClip& a, const SoundClip& b) { return a.sourceDuration > b.sourceDuration; });
    return out;
}

std::vector<SoundClip> putFirst(const SoundClip& first, const std::vector<SoundClip>& clips) {
    std::vector<SoundClip> out{first};
    for (const auto& c : clips)
        if (c.clipID != first.clipID) out.push_back(c);
    return out;
}

std::optional<ProbeSelection> probe(const std::vector<SoundClip>& clips, const ReadWindow& read,
                                    const HasSpeech& hasSpeech, const ExportCancellationToken& token,
                                    double maxSeconds) {
    std::optional<ProbeSelection> fallback;
    std::vector<SkippedClip> skipped;
    int silent = 0;
    for (const auto& clip : probeCandidates(clips)) {
        checkCancelled(token);
        const double start = clip.sourceStart;
        // A clip starting at 30 with 8 seconds in use gives 30 to 38 when maxSeconds is 20; with
        // 90 seconds in use it gives 30 to 50.
        const double end = clip.sourceStart + std::min(clip.sourceDuration, maxSeconds);
        std::filesystem::path file;
        try {
            file = read(clip, start, end);
        } catch (const AudioWindowReader::CancellationError&) {
            throw;
        } catch (const AudioWindowReader::InfrastructureError&) {
            throw;
        } catch (...) {
            skipped.push_back({clip.name, std::current_exception()});
            continue;
        }
        ProbeSelection selection{clip, file, SourceRange{start, end}, skipped, true};
        if (hasSpeech(clip, file, start, end)) return selection;
        if (!fallback) {
            selection.speechFound = false;
            fallback = std::move(selection);
        }
        // Only windows that were read and found silent count, so unreadable clips don't use up the
        // limit.
        if (++silent >= maximumSilentProbes) break;
    }
    // A cancel during the last probe must not be returned as a silent result.
    checkCancelled(token);
    return fallback;
}

}  // namespace tavlen::SubtitleAudibleClips
