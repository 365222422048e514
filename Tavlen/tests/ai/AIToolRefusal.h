#pragma once
// What a tool part refuses with: the message of the AIToolError that `call` throws, or
// "no refusal" when it throws none.
#include "Tavlen/ai/router/AIToolResult.h"

#include <functional>
#include <string>

namespace tavlen::testing {

inline std::string refusal(const std::function<void()>& call) {
    try {
        call();
    } catch (const AIToolError& error) {
        return error.message();
    }
    return "no refusal";
}

}  // namespace tavlen::testing
