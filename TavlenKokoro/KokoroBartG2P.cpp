/*
 * Spells a word with an encoder and a decoder model. Loading fills the two models, the character
 * and phoneme tables and the special ids, and commits them together at the end. For a word, each
 * character becomes an id, the encoder runs once, and the decoder then runs repeatedly on
 * everything decoded so far, adding the best-scoring id each time until the end id or the step
 * limit. The ids are finally joined into text through the phoneme table. Until both models and a
 * character table are present, a word gives nothing.
 */
#include "TavlenKokoro/KokoroBartG2P.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "TavlenKokoro/KokoroFiles.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Graphemes.h"

namespace tavlen {

namespace {

// The encoder takes at most 64 ids: the start id, 62 characters and the end id.
constexpr std::size_t kMostEncoderIds = 64;
// Bounds the loop when the model never produces the end id. The decoder input grows from 1 id at
// the first step to 64 at the last.
constexpr int kMostDecoderSteps = 64;
// Used for a character the table lacks when the table has no "<unk>" entry either.
constexpr long long kUnknownGrapheme = 3;

// Ids are kept as 64-bit numbers from the vocabulary file, but the tensors hold 32-bit ones, so
// they are checked before narrowing.
bool fitsInt32(long long value) {
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

// An integer JSON value that fits a long long. A number written as 3.0 is a float in JSON and
// gives nothing.
std::optional<long long> integerOf(const nlohmann::json& value) {
    // Unsigned must be asked first: is_number_integer is true for unsigned values too, and reading
    // a huge one as signed would wrap.
    if (value.is_number_unsigned()) {
        const auto n = value.get<unsigned long long>();
        if (n > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return std::nullopt;
        return static_cast<long long>(n);
    }
    if (value.is_number_integer()) return value.get<long long>();
    return std::nullopt;
}

// A decimal key with an optional sign ("+7", "-1", "12"); anything else is no number.
std::optional<long long> decimalKey(std::string_view key) {
    std::size_t start = 0;
    bool negative = false;
    // The sign is taken off by hand because from_chars accepts no plus sign, and no minus for an
    // unsigned type. A second sign, as in "+-7", therefore fails below.
    if (!key.empty() && (key[0] == '+' || key[0] == '-')) {
        negative = key[0] == '-';
        start = 1;
    }
    const std::string_view digits = key.substr(start);
    if (digits.empty()) return std::nullopt;
    unsigned long long magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    // Parsing stops at the first non-digit without an error, so "12a" is caught only by the end
    // check.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (negative) {
        if (magnitude > static_cast<unsigned long long>(std::numeric_limits<long long>::max()) + 1ull)
            return std::nullopt;
        // Negates without overflow even for the smallest value: magnitude 9223372036854775808 less
        // 1 fits, is negated, and 1 more is taken off.
        return magnitude == 0 ? 0 : -static_cast<long long>(magnitude - 1) - 1;
    }
    if (magnitude > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return std::nullopt;
    return static_cast<long long>(magnitude);
}

// Reads the score by the tensor's element type, widening half floats. Index k must lie below the
// tensor's count.
float scoreAt(const KokoroTensor& logits, std::size_t k) {
    if (logits.type == KokoroTensor::ElementType::float16) return halfToFloat(logits.float16s[k]);
    if (logits.type == KokoroTensor::ElementType::float32) return logits.float32s[k];
    return static_cast<float>(logits.number(k));
}

// A square mask that lets each position see itself and earlier ones. For length 3 the rows are (0,
// x, x), (0, 0, x) and (0, 0, 0), where x is the lowest finite float, so no infinity enters the
// tensor.
KokoroTensor causalMask(std::int64_t length) {
    const auto size = static_cast<std::size_t>(length);
    std::vector<float> mask(size * size, 0.0f);
    for (std::size_t row = 0; row < size; ++row)
        for (std::size_t column = row + 1; column < size; ++column)
            mask[row * size + column] = -std::numeric_limits<float>::max();
    return KokoroTensor::floats({1, length, length}, std::move(mask));
}

}  // namespace

KokoroBartG2P::KokoroBartG2P() = default;
KokoroBartG2P::~KokoroBartG2P() = default;

// Works on local copies and assigns the members last, so a throw on the way leaves the earlier
// state whole. Either loader returning null also ends in a throw.
void KokoroBartG2P::load(const std::filesystem::path& encoderURL, const std::filesystem::path& decoderURL,
                         const std::filesystem::path& vocabURL, const KokoroModelLoader& loader) {
    // The small models are quick enough on the CPU, and stay off the units the voice uses.
    std::unique_ptr<KokoroModel> encoder = loader(encoderURL, KokoroComputeUnits::cpuOnly);
    std::unique_ptr<KokoroModel> decoder = loader(decoderURL, KokoroComputeUnits::cpuOnly);
    // Names the decoder only when the encoder did load; if both failed, the encoder is named.
    if (!encoder || !decoder)
        throw std::runtime_error("The grapheme-to-phoneme model at " +
                                 kokoro::quotedPath(encoder ? decoderURL : encoderURL) + " did not load.");

    // Starting from the current tables means that a missing or ill-typed table in the file keeps
    // the one already held. Without a vocabulary file a first load succeeds but leaves the
    // character table empty, and `phonemes` then returns nothing.
    auto graphemes = graphemeToId;
    auto phonemes = idToPhoneme;
    long long bos = g2pBosId, eos = g2pEosId, pad = g2pPadId;
    if (kokoro::existsAt(vocabURL)) {
        const nlohmann::ordered_json json =
            nlohmann::ordered_json::parse(kokoro::readModelFile(vocabURL, kokoro::kSmallFileBytes));
        if (json.is_object()) {
            if (const auto found = json.find("grapheme_to_id"); found != json.end() && found->is_object()) {
                std::map<std::string, long long, std::less<>> read;
                bool wellTyped = true;
                for (const auto& [grapheme, id] : found->items()) {
                    const auto value = integerOf(id);
                    if (!value) {
                        // One id that is not an integer discards the whole table from the file
                        // rather than leaving it with holes.
                        wellTyped = false;
                        break;
                    }
                    // Keys are made canonical here and again at lookup, so the two must use the
                    // same function. Of two graphemes with one canonical key, the first in the
                    // file stays.
                    read.emplace(kokoro::canonicalKey(grapheme), *value);
                }
                if (wellTyped) graphemes = std::move(read);
            }
            if (const auto found = json.find("id_to_phoneme"); found != json.end() && found->is_object()) {
                std::map<long long, std::string> read;
                bool wellTyped = true;
                for (const auto& [key, phoneme] : found->items()) {
                    if (!phoneme.is_string()) {
                        wellTyped = false;
                        break;
                    }
                    // Of two keys naming one number ("7" and "07") the first in the file wins.
                    if (const auto id = decimalKey(key)) read.emplace(*id, phoneme.get<std::string>());
                }
                if (wellTyped) phonemes = std::move(read);
            }
            // Unlike the tables, an absent or non-integer special id goes back to the fixed
            // default, not to the value held before.
            auto special = [&json](const char* key, long long fallback) {
                const auto found = json.find(key);
                if (found == json.end()) return fallback;
                return integerOf(*found).value_or(fallback);
            };
            bos = special("bos_token_id", 1);
            eos = special("eos_token_id", 2);
            pad = special("pad_token_id", 0);
        }
    }
    // All reading and parsing that can fail is done by now; only moves and plain assignments
    // follow.
    g2pEncoder = std::move(encoder);
    g2pDecoder = std::move(decoder);
    graphemeToId = std::move(graphemes);
    idToPhoneme = std::move(phonemes);
    g2pBosId = bos;
    g2pEosId = eos;
    g2pPadId = pad;
}

std::optional<std::string> KokoroBartG2P::phonemes(std::string_view word) {
    if (!g2pEncoder || !g2pDecoder || graphemeToId.empty()) return std::nullopt;
    try {
        std::vector<long long> encoderIds{g2pBosId};
        const std::vector<std::size_t> bounds = platform::text::graphemeBoundaries(word);
        // A word of n characters has n + 1 bounds, so this rejects more than 64 characters
        // cheaply. The exact limit is checked after the lookup.
        if (bounds.size() > kMostEncoderIds + 1) return std::nullopt;  // too long, before any lookup
        const auto unknown = graphemeToId.find("<unk>");
        for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
            const std::string character = kokoro::canonicalKey(word.substr(bounds[k], bounds[k + 1] - bounds[k]));
            auto found = graphemeToId.find(character);
            // The exact character goes first, its lower-case form second and the unknown id last.
            // Each character thus adds exactly one id.
            if (found == graphemeToId.end()) found = graphemeToId.find(kokoro::canonicalKey(platform::text::lowercased(character)));
            if (found != graphemeToId.end()) encoderIds.push_back(found->second);
            else encoderIds.push_back(unknown != graphemeToId.end() ? unknown->second : kUnknownGrapheme);
        }
        // Leaves room for the end id: 62 characters and the start id make 63 and pass, 63
        // characters make 64 and are refused.
        if (encoderIds.size() > kMostEncoderIds - 1) return std::nullopt;
        encoderIds.push_back(g2pEosId);

        std::vector<std::int32_t> input;
        for (const long long id : encoderIds) {
            if (!fitsInt32(id)) return std::nullopt;
            input.push_back(static_cast<std::int32_t>(id));
        }
        if (!fitsInt32(g2pBosId)) return std::nullopt;
        KokoroFeatures encoderInputs;
        encoderInputs.emplace("input_ids", KokoroTensor::ints({1, static_cast<std::int64_t>(input.size())}, input));
        KokoroFeatures encoded = g2pEncoder->predict(encoderInputs);
        const auto hidden = encoded.find("encoder_hidden_states");
        if (hidden == encoded.end()) return std::nullopt;

        std::vector<std::int32_t> decoded{static_cast<std::int32_t>(g2pBosId)};
        KokoroFeatures decoderInputs;
        // Moved in once and kept for all steps, since the loop replaces only the other three
        // inputs.
        decoderInputs.emplace("encoder_hidden_states", std::move(hidden->second));
        for (int step = 0; step < kMostDecoderSteps; ++step) {
            const auto length = static_cast<std::int64_t>(decoded.size());
            std::vector<std::int32_t> positions(decoded.size());
            for (std::size_t k = 0; k < positions.size(); ++k) positions[k] = static_cast<std::int32_t>(k);
            // The full sequence is passed at each step, so ids, positions and mask must all be
            // rebuilt to the same new length.
            decoderInputs.insert_or_assign("decoder_input_ids", KokoroTensor::ints({1, length}, decoded));
            decoderInputs.insert_or_assign("position_ids", KokoroTensor::ints({1, length}, std::move(positions)));
            decoderInputs.insert_or_assign("causal_mask", causalMask(length));
            const KokoroFeatures out = g2pDecoder->predict(decoderInputs);
            const auto logits = out.find("logits");
            // A break here or at the next checks ends the decoding but keeps the phonemes found so
            // far.
            if (logits == out.end() || logits->second.shape.empty()) break;
            const std::int64_t vocabulary = logits->second.shape.back();
            if (vocabulary <= 0) break;
            const auto width = static_cast<std::size_t>(vocabulary);
            // At step s the sequence has s + 1 ids, so the row for its last position is row s.
            // With 50 scores a row, step 2 reads from index 100.
            const std::size_t first = static_cast<std::size_t>(step) * width;
            if (first + width > logits->second.count()) break;  // fewer scores than the shape says
            float best = -std::numeric_limits<float>::infinity();
            std::size_t choice = 0;
            for (std::size_t id = 0; id < width; ++id) {
                const float score = scoreAt(logits->second, first + id);
                // Strictly greater, so the lowest id wins a tie and a NaN score is never chosen.
                if (score > best) {
                    best = score;
                    choice = id;
                }
            }
            // Tested before the id is added, so the end id never enters the sequence.
            if (static_cast<long long>(choice) == g2pEosId) break;
            if (!fitsInt32(static_cast<long long>(choice))) break;
            decoded.push_back(static_cast<std::int32_t>(choice));
        }

        std::string result;
        // Starts at 1 to pass over the start id that seeded the decoder.
        for (std::size_t k = 1; k < decoded.size(); ++k) {
            const long long id = decoded[k];
            if (id == g2pPadId || id == g2pBosId || id == g2pEosId) continue;
            // An id without a phoneme adds nothing; the rest of the word is still returned.
            const auto found = idToPhoneme.find(id);
            if (found != idToPhoneme.end()) result += found->second;
        }
        if (result.empty()) return std::nullopt;
        return result;
    } catch (...) {
        return std::nullopt;  // a failed run is a word the model cannot spell
    }
}

}  // namespace tavlen
