#pragma once
// One tool call that answers later, after waits on the main thread (a key, a catalogue, a
// price): it answers exactly once, and whatever one of its stages throws ends it with a refusal
// instead of escaping into the event loop.
#include "Tavlen/ai/router/AIToolRouter.h"

#include <exception>
#include <functional>
#include <string>

namespace tavlen {

struct AIPendingCall {
    AIToolRouter::Done done;
    bool answered = false;
    // Refusals made from a failure carry empty details (a JSON error answer) instead of none.
    bool refusalsCarryDetails = false;
    // Run once before any answer but a start's: what the call holds until it starts is freed.
    std::function<void()> beforeUnstartedAnswer;

    void answer(AIToolRouter::BodyEnd end, bool started = false) {
        if (answered) return;
        answered = true;
        if (!started && beforeUnstartedAnswer) std::exchange(beforeUnstartedAnswer, nullptr)();
        done(std::move(end));
    }

    AIToolError refusal(const std::string& message) const {
        return refusalsCarryDetails ? AIToolError::refusal(message)
                                    : AIToolError(message);
    }

    template <typename Stage>
    void guarded(Stage&& stage) {
        try {
            stage();
        } catch (const AIToolError& error) {
            answer(error);
        } catch (const AIToolFailure& failure) {
            answer(refusal(failure.message()));
        } catch (const std::exception& error) {
            answer(refusal(error.what()));
        }
    }
};

}  // namespace tavlen
