/*
 * Carries a failed stage of the run together with its cause, which is rethrown once to borrow its
 * message as this error's what().
 */
#include "Tavlen/ai/cloud/voice/PellamVoiceRunErrors.h"

namespace tavlen {

// The base is built before the members, so the text is taken before the parameter is moved from.
PellamVoiceProcessingError::PellamVoiceProcessingError(PellamVoiceCheckpoint::Stage stage, std::exception_ptr underlying)
    : std::runtime_error(describe(underlying)), stage(stage), underlying(std::move(underlying)) {}

std::string PellamVoiceProcessingError::describe(const std::exception_ptr& error) {
    if (!error) return "The voice-over step failed.";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "The voice-over step failed.";
}

}  // namespace tavlen
