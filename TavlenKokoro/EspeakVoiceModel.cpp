/*
 * Speaks token ids through eSpeak and works out how long each input position lasts. predict checks
 * the tensors, has styleOf choose the voice and utterance build the phoneme string, then sends
 * that string to eSpeak and resamples the result. Each phoneme name carries the index of the token
 * it came from, which lets durations turn eSpeak's reported start times into one value per input
 * position. The only state is the id-to-symbol map, filled by the constructor and just read
 * afterwards.
 */
#include "TavlenKokoro/EspeakVoiceModel.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "TavlenKokoro/EspeakMnemonics.h"
#include "TavlenKokoro/EspeakModelFiles.h"
#include "TavlenKokoro/KokoroError.h"
#include "platform/speech/EspeakSpeech.h"
#include "platform/speech/SpeechResample.h"

namespace tavlen {

namespace {

constexpr std::int64_t padId = 0;
constexpr std::int64_t bosId = 1;
constexpr std::int64_t eosId = 2;
constexpr std::size_t maxVocabBytes = 1024 * 1024;
constexpr int normalRate = 175;  // eSpeak's words per minute at speed 1

// The reference points into the caller's map, so it is valid only while inputs lives.
const KokoroTensor& required(const KokoroFeatures& inputs, const char* name) {
    const auto found = inputs.find(name);
    if (found == inputs.end()) throw KokoroError::inference(std::string("The voice model was given no ") + name);
    return found->second;
}

// A value outside the range gives the fallback and is not moved to the nearest bound. The range is
// tested before the cast, since converting a double that does not fit an int is undefined.
int rounded(double value, int low, int high, int fallback) {
    if (!std::isfinite(value)) return fallback;
    const double r = std::round(value);
    if (r < low || r > high) return fallback;
    return static_cast<int>(r);
}

// The phoneme names of one table entry, without the stress and length marks that only shape
// their neighbours.
std::vector<std::string> namesOf(std::string_view mnemonics) {
    // "e|i" gives "e" and "i", "a:" stays whole, and a lone "'" or ":" gives nothing. Empty names
    // are dropped, so durations has a first character to compare in each name.
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= mnemonics.size()) {
        const std::size_t bar = mnemonics.find('|', start);
        std::string name(mnemonics.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == '\'' || c == ','; }), name.end());
        if (!name.empty() && name != ":") names.push_back(name);
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return names;
}

}  // namespace

EspeakVoiceModel::EspeakVoiceModel(const std::filesystem::path& modelFolder) {
    const std::filesystem::path file = modelFolder / "vocab_index.json";
    const nlohmann::json parsed = espeakfiles::readJson(file, maxVocabBytes);
    const nlohmann::json* table = nullptr;
    // Two layouts are accepted: the symbols under "vocab", or directly at the top level. The
    // pointer refers into parsed, which therefore has to outlive the loop below.
    if (parsed.is_object() && parsed.contains("vocab") && parsed["vocab"].is_object())
        table = &parsed["vocab"];
    else if (parsed.is_object())
        table = &parsed;
    if (table) {
        for (const auto& [symbol, id] : table->items()) {
            if (!id.is_number_integer()) {
                // A value that is not an integer rejects the whole file through the check after
                // the loop. Leaving the loop at once matters, as table no longer points at the
                // object.
                table = nullptr;
                break;
            }
            const auto value = id.get<std::int64_t>();
            // The file maps symbols to ids and this map is its inverse, so an id shared by two
            // symbols would have no single reading.
            if (!idToSymbol_.emplace(value, symbol).second)
                throw std::runtime_error("The voice model's vocab_index.json gives the id " + std::to_string(value) +
                                         " to two symbols.");
        }
    }
    if (!table || idToSymbol_.empty()) {
        throw std::runtime_error("The voice model's vocab_index.json has an unknown format.");
    }
}

// Elements the vector doesn't have leave the defaults of Style in place, so an empty vector means
// en-us, no variant and pitch 50.
EspeakVoiceModel::Style EspeakVoiceModel::styleOf(const KokoroTensor& refS) {
    Style style;
    const auto& names = espeakVoiceNames();
    const std::size_t count = refS.count();
    if (count > 0) {
        // Voice numbers start at 1: 2 gives names[1], "en-gb", while 0 or 12 falls back to 1,
        // "en-us".
        const int voice = rounded(refS.number(0), 1, static_cast<int>(names.size()), 1);
        style.voice = names[static_cast<std::size_t>(voice - 1)];
    }
    if (count > 1) {
        static const char* const variants[] = {"", "m1", "m2", "m3", "m4", "m5", "m6", "m7",
                                               "f1", "f2", "f3", "f4", "f5"};
        // The index has to stay within the 13 entries, which the bounds 0 and 12 ensure: 9 picks
        // "f2", and 13 falls back to no variant.
        style.variant = variants[rounded(refS.number(1), 0, 12, 0)];
    }
    // Near misses are clamped and wild values replaced: 120 becomes 99 and -5 becomes 0, but 5000
    // is outside the first range and becomes 50.
    if (count > 2) style.pitch = std::clamp(rounded(refS.number(2), -1000, 1000, 50), 0, 99);
    return style;
}

