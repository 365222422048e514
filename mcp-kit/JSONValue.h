#pragma once
// The one JSON value type of the helper and the application. Writing is deterministic
// (sorted keys, compact, solidus as is) because the catalogue fingerprint hashes the text.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace mcpkit {

// Failure of reading JSON text, or of writing a value that holds a non-finite number.
class JSONError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reading stopped at arrays and objects nested deeper than JSONValue::maximumDepth.
class JSONTooDeep : public JSONError {
public:
    using JSONError::JSONError;
};

class JSONValue {
public:
    using Array = std::vector<JSONValue>;
    using Object = std::map<std::string, JSONValue, std::less<>>;
    using Members = std::vector<std::pair<std::string, JSONValue>>;

    // Declaration order matters: the ordinal is part of the hash.
    enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

    // Deepest nesting of arrays and objects that decode() accepts.
    static constexpr std::size_t maximumDepth = 512;

    JSONValue() noexcept = default;  // null
    JSONValue(std::nullptr_t) noexcept {}
    JSONValue(bool value) noexcept : storage_(value) {}
    JSONValue(double value) noexcept : storage_(value) {}
    template <class T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
    JSONValue(T value) noexcept : storage_(static_cast<double>(value)) {}
    JSONValue(const char* text) : storage_(std::string(text)) {}
    JSONValue(std::string text) : storage_(std::move(text)) {}
    JSONValue(std::string_view text) : storage_(std::string(text)) {}
    JSONValue(Array elements);
    JSONValue(Object members);

    // An object from key/value pairs; a key named twice keeps the later value.
    static JSONValue object(std::initializer_list<std::pair<std::string, JSONValue>> members);
    static JSONValue object(const Members& members);
    static JSONValue array(std::initializer_list<JSONValue> elements);

    Kind kind() const noexcept { return static_cast<Kind>(storage_.index()); }
    bool isNull() const noexcept { return kind() == Kind::null; }
    bool isBool() const noexcept { return kind() == Kind::boolean; }
    bool isNumber() const noexcept { return kind() == Kind::number; }
    bool isString() const noexcept { return kind() == Kind::string; }
    bool isArray() const noexcept { return kind() == Kind::array; }
    bool isObject() const noexcept { return kind() == Kind::object; }

    // Typed readers: absent (nullopt / nullptr) for any other variant, never a conversion.
    // Pointers point into this value: keep the value alive while using them.
    const JSONValue* operator[](std::string_view key) const noexcept;
    const std::string* stringValue() const noexcept;
    std::optional<double> doubleValue() const noexcept;
    // Integral numbers of magnitude below 2^53 only.
    std::optional<std::int64_t> intValue() const noexcept;
    std::optional<bool> boolValue() const noexcept;
    const Array* arrayValue() const noexcept;
    const Object* objectValue() const noexcept;

    // Convenience: the text of the member under key when it is a string, else nullptr.
    const std::string* stringMember(std::string_view key) const noexcept;

    // Parses one whole JSON document (strict RFC 8259, UTF-8); throws JSONError.
    static JSONValue decode(std::string_view bytes);
    // The same, except that an escaped UTF-16 surrogate without its pair ("\ud800"), which names
    // no character, reads as U+FFFD and is counted in `loneSurrogates`: a reader that must
    // answer every request can then refuse such a text in words.
    static JSONValue decodeCountingLoneSurrogates(std::string_view bytes, std::size_t& loneSurrogates);
    // The same, except that a number past the range of a double ("1e999") reads as an infinity
    // of its sign instead of failing the text: a reader of another program's answer that judges
    // each number in its own words (a price) then sees it. Such a value cannot be written again.
    static JSONValue decodeReadingHugeNumbersAsInfinity(std::string_view bytes);
    // The same value, with `known` itself taken (shared, not read again) wherever a value in the
    // text starts with exactly `knownText`, the text encodedData() writes for it: a complete array
    // or object text ends itself, so those bytes can only be that value. A large value answered
    // again and again is then read once. A `known` that is no array or object is never taken.
    static JSONValue decode(std::string_view bytes, const JSONValue& known, std::string_view knownText);
    // Compact, sorted JSON text; throws JSONError when a number is NaN or infinite.
    std::string encodedData() const;
    // Same text; "null" when writing fails.
    std::string encodedString() const noexcept;
    // The same text, with `knownText` copied in wherever this value holds the very array or
    // object `known` (shared with it, not merely equal): the text that value was written as
    // before, so that a large value answered again and again is written once. A `known` that is
    // no array or object is never found.
    std::string encodedData(const JSONValue& known, std::string_view knownText) const;
    // The text of encodedData(known, knownText) handed to `sink` in pieces, in order: `knownText`
    // itself wherever it stands, and the text written around it, so that a writer of a file or
    // pipe sends them (writev) without copying them into one string first. The pieces live only
    // during the call; nothing is handed over when writing fails (JSONError).
    using PieceSink = std::function<void(std::span<const std::string_view> pieces)>;
    void writeEncoded(const JSONValue& known, std::string_view knownText, const PieceSink& sink) const;

    friend bool operator==(const JSONValue& a, const JSONValue& b) noexcept;
    std::size_t hash() const noexcept;

private:
    // Arrays and objects are immutable once built, so copies share them.
    std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<const Array>,
                 std::shared_ptr<const Object>>
        storage_{nullptr};
};

}  // namespace mcpkit

template <>
struct std::hash<mcpkit::JSONValue> {
    std::size_t operator()(const mcpkit::JSONValue& value) const noexcept { return value.hash(); }
};
