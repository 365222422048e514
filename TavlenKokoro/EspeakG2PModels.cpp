/*
 * Lets eSpeak NG stand behind the tensor interface of an encoder-decoder model. The encoder spells
 * the word from its ids, has eSpeak read it and returns the phoneme ids; the decoder turns that
 * list into scores that leave a greedy search one choice per position. Both load the same
 * vocabulary file, and they must be given the same model folder, since the ids of one are read by
 * the other. The decoder remembers nothing between calls, so the encoder's result has to be passed
 * in each time.
 */
#include "TavlenKokoro/EspeakG2PModels.h"

#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "TavlenKokoro/EspeakModelFiles.h"
#include "TavlenKokoro/KokoroError.h"
#include "platform/speech/EspeakSpeech.h"
#include "platform/text/Graphemes.h"

namespace tavlen {

namespace {

constexpr std::size_t maxVocabBytes = 1024 * 1024;
constexpr std::size_t maxIds = 256;      // the protocol uses at most 64
// Also bounds the decoder's memory: 256 positions times 65536 scores of four bytes are 64 MiB at
// most.
constexpr std::int64_t maxVocabId = 65535;

// The reference points into `inputs`, so it is valid only as long as the caller's features are.
// The size limit here is a coarse one; the id lists are held to `maxIds` by the `predict` methods.
const KokoroTensor& required(const KokoroFeatures& inputs, const char* name) {
    const auto found = inputs.find(name);
    if (found == inputs.end()) throw KokoroError::inference(std::string("The G2P model was given no ") + name);
    if (found->second.count() > maxIds * maxIds)
        throw KokoroError::inference(std::string("The G2P model's ") + name + " is too large");
    return found->second;
}

// Casting a double that doesn't fit the integer type is undefined behaviour, so NaN, infinities
// and huge values become -1 before the cast.
std::int64_t idAt(const KokoroTensor& tensor, std::size_t k) {
    const double value = tensor.number(k);
    return std::isfinite(value) && std::fabs(value) < 1e15 ? static_cast<std::int64_t>(value) : -1;
}

}  // namespace

// Entries of the wrong type are passed over, and a special id that is absent or no integer takes
// its default; special ids out of range make the load fail.
EspeakG2PVocabulary EspeakG2PVocabulary::load(const std::filesystem::path& modelFolder) {
    const nlohmann::json parsed = espeakfiles::readJson(modelFolder / "g2p_vocab.json", maxVocabBytes);
    if (!parsed.is_object()) throw std::runtime_error("The voice model's g2p_vocab.json is not a JSON object.");
    EspeakG2PVocabulary vocabulary;
    auto special = [&](const char* key, std::int64_t fallback) {
        const auto found = parsed.find(key);
        return found != parsed.end() && found->is_number_integer() ? found->get<std::int64_t>() : fallback;
    };
    vocabulary.bosId = special("bos_token_id", 1);
    vocabulary.eosId = special("eos_token_id", 2);
    vocabulary.padId = special("pad_token_id", 0);
    if (const auto graphemes = parsed.find("grapheme_to_id"); graphemes != parsed.end() && graphemes->is_object()) {
        for (const auto& [grapheme, id] : graphemes->items())
            if (id.is_number_integer()) vocabulary.idToGrapheme.emplace(id.get<std::int64_t>(), grapheme);
    }
    // Starts from the special ids so that the score rows have room for them even when no phoneme
    // has an id that large.
    std::int64_t largest = std::max({vocabulary.bosId, vocabulary.eosId, vocabulary.padId});
    if (const auto phonemes = parsed.find("id_to_phoneme"); phonemes != parsed.end() && phonemes->is_object()) {
        for (const auto& [key, phoneme] : phonemes->items()) {
            if (!phoneme.is_string()) continue;
            std::int64_t id = 0;
            try {
                std::size_t used = 0;
                id = std::stoll(key, &used, 10);
                // The number must fill the whole key: "12a" parses as 12 but is skipped, since
                // only two of its three characters were used.
                if (used != key.size()) continue;
            } catch (const std::exception&) {
                continue;
            }
            if (id < 0 || id > maxVocabId) continue;
            // `emplace` keeps the first id when several share a phoneme. Keys come in text order,
            // so "10" is met before "9".
            vocabulary.phonemeToId.emplace(phoneme.get<std::string>(), id);
            largest = std::max(largest, id);
        }
    }
    const auto inRange = [](std::int64_t id) { return id >= 0 && id <= maxVocabId; };
    // `EspeakG2PDecoder::predict` falls back to the end id as an index into its scores, so that id
    // must be within 0 and `size` - 1 once loading succeeds.
    if (!inRange(vocabulary.bosId) || !inRange(vocabulary.eosId) || !inRange(vocabulary.padId))
        throw std::runtime_error("The voice model's g2p_vocab.json has special ids out of range.");
    vocabulary.size = largest + 1;
    return vocabulary;
}

EspeakG2PEncoder::EspeakG2PEncoder(const std::filesystem::path& modelFolder, std::string voice)
    : vocabulary_(EspeakG2PVocabulary::load(modelFolder)), voice_(std::move(voice)) {
    // Checked on construction, so that a missing voice shows when the model is loaded and not at
    // the first word.
    if (!platform::speech::EspeakSpeech::shared().hasVoice(voice_))
        throw std::runtime_error("eSpeak NG has no voice called \u201c" + voice_ + "\u201d for the G2P model.");
}

KokoroFeatures EspeakG2PEncoder::predict(const KokoroFeatures& inputs) {
    const KokoroTensor& inputIds = required(inputs, "input_ids");
    if (inputIds.count() > maxIds) throw KokoroError::inference("The G2P encoder takes at most 256 ids");
    std::string word;
    for (std::size_t k = 0; k < inputIds.count(); ++k) {
        const std::int64_t id = idAt(inputIds, k);
        if (id == vocabulary_.bosId || id == vocabulary_.eosId || id == vocabulary_.padId) continue;
        const auto found = vocabulary_.idToGrapheme.find(id);
        // Ids without a grapheme are left out of the word, so eSpeak reads the remaining letters
        // as if they stood together.
        if (found == vocabulary_.idToGrapheme.end() || found->second == "<unk>") continue;
        word += found->second;
    }
    std::vector<std::int32_t> phonemeIds;
    // With no letters left eSpeak isn't asked; the result is a 1 × 0 tensor, for which the decoder
    // scores the end id at every position.
    if (!word.empty()) {
        const std::string ipa = platform::speech::EspeakSpeech::shared().textToIpa(word, voice_);
        // Cuts at grapheme boundaries, so a combining mark stays with its base and the pair is
        // looked up as one symbol. Symbols the vocabulary lacks are dropped and the later ones
        // move up.
        const std::vector<std::size_t> bounds = platform::text::graphemeBoundaries(ipa);
        for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
            const std::string_view symbol = std::string_view(ipa).substr(bounds[b], bounds[b + 1] - bounds[b]);
            const auto found = vocabulary_.phonemeToId.find(symbol);
            if (found != vocabulary_.phonemeToId.end()) phonemeIds.push_back(static_cast<std::int32_t>(found->second));
        }
    }
    KokoroFeatures out;
    // Taken before the list is moved into the tensor, as the vector's size can't be relied on
    // afterwards.
    const auto n = static_cast<std::int64_t>(phonemeIds.size());
    out.emplace("encoder_hidden_states", KokoroTensor::ints({1, n}, std::move(phonemeIds)));
    return out;
}

