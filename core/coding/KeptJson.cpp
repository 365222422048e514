#include "core/coding/KeptJson.h"

#include <nlohmann/json.hpp>

#include <atomic>

namespace tavlen::coding {

KeptJson::KeptJson() : value_(std::make_shared<Json>(Json::object())) {}
KeptJson KeptJson::null() { return KeptJson(Json()); }
KeptJson KeptJson::array() { return KeptJson(Json::array()); }
KeptJson::KeptJson(const Json& value) : value_(std::make_shared<Json>(value)) {}
KeptJson::KeptJson(const KeptJson& other) = default;
KeptJson::KeptJson(KeptJson&& other) noexcept : value_(std::move(other.value_)) {}
KeptJson& KeptJson::operator=(const KeptJson& other) = default;
KeptJson& KeptJson::operator=(KeptJson&& other) noexcept {
    if (this != &other) value_ = std::move(other.value_);
    return *this;
}
KeptJson::~KeptJson() = default;

KeptJson::Json& KeptJson::value() {
    if (!value_) {
        value_ = std::make_shared<Json>(Json::object());
    } else if (value_.use_count() == 1) {
        // The last other owner may have just let go on another thread after reading: its
        // release pairs with this fence, so its reads come before the writes that follow.
        std::atomic_thread_fence(std::memory_order_acquire);
    } else {
        value_ = std::make_shared<Json>(*value_);
    }
    // Sole owner now, and every value is built as a plain (non-const) Json: writing is sound.
    return const_cast<Json&>(*value_);
}

const KeptJson::Json& KeptJson::value() const {
    static const Json empty = Json::object();
    return value_ ? *value_ : empty;
}

KeptJson::Json& KeptJson::operator[](const std::string& key) { return value()[key]; }

bool operator==(const KeptJson& a, const KeptJson& b) {
    return a.value_ == b.value_ || a.value() == b.value();
}

}  // namespace tavlen::coding

std::size_t std::hash<tavlen::coding::KeptJson>::operator()(const tavlen::coding::KeptJson& v) const noexcept {
    return std::hash<nlohmann::ordered_json>{}(v.value());
}
