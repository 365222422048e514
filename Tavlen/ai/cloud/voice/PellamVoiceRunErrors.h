#pragma once
// The two failures a cloud voice-over run reports beside the AI's own errors: the daily budget
// refusing the batches still to generate, and a stage of the run that failed with its cause.
#include "Tavlen/cloud/voice/PellamVoiceCheckpoint.h"

#include <exception>
#include <stdexcept>
#include <string>

namespace tavlen {

class PellamVoiceBudgetProblem : public std::runtime_error {
public:
    static constexpr const char* dailyBudgetRefusal =
        "Daily AI budget reached. Raise it in Settings > Pellam to generate the remaining batches; existing audio is "
        "preserved.";
    explicit PellamVoiceBudgetProblem(double credits) : std::runtime_error(dailyBudgetRefusal), credits(credits) {}
    double credits;  // the quoted total that did not fit
};

// The run's own stop: its task was cancelled (the user, the AI or Orvik quitting).
class PellamVoiceCancelled : public std::runtime_error {
public:
    static constexpr const char* cancelledText = "The voiceover was cancelled.";
    PellamVoiceCancelled() : std::runtime_error(cancelledText) {}
};

class PellamVoiceProcessingError : public std::runtime_error {
public:
    PellamVoiceProcessingError(PellamVoiceCheckpoint::Stage stage, std::exception_ptr underlying);
    PellamVoiceCheckpoint::Stage stage;
    std::exception_ptr underlying;

    // The cause's own text, or a plain one when it has none.
    static std::string describe(const std::exception_ptr& error);
};

}  // namespace tavlen