EspeakG2PDecoder::EspeakG2PDecoder(const std::filesystem::path& modelFolder)
    : vocabulary_(EspeakG2PVocabulary::load(modelFolder)) {}

// Only the number of decoder ids counts, not their values. With phoneme ids 7 and 9 and four
// decoder ids, the rows score 7, 9, end, end.
KokoroFeatures EspeakG2PDecoder::predict(const KokoroFeatures& inputs) {
    const KokoroTensor& decoderIds = required(inputs, "decoder_input_ids");
    const KokoroTensor& hidden = required(inputs, "encoder_hidden_states");
    const std::size_t length = decoderIds.count();
    if (length == 0 || length > maxIds)
        throw KokoroError::inference("The G2P decoder takes 1 to 256 ids, not " + std::to_string(length));
    const auto width = static_cast<std::size_t>(vocabulary_.size);
    std::vector<float> logits(length * width, 0.0f);
    for (std::size_t p = 0; p < length; ++p) {
        std::int64_t target = p < hidden.count() ? idAt(hidden, p) : vocabulary_.eosId;
        // Keeps the index inside its row: -1 from `idAt` or an id beyond the vocabulary ends the
        // word instead of writing out of bounds.
        if (target < 0 || target >= vocabulary_.size) target = vocabulary_.eosId;
        logits[p * width + static_cast<std::size_t>(target)] = 1.0f;
    }
    KokoroFeatures out;
    out.emplace("logits", KokoroTensor::floats({1, static_cast<std::int64_t>(length), vocabulary_.size}, std::move(logits)));
    return out;
}

}  // namespace tavlen
