#pragma once
// A large tool answer as get_timeline gives it for a planned film: a fresh summary for each call
// holding the kept production report, whose text was written once.
#include "Tavlen/ai/router/AIAnswerMemo.h"
#include "Tavlen/ai/router/AIToolResult.h"

#include <memory>
#include <string>

namespace tavlen::testing {

// A report with texts that need escaping, its text well over the memo's threshold.
inline AIToolResult::KnownText largeReport(const std::string& tag = "shot") {
    mcpkit::JSONValue::Array shots;
    for (int i = 0; i < 1200; ++i)
        shots.push_back(mcpkit::JSONValue::object({{"id", tag + "-" + std::to_string(i)},
                                                   {"note", "a \"quoted\" line\nand caf\xC3\xA9 " + std::to_string(i)},
                                                   {"start", i * 0.5}}));
    mcpkit::JSONValue report =
        mcpkit::JSONValue::object({{"shots", mcpkit::JSONValue(std::move(shots))}, {"ready", false}});
    auto text = std::make_shared<const std::string>(report.encodedData());
    return {report, text};
}

// The answer built afresh, as each call builds it; the first two clips' starts may be changed.
inline AIToolResult timelineAnswer(const AIToolResult::KnownText& report, double firstStart = 0,
                                   double secondStart = 1) {
    mcpkit::JSONValue::Array clips;
    for (int i = 0; i < 20; ++i)
        clips.push_back(mcpkit::JSONValue::object(
            {{"id", "c" + std::to_string(i)},
             {"start", i == 0 ? firstStart : i == 1 ? secondStart : static_cast<double>(i)}}));
    AIToolResult result = AIToolResult::ok(mcpkit::JSONValue::object(
        {{"clips", mcpkit::JSONValue(std::move(clips))}, {"production", report.value}, {"project", "p1"}}));
    result.knownText = report;
    return result;
}

// The result written afresh, with no answer kept.
inline mcpkit::JSONValue freshResult(const AIToolResult& result) {
    AIAnswerMemo empty;
    return result.resultJSON(empty);
}

}  // namespace tavlen::testing