EspeakVoiceModel::Utterance EspeakVoiceModel::utterance(const std::vector<std::int64_t>& ids,
                                                         const std::vector<bool>& spoken,
                                                         const std::string& voice) const {
    const EspeakMnemonics* table = EspeakMnemonics::forVoice(voice);
    if (!table) throw KokoroError::inference("The voice model has no eSpeak voice " + voice);
    // The symbols in order, each with its position.
    std::vector<std::string> symbols;
    std::vector<std::size_t> positions;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        // Positions beyond the end of spoken count as spoken.
        if (k < spoken.size() && !spoken[k]) continue;
        const std::int64_t id = ids[k];
        if (id == padId || id == bosId || id == eosId) continue;
        const auto found = idToSymbol_.find(id);
        // An id without a symbol is skipped silently. Skipped ids leave no gap in symbols, so the
        // symbols on either side of one can still match as a run.
        if (found == idToSymbol_.end()) continue;
        symbols.push_back(found->second);
        positions.push_back(k);
    }
    Utterance out;
    bool inWord = false;
    for (std::size_t at = 0; at < symbols.size();) {
        const EspeakMnemonics::Match match = table->match(symbols, at);
        // A run is credited to its first symbol. In Hindi, "k" at position 3 and "ʰ" at position 4
        // give "k#" at 3, and position 4 ends up with no frames.
        const std::size_t position = positions[at];
        at += match.symbols;
        if (match.mnemonics.empty()) continue;
        if (match.mnemonics == " ") {
            // Leading and repeated gaps add nothing, because inWord is already false by then.
            if (inWord) out.mnemonics += ' ';
            inWord = false;
            continue;
        }
        // Keeps neighbouring names apart, so that "t" and "s" are not read as "ts". In en-us the
        // symbols "h", "ə", "l", "ˈ", "O" give "h|@|l|'|oU", with phonemes at positions 0, 1, 2
        // and 4; the stress mark is in the string but not in the list.
        if (inWord) out.mnemonics += '|';
        out.mnemonics += match.mnemonics;
        inWord = true;
        for (std::string& name : namesOf(match.mnemonics)) out.phonemes.emplace_back(std::move(name), position);
    }
    while (!out.mnemonics.empty() && (out.mnemonics.back() == ' ' || out.mnemonics.back() == '|'))
        out.mnemonics.pop_back();
    return out;
}

std::vector<float> EspeakVoiceModel::durations(const Utterance& utterance,
                                               const std::vector<std::pair<std::string, std::int64_t>>& events,
                                               std::size_t positions, std::int64_t totalSamples) {
    std::vector<float> frames(positions, 0.0f);
    // Without audio every position gets 0 frames.
    if (positions == 0 || totalSamples <= 0) return frames;
    // Each phoneme eSpeak reports is matched to the next expected name a few steps ahead; a
    // name eSpeak changed (its own rules pick allophones) stands for the expected one when it
    // begins alike; pauses and phonemes eSpeak added belong to the span they fall in.
    std::vector<std::optional<std::int64_t>> starts(positions);
    const auto& expected = utterance.phonemes;
    std::size_t next = 0;
    constexpr std::size_t lookAhead = 4;
    auto mark = [&](std::size_t index, std::int64_t sample) {
        const std::size_t position = expected[index].second;
        // The first start wins, so a position with two names, such as "e|i", begins at its "e".
        if (position < positions && !starts[position]) starts[position] = std::clamp<std::int64_t>(sample, 0, totalSamples);
    };
    // Expected "h", "@", "l" against reported "h", "V", "l": "h" matches, "V" matches nothing and
    // is passed over, then "l" is found one step ahead. "@" gets no start, so its time stays with
    // "h".
    for (const auto& [name, sample] : events) {
        if (next >= expected.size()) break;
        bool found = false;
        for (std::size_t i = next; i < std::min(expected.size(), next + lookAhead); ++i) {
            if (expected[i].first == name) {
                mark(i, sample);
                next = i + 1;
                found = true;
                break;
            }
        }
        // Pauses are kept from the looser first-letter test below, but an exact match with an
        // expected pause has already counted above.
        if (found || name.empty() || name[0] == '_') continue;
        if (expected[next].first[0] == name[0]) {
            mark(next, sample);
            ++next;
        }
    }
    // Spans between consecutive starts, kept in order.
    std::vector<std::pair<std::size_t, std::int64_t>> spans;
    std::int64_t last = 0;
    for (std::size_t k = 0; k < positions; ++k) {
        if (!starts[k]) continue;
        // A start earlier than the one before it is raised to it, so no span is negative: 0, 900,
        // 600 becomes 0, 900, 900.
        last = std::max(last, *starts[k]);
        spans.emplace_back(k, last);
    }
    // When nothing matched, the whole length goes to the first expected position, so the frames
    // still add up to the audio.
    if (spans.empty()) {
        const std::size_t first = expected.empty() ? 0 : std::min(expected.front().second, positions - 1);
        frames[first] = static_cast<float>(totalSamples) / samplesPerFrame;
        return frames;
    }
    // The lead-in belongs to the position before the first phoneme (the start id), if any.
    const std::size_t leadTo = spans.front().first > 0 ? spans.front().first - 1 : spans.front().first;
    // Starts of 600 at position 1 and 1800 at position 2 in 3000 samples give 1, 2 and 2 frames
    // for positions 0 to 2, which is 3000 / 600 = 5 in all. Frames may be fractional.
    frames[leadTo] += static_cast<float>(spans.front().second) / samplesPerFrame;
    for (std::size_t s = 0; s < spans.size(); ++s) {
        const std::int64_t end = s + 1 < spans.size() ? spans[s + 1].second : totalSamples;
        frames[spans[s].first] += static_cast<float>(end - spans[s].second) / samplesPerFrame;
    }
    return frames;
}

