#pragma once
// A JSON value that a record keeps as read (keys this version does not know, say), held
// behind a pointer so that the record's header needs only the JSON library's declarations.
// Copies are deep; equality compares the values.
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

    Json& value();
    const Json& value() const;
    operator const Json&() const { return value(); }
    Json& operator[](const std::string& key);

    friend bool operator==(const KeptJson& a, const KeptJson& b);

private:
    // Null only after a move; it then reads as an empty object.
    std::unique_ptr<Json> value_;
};

}  // namespace tavlen::coding

template <>
struct std::hash<tavlen::coding::KeptJson> {
    std::size_t operator()(const tavlen::coding::KeptJson& v) const noexcept;
};
