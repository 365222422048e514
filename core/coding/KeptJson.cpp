#include "core/coding/KeptJson.h"

#include <nlohmann/json.hpp>

namespace tavlen::coding {

KeptJson::KeptJson() : value_(std::make_unique<Json>(Json::object())) {}
KeptJson KeptJson::null() { return KeptJson(Json()); }
KeptJson KeptJson::array() { return KeptJson(Json::array()); }
KeptJson::KeptJson(const Json& value) : value_(std::make_unique<Json>(value)) {}
KeptJson::KeptJson(const KeptJson& other) : value_(std::make_unique<Json>(other.value())) {}
KeptJson::KeptJson(KeptJson&& other) noexcept : value_(std::move(other.value_)) {}
KeptJson& KeptJson::operator=(const KeptJson& other) {
    if (this != &other) value_ = std::make_unique<Json>(other.value());
    return *this;
}
KeptJson& KeptJson::operator=(KeptJson&& other) noexcept {
    value_ = std::move(other.value_);
    return *this;
}
KeptJson::~KeptJson() = default;

KeptJson::Json& KeptJson::value() {
    if (!value_) value_ = std::make_unique<Json>(Json::object());
    return *value_;
}

const KeptJson::Json& KeptJson::value() const {
    static const Json empty = Json::object();
    return value_ ? *value_ : empty;
}

KeptJson::Json& KeptJson::operator[](const std::string& key) { return value()[key]; }

bool operator==(const KeptJson& a, const KeptJson& b) { return a.value() == b.value(); }

}  // namespace tavlen::coding

std::size_t std::hash<tavlen::coding::KeptJson>::operator()(const tavlen::coding::KeptJson& v) const noexcept {
    return std::hash<nlohmann::ordered_json>{}(v.value());
}
