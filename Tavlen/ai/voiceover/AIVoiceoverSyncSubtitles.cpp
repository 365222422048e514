// The subtitle side of the narration sync: each mapped cue takes the times at which its own
// words are spoken in the new narration. The recognised words are carried letter by letter
// from the heard text onto the cue texts (Traditional and Simplified Chinese count as the same
// letters), and a cue whose letters are not reliably heard refuses the whole sync.
#include "Tavlen/ai/voiceover/AIVoiceoverSyncPlan.h"

#include "Tavlen/ai/router/AIToolResult.h"
#include "core/subtitles/SubtitleCharacters.h"
#include "core/subtitles/SubtitleCueWords.h"
#include "platform/text/Graphemes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace tavlen {

namespace {

namespace alignChars = SubtitleCharacters;

constexpr const char* alignTooLongText =
    "A subtitle alignment paragraph exceeds 2,000 script or 4,000 recognized characters; split the mapping.";
constexpr const char* alignFailedText =
    "Subtitle alignment failed: the new audio's words do not reliably match each original cue. Nothing was "
    "applied. Keep the audio, check the script/language or split cues at spoken word boundaries, then retry "
    "sync_voiceover; do not generate the voice again.";

// Times closer than this count as in order.
constexpr double alignSlack = 0.000001;
// A word may end this far past the narration window.
constexpr double alignWindowSlack = 0.001;

// Word locations and cue offsets are counted in UTF-16 units. Using the byte length here would
// shift the words of each cue that follows non-ASCII text.
std::int64_t alignUnits(const std::string& text) {
    return static_cast<std::int64_t>(alignChars::toUtf16(text).size());
}

// Spaces and punctuation do not count, as they cannot be heard: "Hi, you 2!" gives 6. A character
// is judged by its first scalar.
std::int64_t alignLetterCount(const std::string& text) {
    std::int64_t count = 0;
    for (const std::u16string& c : alignChars::characters(alignChars::toUtf16(text)))
        if (!c.empty() && alignChars::isLetterOrNumber(alignChars::firstScalar(c))) ++count;
    return count;
}

// A state without subtitles reads as an empty document, so callers need no null test. Otherwise
// the reference points into `state`, which must outlive it.
const SubtitleDocumentModel& alignDocument(const TimelineState& state) {
    static const SubtitleDocumentModel none;
    return state.subtitle ? *state.subtitle : none;
}

const SubtitleCompanion& alignCompanion(const TimelineState& state) {
    static const SubtitleCompanion none;
    return state.subtitleCompanion ? *state.subtitleCompanion : none;
}

}  // namespace

std::vector<std::string> AIVoiceoverSyncPlan::scriptOf(const TimelineState& timeline,
                                                      const std::vector<platform::Uuid>& subtitles) {
    const SubtitleDocumentModel& original = alignDocument(timeline);
    const SubtitleCompanion& companion = alignCompanion(timeline);
    std::vector<SubtitleCue> cues;
    for (const platform::Uuid& id : subtitles) {
        // Translation cues are passed over, because the script is meant to hold the spoken text.
        if (SubtitleTrackEditing::track(id, original, companion) != SubtitleTrack::original) continue;
        if (const SubtitleCue* cue = timeline.subtitleCue(id)) cues.push_back(*cue);
    }
    // The same order in which cueTimings() joins the cues, so the words found from this script run
    // in the order they are checked in there.
    std::stable_sort(cues.begin(), cues.end(), [](const SubtitleCue& a, const SubtitleCue& b) { return a.start < b.start; });
    std::vector<std::string> texts;
    texts.reserve(cues.size());
    for (const SubtitleCue& cue : cues) texts.push_back(cue.text);
    return texts;
}

