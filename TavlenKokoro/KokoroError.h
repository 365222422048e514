/*
 * Builds the exception through named factories alone, since the constructor is private; the
 * factory fixes the case and what the text means, a voice's name or a detail. One function words
 * the message for both what() and errorDescription(), so the two agree.
 */
#pragma once
// The voice module's one error: a case and its text; two errors are equal when both are.
#include <stdexcept>
#include <string>

namespace tavlen {

class KokoroError : public std::runtime_error {
public:
    enum class Case { modelMissing, unknownVoice, inference };

    static KokoroError modelMissing(std::string detail) { return {Case::modelMissing, std::move(detail)}; }
    static KokoroError unknownVoice(std::string name) { return {Case::unknownVoice, std::move(name)}; }
    static KokoroError inference(std::string detail) { return {Case::inference, std::move(detail)}; }

    Case kind() const { return kind_; }
    const std::string& text() const { return text_; }
    // What a user reads.
    std::string errorDescription() const { return describe(kind_, text_); }

    bool operator==(const KokoroError& other) const { return kind_ == other.kind_ && text_ == other.text_; }

private:
    // The base is initialised before the members, so the message is worded before the text is
    // moved away.
    KokoroError(Case kind, std::string text)
        : std::runtime_error(describe(kind, text)), kind_(kind), text_(std::move(text)) {}

    static std::string describe(Case kind, const std::string& text) {
        switch (kind) {
            case Case::modelMissing: return "Orvik's voice model is incomplete: " + text;
            case Case::unknownVoice: return "There is no voice called " + text + " in Orvik's voice model.";
            // Leaves the switch for the return below. With no default label, a compiler can warn
            // when a new case is not handled.
            case Case::inference: break;
        }
        return "Orvik's voice model failed: " + text;
    }

    Case kind_;
    std::string text_;
};

}  // namespace tavlen
