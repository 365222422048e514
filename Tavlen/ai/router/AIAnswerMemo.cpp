#include "Tavlen/ai/router/AIAnswerMemo.h"

#include "Tavlen/ai/router/AIJSONIdentity.h"

#include <utility>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

// The same value's text copied in, or none on either side.
bool sameKnownText(const AIAnswerMemo::Source& a, const AIAnswerMemo::Source& b) {
    if (!a.knownText || !b.knownText) return !a.knownText && !b.knownText;
    return identicalJSON(a.knownValue, b.knownValue) && (a.knownText == b.knownText || *a.knownText == *b.knownText);
}

// The stored storage of an array or object: what "the very same value" means.
const void* storageOf(const JSONValue& value) {
    if (const JSONValue::Object* object = value.objectValue()) return object;
    return value.arrayValue();
}

}  // namespace

AIAnswerMemo& AIAnswerMemo::shared() {
    static AIAnswerMemo memo;
    return memo;
}

std::optional<JSONValue> AIAnswerMemo::find(const Source& source) const {
    std::shared_ptr<const Entry> entry;
    {
        std::lock_guard guard(lock_);
        entry = entry_;
    }
    // Compared outside the lock: the entry never changes once kept, only gets replaced.
    if (!entry || entry->source.isError != source.isError || !sameKnownText(entry->source, source) ||
        !identicalJSON(entry->source.payload, source.payload))
        return std::nullopt;
    return entry->result;
}

void AIAnswerMemo::keep(Source source, JSONValue result, std::size_t textBytes) {
    if (textBytes < minimumTextBytes || storageOf(result) == nullptr) return;
    if (!source.knownText) source.knownValue = JSONValue();
    auto entry = std::make_shared<const Entry>(Entry{std::move(source), std::move(result)});
    std::shared_ptr<const Entry> old;
    std::shared_ptr<const std::string> oldText;
    {
        std::lock_guard guard(lock_);
        old = std::exchange(entry_, std::move(entry));
        oldText = std::exchange(resultText_, nullptr);
    }
    // The old answer, most of a megabyte perhaps, is let go outside the lock.
}

std::shared_ptr<const std::string> AIAnswerMemo::resultText(const JSONValue& result) {
    const void* storage = storageOf(result);
    if (storage == nullptr) return nullptr;
    std::shared_ptr<const Entry> entry;
    {
        std::lock_guard guard(lock_);
        if (!entry_ || storageOf(entry_->result) != storage) return nullptr;
        if (resultText_) return resultText_;
        entry = entry_;
    }
    std::shared_ptr<const std::string> text;
    try {
        text = std::make_shared<const std::string>(entry->result.encodedData());
    } catch (const mcpkit::JSONError&) {
        return nullptr;
    }
    std::lock_guard guard(lock_);
    // Another thread may have written it meanwhile, or another answer been kept.
    if (entry_ == entry) {
        if (!resultText_) resultText_ = text;
        return resultText_;
    }
    return text;
}

}  // namespace tavlen
