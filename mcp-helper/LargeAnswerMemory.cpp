/*
 * Picks the largest array or object member of a tool result and publishes it with its encoded text
 * as one immutable shared snapshot. The lock guards no more than the copy and the swap of the
 * pointer, so readers do not wait while a large member is encoded.
 */
#include "mcp-helper/LargeAnswerMemory.h"

#include <utility>

namespace orvikmcp {

using mcpkit::JSONValue;

namespace {

// The same array or object (shared), not merely an equal one.
bool isSameStorage(const JSONValue& a, const JSONValue& b) noexcept {
    if (const JSONValue::Array* elements = a.arrayValue()) return elements == b.arrayValue();
    if (const JSONValue::Object* members = a.objectValue()) return members == b.objectValue();
    return false;
}

}  // namespace

std::shared_ptr<const LargeAnswerMemory::Kept> LargeAnswerMemory::current() const {
    std::lock_guard guard(lock_);
    return kept_;
}

void LargeAnswerMemory::keep(const JSONValue& result) {
    const JSONValue::Object* members = result.objectValue();
    if (members == nullptr) return;
    const auto before = current();
    std::shared_ptr<Kept> largest;
    for (const auto& entry : *members) {
        const JSONValue& member = entry.second;
        if (!member.isArray() && !member.isObject()) continue;
        // Comparing storage is cheap: once the loop meets the member already kept, it leaves
        // before that member is encoded again.
        if (before && isSameStorage(member, before->value)) return;
        std::string text;
        try {
            text = member.encodedData();
        } catch (const mcpkit::JSONError&) {
            continue;  // a value read from text never holds a number JSON cannot
        }
        // On equal sizes the member met first stays.
        if (text.size() < smallestKeptBytes || (largest && text.size() <= largest->text.size())) continue;
        largest = std::make_shared<Kept>(Kept{member, std::move(text)});
    }
    if (!largest) return;
    std::lock_guard guard(lock_);
    kept_ = std::move(largest);
}

}  // namespace orvikmcp