KokoroFeatures EspeakVoiceModel::predict(const KokoroFeatures& inputs) {
    const KokoroTensor& inputIds = required(inputs, "input_ids");
    const KokoroTensor& mask = required(inputs, "attention_mask");
    const KokoroTensor& refS = required(inputs, "ref_s");
    const std::size_t count = inputIds.count();
    if (count == 0 || count > maxPositions)
        throw KokoroError::inference("The voice model takes 1 to " + std::to_string(maxPositions) + " token ids, not " +
                                     std::to_string(count));
    if (mask.count() != count) throw KokoroError::inference("The attention mask does not match the token ids");

    std::vector<std::int64_t> ids(count);
    std::vector<bool> spoken(count);
    for (std::size_t k = 0; k < count; ++k) {
        const double id = inputIds.number(k);
        // A value that is not finite or is too large becomes padding, which utterance skips;
        // casting it could be undefined.
        ids[k] = std::isfinite(id) && std::fabs(id) < 1e15 ? static_cast<std::int64_t>(id) : padId;
        spoken[k] = mask.number(k) != 0;
    }
    double speed = 1.0;
    if (const auto found = inputs.find("speed"); found != inputs.end() && found->second.count() > 0) {
        const double given = found->second.number(0);
        // A speed that is zero, negative or not finite is ignored and leaves 1.
        if (std::isfinite(given) && given > 0) speed = given;
    }

    const Style style = styleOf(refS);
    const Utterance said = utterance(ids, spoken, style.voice);
    std::vector<float> audio;
    std::vector<std::pair<std::string, std::int64_t>> events;
    // With nothing to say eSpeak is not called, and the result is empty audio with a duration of 0
    // for each position.
    if (!said.mnemonics.empty()) {
        // Speed 1.5 gives 262.5, rounded to 263. Clamping first keeps the rounded value within an
        // int.
        const int rate = static_cast<int>(std::lround(std::clamp(normalRate * speed, 1.0, 1000.0)));
        auto& speech = platform::speech::EspeakSpeech::shared();
        const platform::speech::SpokenAudio spokenAudio =
            speech.speakPhonemes(said.mnemonics, {style.voice, style.variant, style.pitch, rate});
        audio = platform::speech::resampleMono(spokenAudio.samples, spokenAudio.sampleRate, outputRate);
        // Start times are scaled to the output rate, because durations compares them with the
        // length of the resampled audio.
        for (const auto& phoneme : spokenAudio.phonemes)
            events.emplace_back(phoneme.name, phoneme.sample * outputRate / spokenAudio.sampleRate);
    }
    // Taken before audio is moved into the output below, which would leave its size unreliable.
    const auto total = static_cast<std::int64_t>(audio.size());
    std::vector<float> frames = durations(said, events, count, total);

    KokoroFeatures out;
    out.emplace("audio", KokoroTensor::floats({1, total}, std::move(audio)));
    out.emplace("audio_length_samples", KokoroTensor::ints({1}, {static_cast<std::int32_t>(total)}));
    out.emplace("pred_dur", KokoroTensor::floats({1, static_cast<std::int64_t>(count)}, std::move(frames)));
    return out;
}

}  // namespace tavlen
