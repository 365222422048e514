#pragma once
// A JSON value that a record keeps as read (keys this version does not know, say), held
// behind a pointer so that the record's header needs only the JSON library's declarations.
// Copies share one immutable value (a timeline's plan is copied with every state, undo step and
// capture); a non-const access makes the value this object's own first, so a copy never sees
// another's change. A reference from a non-const access is good only until this object is
// copied: write through it, then copy. Equality compares the values, at once when shared.
// Copies may be read on several threads at once.
#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>

namespace tavlen::coding {

class KeptJson {
public:
    using Json = nlohmann::ordered_json;

    KeptJson();  // an empty object
    static KeptJson null();
    static KeptJson array();
    KeptJson(const Json& value);
    KeptJson(const KeptJson& other);
    KeptJson(KeptJson&& other) noexcept;
    KeptJson& operator=(const KeptJson& other);
    KeptJson& operator=(KeptJson&& other) noexcept;
    ~KeptJson();

    // Unshares the value first; see above for how long the reference holds.
    Json& value();
    const Json& value() const;
    operator const Json&() const { return value(); }
    Json& operator[](const std::string& key);

    friend bool operator==(const KeptJson& a, const KeptJson& b);

private:
    // Null only after a move; it then reads as an empty object.
    std::shared_ptr<const Json> value_;
};

}  // namespace tavlen::coding

template <>
struct std::hash<tavlen::coding::KeptJson> {
    std::size_t operator()(const tavlen::coding::KeptJson& v) const noexcept;
};
