/*
 * Turns one piece of a line into samples together with the units, frames and limits needed to find
 * the piece's own sound in them. read turns the text into token ids, then tries the candidates
 * from tailCandidates in order: the piece alone or followed by a carrier sentence. Each attempt is
 * synthesized and checked only over the piece's own span. The first clean attempt is returned at
 * once; if all are damaged, the least loud one is. Text goes through a KokoroSpeaker, and
 * KokoroEngineSpeaker is the one that passes it on to the engine.
 */
#include "Tavlen/voice/speech/KokoroPieceReader.h"

#include "TavlenKokoro/KokoroPhonemizer.h"
#include "TavlenKokoro/KokoroUnits.h"
#include "platform/text/Utf16.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavlen {

KokoroTokens KokoroEngineSpeaker::tokens(std::string_view text, std::string_view language) {
    return KokoroUnits::tokens(text, language, engine_.phonemizer());
}

KokoroEngine::Output KokoroEngineSpeaker::synthesize(const std::vector<int>& ids, const std::string& voice, float speed) {
    return engine_.synthesize(ids, voice, speed);
}

namespace KokoroPieceReader {
namespace {

using KokoroVoiceAssembly::frameAt;

// True when a unit starts before end and also runs past it. With end 5, a unit over 3 to 7
// straddles, while one over 3 to 5 or 5 to 8 does not.
bool straddles(const KokoroTokens& tokens, std::int64_t end) {
    return std::any_of(tokens.units.begin(), tokens.units.end(), [end](const KokoroUnit& u) {
        return u.textRange.lowerBound < end && u.textRange.upperBound > end;
    });
}

// The piece followed by its carrier. A reader that gives the joined text one unit over both
// (Japanese does) would leave no unit of the piece's own: the two are then read apart and their
// ids joined, the piece's end id and the carrier's start id dropped.
KokoroTokens withCarrier(KokoroSpeaker& speaker, const std::string& text, std::int64_t length, const KokoroTokens& alone,
                         const std::string& tail, std::string_view language) {
    // Reading both together is the first choice; the spliced form is built only when a unit
    // crosses the border. Two ids at least are needed for the splice, which drops the piece's last
    // one.
    KokoroTokens joined = speaker.tokens(text + tail, language);
    if (!straddles(joined, length) || alone.ids.size() < 2) return joined;
    const KokoroTokens carrier = speaker.tokens(tail, language);
    // With no carrier ids there is nothing to splice, and the skip of the first id below would
    // start past the end.
    if (carrier.ids.empty()) return joined;
    KokoroTokens out;
    out.ids.assign(alone.ids.begin(), alone.ids.end() - 1);
    out.units = alone.units;
    // The carrier's id 1 must land just after the piece's kept ids. If the piece has 6 ids, 5 are
    // kept and the shift is 4, so the carrier's token 1 becomes token 5.
    const auto shift = static_cast<std::int64_t>(out.ids.size()) - 1;
    out.ids.insert(out.ids.end(), carrier.ids.begin() + 1, carrier.ids.end());
    // The carrier's units move by two different amounts: text positions by the piece's length,
    // token positions by the shift. Their text then starts at or after length, which is how read
    // tells them from the piece's own.
    for (const KokoroUnit& u : carrier.units) {
        out.units.push_back({{u.textRange.lowerBound + length, u.textRange.upperBound + length},
                             {u.tokenRange.lowerBound + shift, u.tokenRange.upperBound + shift}});
    }
    return out;
}

// Checks from up to but not including to, without clamping, so the caller must keep both within
// the samples. NaN needs the isfinite test, as it compares false with the ceiling. An empty span
// counts as clean.
bool clean(std::span<const float> samples, std::int64_t from, std::int64_t to) {
    for (std::int64_t i = from; i < to; ++i) {
        const float x = samples[static_cast<std::size_t>(i)];
        if (!std::isfinite(x) || std::fabs(x) > sampleCeiling) return false;
    }
    return true;
}

}  // namespace

// The carrier sentences by language. They are appended directly to the piece, so those of
// languages written with spaces begin with one, and the Chinese and Japanese ones do not.
const std::array<CarrierTails, 8>& carrierTails() {
    static const std::array<CarrierTails, 8> table{{
        {"en", {" And that is how it works, one step at a time.", " Here is what we are going to look at next, step by step."}},
        {"zh", {"\u6211\u4EEC\u63A5\u4E0B\u6765\u4E00\u6B65\u4E00\u6B65\u5730\u6162\u6162\u770B\u3002",
                "\u8FD9\u5C31\u662F\u4ECA\u5929\u60F3\u548C\u5927\u5BB6\u5206\u4EAB\u7684\u5185\u5BB9\u3002"}},
        {"ja", {"\u3053\u308C\u304B\u3089\u4E00\u3064\u305A\u3064\u9806\u756A\u306B\u898B\u3066\u3044\u304D\u307E\u3057\u3087\u3046\u3002",
                "\u4ECA\u65E5\u306F\u3053\u306E\u3053\u3068\u306B\u3064\u3044\u3066\u8A71\u3057\u3066\u3044\u304D\u307E\u3059\u3002"}},
        {"es", {" Y as\u00ED es como funciona, paso a paso.", " Esto es lo que vamos a ver ahora, poco a poco."}},
        {"fr", {" Et voil\u00E0 comment \u00E7a marche, \u00E9tape par \u00E9tape.",
                " Voici ce que nous allons voir maintenant, pas \u00E0 pas."}},
        {"it", {" Ed ecco come funziona, passo dopo passo.", " Ecco cosa vedremo adesso, un passo alla volta."}},
        {"pt", {" E \u00E9 assim que funciona, passo a passo.", " Aqui est\u00E1 o que vamos ver agora, passo a passo."}},
        {"hi", {" \u0914\u0930 \u092F\u0939 \u0907\u0938\u0940 \u0924\u0930\u0939 \u0915\u093E\u092E \u0915\u0930\u0924\u093E "
                "\u0939\u0948, \u090F\u0915 \u090F\u0915 \u0915\u0926\u092E \u0915\u0930\u0915\u0947\u0964",
                " \u0905\u092C \u0939\u092E \u0906\u0917\u0947 \u092F\u0939 \u0926\u0947\u0916\u0947\u0902\u0917\u0947, "
                "\u0927\u0940\u0930\u0947 \u0927\u0940\u0930\u0947\u0964"}},
    }};
    return table;
}

// Gives the attempts in the order read tries them; nullopt means the piece alone. A piece of
// tailFirstThreshold tokens or more goes alone first and then with each sentence, while a shorter
// one is only tried with the sentences. A language without a row gets just the piece alone, so the
// list is not empty for it. The code must match exactly: "en-GB" does not find "en".
std::vector<std::optional<std::string>> tailCandidates(std::size_t tokenCount, std::string_view language) {
    const auto& table = carrierTails();
    const auto found = std::find_if(table.begin(), table.end(), [&](const CarrierTails& t) { return t.language == language; });
    std::vector<std::optional<std::string>> out;
    if (tokenCount >= static_cast<std::size_t>(tailFirstThreshold) || found == table.end()) out.push_back(std::nullopt);
    if (found != table.end())
        for (std::string_view s : found->sentences) out.emplace_back(std::string(s));
    return out;
}

// Unlike clean, this holds the range to the samples itself; a reversed or empty range gives 0.
float peakLevel(std::span<const float> samples, std::int64_t from, std::int64_t to) {
    const auto n = static_cast<std::int64_t>(samples.size());
    from = std::clamp<std::int64_t>(from, 0, n);
    to = std::clamp<std::int64_t>(to, from, n);
    float peak = 0;
    for (std::int64_t i = from; i < to; ++i) {
        const float x = samples[static_cast<std::size_t>(i)];
        // Infinity ranks a span with a broken sample behind any damaged span that is merely too
        // loud.
        if (!std::isfinite(x)) return std::numeric_limits<float>::infinity();
        peak = std::max(peak, std::fabs(x));
    }
    return peak;
}

// Returns empty when there is nothing to speak, tooLong when the piece does not fit and force is
// off, and otherwise a spoken piece. With force on, an overlong piece is cut to fit.
Outcome read(const Request& request, KokoroSpeaker& speaker) {
    const auto lineLength = static_cast<std::int64_t>(request.line.size());
    const std::int64_t lo = std::clamp<std::int64_t>(request.piece.range.lowerBound, 0, lineLength);
    // Clamped from lo upwards, so a reversed range becomes an empty piece and not a negative
    // length.
    const std::int64_t hi = std::clamp<std::int64_t>(request.piece.range.upperBound, lo, lineLength);
    const std::u16string_view units = request.line.substr(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo));
    const std::string text = platform::text::toUtf8(units);
    // Counted in UTF-16 units, not UTF-8 bytes, because the units' text ranges are compared with
    // it below.
    const auto length = static_cast<std::int64_t>(units.size());