void AIVoiceoverSyncPlan::syncSubtitles(const Span& span, const std::vector<TimedWord>& words, const EditClip& voice,
                                        double sourceDuration) {
    // Without cues the words were not gathered and may be empty, so the alignment must not run.
    if (span.paragraph.subtitles.empty()) return;
    const SubtitleDocumentModel& original = alignDocument(edit.before);
    const SubtitleCompanion& companion = alignCompanion(edit.before);
    Timings timings;
    // Track membership and cue texts come from `before`, which the edits of earlier paragraphs do
    // not touch. A track with no mapped cue adds no timings.
    for (const SubtitleTrack track : {SubtitleTrack::original, SubtitleTrack::translation}) {
        std::vector<SubtitleCue> cues;
        for (const platform::Uuid& id : span.paragraph.subtitles) {
            if (SubtitleTrackEditing::track(id, original, companion) != track) continue;
            if (const SubtitleCue* cue = edit.before.subtitleCue(id)) cues.push_back(*cue);
        }
        // Both tracks are aligned against the same words, and stored only once both succeed.
        timings.merge(cueTimings(std::move(cues), words, span.start, sourceDuration));
    }
    // Leaves the subtitle document alone when none of the ids led to a cue.
    if (timings.empty()) return;
    edit.next.withSubtitleDocument(false, [&](SubtitleDocumentModel& document, SubtitleCompanion& meta) {
        applyCueTimings(timings, document, meta, span, voice);
    });
}

// Joins the cues into one script, lets the heard words be carried onto it as a whole, then cuts
// the result back into cues by their offsets. The times in `words` count from the window's start,
// and one weak cue refuses all of them.
AIVoiceoverSyncPlan::Timings AIVoiceoverSyncPlan::cueTimings(std::vector<SubtitleCue> cues,
                                                             const std::vector<TimedWord>& words, double spanStart,
                                                             double sourceDuration) {
    if (cues.empty()) return {};
    std::stable_sort(cues.begin(), cues.end(), [](const SubtitleCue& a, const SubtitleCue& b) { return a.start < b.start; });

    std::string script;
    for (const SubtitleCue& cue : cues) {
        // The line break between two cues takes one unit, which the offset at the end of the cue
        // loop steps over.
        if (&cue != &cues.front()) script += '\n';
        script += cue.text;
    }
    std::string heard;
    // Texts are joined as they come, so a word must bring its own leading space.
    for (const TimedWord& word : words) heard += word.text;
    if (platform::text::graphemeCount(script) > mostScriptCharacters ||
        platform::text::graphemeCount(heard) > mostHeardCharacters)
        throw AIToolError(alignTooLongText);

    // Each recognised word as a span of the heard text.
    std::vector<SubtitleCueWord> heardWords;
    // The words "Hello" and " world" become location 0 with length 5 and location 5 with length 6.
    std::int64_t heardOffset = 0;
    double previousStart = 0;
    for (const TimedWord& word : words) {
        // A word needs finite times and a positive length, may not start before the word ahead of
        // it, and must lie inside the window. Equal starts and overlapping words pass.
        if (!std::isfinite(word.start) || !std::isfinite(word.end) || !(word.start < word.end) ||
            word.start < previousStart || word.start < 0 || word.end > sourceDuration + alignWindowSlack)
            throw AIToolError(alignFailedText);
        const std::int64_t length = alignUnits(word.text);
        heardWords.push_back({heardOffset, length, word.start, word.end});
        heardOffset += length;
        previousStart = word.start;
    }
    const std::optional<std::vector<SubtitleCueWord>> carried =
        SubtitleCueWords::realigned(heardWords, heard, script, true);
    if (!carried) throw AIToolError(alignFailedText);

    const std::u16string heardUnits = alignChars::toUtf16(heard);
    Timings timings;
    std::int64_t scriptOffset = 0;
    double previousEnd = 0;
    for (const SubtitleCue& cue : cues) {
        const std::int64_t length = alignUnits(cue.text);
        std::vector<SubtitleCueWord> own;
        // Takes the words that lie wholly inside the cue. With cues of 5 and 3 units the ranges
        // are 0 to 5 and 6 to 9, and a word reaching across the break belongs to neither.
        for (const SubtitleCueWord& w : *carried)
            if (w.location >= scriptOffset && w.location + w.length <= scriptOffset + length) own.push_back(w);

        // What was heard for this cue: the recognised words its carried words came from.
        std::u16string cueHeard;
        for (const SubtitleCueWord& w : own) {
            // Carried words have locations in the script, so the way back to the heard text goes
            // through their times.
            const auto source = std::find_if(heardWords.begin(), heardWords.end(), [&](const SubtitleCueWord& h) {
                return h.start == w.start && h.end == w.end;
            });
            if (source != heardWords.end())
                cueHeard += heardUnits.substr(static_cast<std::size_t>(source->location),
                                              static_cast<std::size_t>(source->length));
        }
        const std::int64_t letters = alignLetterCount(cue.text);
        // A cue made only of punctuation has nothing that could be recognised, so it cannot be
        // timed.
        if (letters == 0) throw AIToolError(alignFailedText);
        // Of 20 letters 18 must match: 18 * 10 = 180 reaches 20 * 9 = 180, while 17 gives 170 and
        // refuses. Whole numbers avoid rounding at that border.
        const std::int64_t matched = SubtitleCueWords::matchingCharacterCount(alignChars::toUtf8(cueHeard), cue.text, true);
        // At least nine in ten of the cue's letters, counted exactly.
        if (matched * 10 < letters * 9) throw AIToolError(alignFailedText);
        if (own.empty()) throw AIToolError(alignFailedText);
        const SubtitleCueWord& first = own.front();
        const SubtitleCueWord& last = own.back();
        // Cues must be spoken in their old order, one after the other. Pauses between them are
        // fine, but a cue that starts before the previous one ended refuses.
        if (first.start < previousEnd - alignSlack || !(last.end > first.start)) throw AIToolError(alignFailedText);

        SubtitleTrackEditing::Timing timing;
        // Window time becomes timeline time: in a span starting at 20, words spoken from 1.2 to
        // 2.5 time the cue from 21.2 to 22.5.
        timing.start = spanStart + first.start;
        timing.end = spanStart + last.end;
        // Word positions are stored relative to their cue: script location 8 in a cue at offset 6
        // becomes 2, and times count from the cue's first word.
        std::vector<SubtitleCueWord> relative;
        for (const SubtitleCueWord& w : own)
            relative.push_back({w.location - scriptOffset, w.length, w.start - first.start, w.end - first.start});
        timing.words = std::move(relative);
        timings[cue.id] = std::move(timing);

        previousEnd = last.end;
        // The extra unit is the line break: after a cue of 5 units at offset 0 the next one starts
        // at 6.
        scriptOffset += length + 1;
    }
    return timings;
}

