/*
 * Sets the values a request asked for beside the values an edit left, and lists where they differ.
 * make walks the applied map; for each key the request also names, normalized first turns numeric
 * text into numbers, then matches decides whether an adjustment entry is needed. The order
 * matters, because matches itself treats "12" and 12 as different. merge then copies the finished
 * report into an answer.
 */
#include "Tavlen/ai/router/AIEditReport.h"

#include "Tavlen/ai/router/AIInvalidParameter.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

// strtod as the POSIX locale reads it, whatever locale Qt set for the process.
std::optional<double> parseWholeNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const unsigned char first = static_cast<unsigned char>(text.front());
    // strtod skips leading white space, so " 12" would pass the end check below; it is turned away
    // here and stays text.
    if (first == 0 || (first >= 9 && first <= 13) || first == 32) return std::nullopt;
    // Created once and kept for the life of the process, so that a decimal comma in the process
    // locale can't change how "0.5" reads.
    static const locale_t posix = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, posix);
    // The whole text must be consumed, so "12 " and "12px" stay text; "inf", "nan" and an
    // overflowing "1e999" fail the finite test.
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

JSONValue AIEditReport::normalized(const JSONValue& requested, const JSONValue& applied) {
    if (const auto* object = requested.objectValue()) {
        const auto* appliedObject = applied.objectValue();
        JSONValue::Object out;
        for (const auto& [key, child] : *object) {
            // A member without an applied counterpart is paired with itself, which leaves its text
            // unconverted.
            const JSONValue* counterpart = appliedObject ? applied[key] : nullptr;
            out[key] = normalized(child, counterpart ? *counterpart : child);
        }
        return JSONValue(std::move(out));
    }
    if (const auto* array = requested.arrayValue()) {
        const auto* appliedArray = applied.arrayValue();
        JSONValue::Array out;
        out.reserve(array->size());
        for (std::size_t i = 0; i < array->size(); ++i) {
            const JSONValue& child = (*array)[i];
            out.push_back(normalized(child, appliedArray && i < appliedArray->size() ? (*appliedArray)[i] : child));
        }
        return JSONValue(std::move(out));
    }
    // The applied value decides: "0x10" against a number becomes 16, but against a string it stays
    // "0x10".
    if (const auto* text = requested.stringValue(); text && applied.isNumber()) {
        if (const auto value = parseWholeNumber(*text)) return JSONValue(*value);
    }
    return requested;
}

bool AIEditReport::matches(const JSONValue& requested, const JSONValue& applied) {
    if (const auto* object = requested.objectValue()) {
        if (!applied.isObject()) return false;
        // Extra applied members are ignored: {"x": 0.5} matches {"x": 0.5, "y": 0.2}, but not the
        // reverse.
        return std::all_of(object->begin(), object->end(), [&](const auto& entry) {
            const JSONValue* other = applied[entry.first];
            return other && matches(entry.second, *other);
        });
    }
    if (const auto* array = requested.arrayValue()) {
        const auto* other = applied.arrayValue();
        if (!other || other->size() != array->size()) return false;
        for (std::size_t i = 0; i < array->size(); ++i)
            if (!matches((*array)[i], (*other)[i])) return false;
        return true;
    }
    if (requested.isNumber() && applied.isNumber()) {
        const double a = *requested.doubleValue();
        const double b = *applied.doubleValue();
        // The floor of 1.0 makes the tolerance absolute for small numbers: 1e-9 around 0.1, but
        // 1e-6 around 1000.
        return std::fabs(a - b) <= std::max({1.0, std::fabs(a), std::fabs(b)}) * 1e-9;
    }
    return requested == applied;
}

AIEditReport::Map AIEditReport::make(const JSONValue& requested, const Map& applied, const Reasons& limits) {
    if (!requested.isObject()) return {};
    JSONValue::Object requestedOut;
    JSONValue::Object appliedOut;
    JSONValue::Array adjustments;
    for (const auto& [key, value] : applied) {  // the map's order is the ascending key order
        const JSONValue* asked = requested[key];
        if (!asked || asked->isNull()) continue;
        JSONValue normal = normalized(*asked, value);
        // A request of "1.5" for opacity that ended as 1 is listed with requested 1.5 and applied
        // 1. The entry copies normal, so it must be built before the move below.
        if (!matches(normal, value)) {
            const auto reason = limits.find(key);
            adjustments.push_back(JSONValue::object({{"parameter", key},
                                                     {"requested", normal},
                                                     {"applied", value},
                                                     {"reason", reason != limits.end() ? reason->second : std::string(settlementReason)}}));
        }
        requestedOut[key] = std::move(normal);
        appliedOut[key] = value;
    }
    if (appliedOut.empty()) return {};
    JSONValue::Object limitsOut;
    // Kept in a local because the pointers looked up below point into it. Applied keys without a
    // published limit are left out of limits.
    const JSONValue editLimits = editLimitsJSON();
    if (editLimits.isObject())
        for (const auto& entry : appliedOut)
            if (const JSONValue* limit = editLimits[entry.first]) limitsOut[entry.first] = *limit;
    return {{"requested", JSONValue(std::move(requestedOut))},
            {"applied", JSONValue(std::move(appliedOut))},
            {"adjustments", JSONValue(std::move(adjustments))},
            {"limits", JSONValue(std::move(limitsOut))}};
}

void AIEditReport::merge(const Map& report, JSONValue::Object& answer) {
    for (const auto& [key, value] : report) answer[key] = value;
}

}  // namespace tavlen
