#pragma once
// Speaks one piece of a line: its token ids, a carrier sentence in its language after it (its
// audio is cut away again when the line is joined, but it gives the piece's last words a natural
// fall), the engine run, the samples of the piece's own words, and a check for damaged audio
// with another carrier tried when it is. Runs on the voice queue.
#include "Tavlen/voice/speech/KokoroVoiceAssembly.h"
#include "Tavlen/voice/speech/KokoroVoicePieces.h"
#include "TavlenKokoro/KokoroEngine.h"
#include "TavlenKokoro/KokoroTokens.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

// What a piece is spoken with: the engine's tokenizer and its synthesis. The engine's own
// speaker is below; tests stand in for it.
class KokoroSpeaker {
public:
    virtual ~KokoroSpeaker() = default;
    virtual KokoroTokens tokens(std::string_view text, std::string_view language) = 0;
    // Throws the engine's error.
    virtual KokoroEngine::Output synthesize(const std::vector<int>& ids, const std::string& voice, float speed) = 0;
};

class KokoroEngineSpeaker final : public KokoroSpeaker {
public:
    explicit KokoroEngineSpeaker(KokoroEngine& engine) : engine_(engine) {}
    KokoroTokens tokens(std::string_view text, std::string_view language) override;
    KokoroEngine::Output synthesize(const std::vector<int>& ids, const std::string& voice, float speed) override;

private:
    KokoroEngine& engine_;
};

namespace KokoroPieceReader {

struct Outcome {
    enum class Kind { spoken, tooLong, empty };
    Kind kind = Kind::empty;
    KokoroVoiceAssembly::SpokenPiece piece;  // when spoken

    static Outcome spoken(KokoroVoiceAssembly::SpokenPiece piece) { return {Kind::spoken, std::move(piece)}; }
    static Outcome tooLong() { return {Kind::tooLong, {}}; }
    static Outcome empty() { return {Kind::empty, {}}; }
};

struct Request {
    KokoroVoicePieces::Piece piece;
    std::u16string_view line;
    std::string language;
    std::string voice;
    float speed = 1;
    bool force = false;  // speak it even when too long, cut at the engine's limit
};

inline constexpr int maxPieceTokens = KokoroEngine::maxTokens;
inline constexpr int tailFirstThreshold = 72;
inline constexpr float sampleCeiling = 2.0f;

struct CarrierTails {
    std::string_view language;
    std::array<std::string_view, 2> sentences;
};
const std::array<CarrierTails, 8>& carrierTails();

// The carrier sentences to try, in order; nothing stands for the piece alone.
std::vector<std::optional<std::string>> tailCandidates(std::size_t tokenCount, std::string_view language);

// The largest magnitude in from ..< to (clamped); infinity when a value there is not finite.
float peakLevel(std::span<const float> samples, std::int64_t from, std::int64_t to);

// Throws what the speaker throws.
Outcome read(const Request& request, KokoroSpeaker& speaker);

}  // namespace KokoroPieceReader

}  // namespace tavlen