    const KokoroTokens alone = speaker.tokens(text, request.language);
    // The piece is read alone first: this shows whether it has anything to speak, and its id count
    // decides the order of the attempts.
    if (alone.units.empty()) return Outcome::empty();
    if (alone.ids.size() > static_cast<std::size_t>(maxPieceTokens) && !request.force) return Outcome::tooLong();

    std::optional<KokoroVoiceAssembly::SpokenPiece> fallback;
    float fallbackPeak = 0;
    for (const std::optional<std::string>& tail : tailCandidates(alone.ids.size(), request.language)) {
        KokoroTokens tokens = tail ? withCarrier(speaker, text, length, alone, *tail, request.language) : alone;
        // A carrier that makes the ids too many is skipped, since another candidate may fit. Only
        // the piece alone is cut, and it gets here overlong only under force.
        if (tokens.ids.size() > static_cast<std::size_t>(maxPieceTokens)) {
            if (tail) continue;
            // One place is left for the end id, so the cut list has exactly maxPieceTokens ids.
            const std::int64_t limit = maxPieceTokens - 1;
            tokens.ids.resize(static_cast<std::size_t>(limit));
            tokens.ids.push_back(KokoroPhonemizer::eosId);
            // A word the cut runs through is spoken as far as its ids reach; dropping it would
            // lose the whole of a piece that is one long word (or one Japanese unit).
            for (KokoroUnit& u : tokens.units)
                if (u.tokenRange.lowerBound < limit && u.tokenRange.upperBound > limit) u.tokenRange.upperBound = limit;
        }
        const auto idCount = static_cast<std::int64_t>(tokens.ids.size());
        // Keeps the units whose text lies within the piece and whose tokens end before the last
        // id. This drops the carrier's units, and after a cut also those wholly beyond it: a unit
        // shortened to limit passes, as limit is one less than idCount.
        std::vector<KokoroUnit> kept;
        for (const KokoroUnit& u : tokens.units)
            if (u.textRange.upperBound <= length && u.tokenRange.upperBound < idCount) kept.push_back(u);
        if (kept.empty()) continue;

        KokoroEngine::Output output = speaker.synthesize(tokens.ids, request.voice, request.speed);
        // The running frame totals turn a token position into a frame, and samplesPerFrame turns
        // that into a sample. The span runs from the first kept unit's first token to the end of
        // the last kept unit's tokens.
        const std::vector<std::int64_t> c = KokoroVoiceAssembly::cumulativeFrames(output.frames);
        const auto sampleCount = static_cast<std::int64_t>(output.samples.size());
        const std::int64_t spf = KokoroEngine::samplesPerFrame;
        std::int64_t end = frameAt(c, kept.back().tokenRange.upperBound) * spf;
        // Fewer samples than the frames call for means the sound stops before the piece does.
        // Without force this ends the whole read, with no further candidate tried.
        if (sampleCount < end && !request.force) return Outcome::tooLong();
        std::int64_t start = std::min(frameAt(c, kept.front().tokenRange.lowerBound) * spf, sampleCount);
        end = std::min(end, sampleCount);

        // The samples handed back still include the carrier's sound, so this marks where it
        // begins. It is looked up in all the units, as kept no longer has the carrier's, and stays
        // empty when the piece was read alone.
        std::optional<std::int64_t> speechLimit;
        const auto carrier = std::find_if(tokens.units.begin(), tokens.units.end(),
                                          [length](const KokoroUnit& u) { return u.textRange.lowerBound >= length; });
        if (carrier != tokens.units.end()) speechLimit = frameAt(c, carrier->tokenRange.lowerBound) * spf;

        // Damage in the carrier alone does not spoil the attempt. Both checks must come before the
        // samples are moved and their broken values zeroed below, which would hide the damage.
        const bool isClean = clean(output.samples, start, end);
        const float peak = isClean ? 0 : peakLevel(output.samples, start, end);
        KokoroVoiceAssembly::SpokenPiece spoken;
        spoken.range = {lo, hi};
        spoken.samples = std::move(output.samples);
        // Covers the whole buffer, carrier included, so even a damaged attempt holds only finite
        // values.
        for (float& x : spoken.samples)
            if (!std::isfinite(x)) x = 0;
        spoken.frames = std::move(output.frames);
        spoken.units = std::move(kept);
        spoken.pauseAfter = request.piece.pauseAfter;
        spoken.speechLimit = speechLimit;
        if (isClean) return Outcome::spoken(std::move(spoken));
        // Damaged: the least loud damaged attempt is kept in case every attempt is.
        if (!fallback || peak < fallbackPeak) {
            // The first damaged attempt is always stored; a later one replaces it only if strictly
            // quieter, so a tie keeps the earlier.
            fallback = std::move(spoken);
            fallbackPeak = peak;
        }
    }
    if (fallback) return Outcome::spoken(std::move(*fallback));
    // Reached when no candidate was synthesized: each was too long with its carrier or left no
    // unit of the piece's own.
    return Outcome::empty();
}

}  // namespace KokoroPieceReader

}  // namespace tavlen