void AIVoiceoverSyncPlan::applyCueTimings(const Timings& timings, SubtitleDocumentModel& document,
                                          SubtitleCompanion& companion, const Span& span, const EditClip& voice) const {
    // Runs first, so the metadata below is read from, and written over, what this call leaves
    // behind. Both tracks get timings here, but only original cues get a provenance.
    SubtitleTrackEditing::setTimings(timings, document, companion);
    const SubtitleDocumentModel& original = alignDocument(edit.before);
    const SubtitleCompanion& companionBefore = alignCompanion(edit.before);
    for (const auto& [id, timing] : timings) {
        if (SubtitleTrackEditing::track(id, original, companionBefore) != SubtitleTrack::original) continue;
        CueMeta meta;
        meta.origin = CueOrigin::editedManually;
        // Existing metadata is kept and only its provenance replaced; the origin set above serves
        // cues that had none. For a span at 20 and a voice clip starting 3 s into its file, a cue
        // at 21.2 points to file second 4.2.
        if (const auto found = companion.cueMeta.find(id); found != companion.cueMeta.end()) meta = found->second;
        // Seconds of the narration file that the cue is now heard in.
        meta.provenance = CueProvenance{std::nullopt, span.paragraph.voice,
                                        timing.start - span.start + voice.sourceStart,
                                        timing.end - span.start + voice.sourceStart};
        companion.cueMeta[id] = std::move(meta);
    }
}

}  // namespace tavlen
