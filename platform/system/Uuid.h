#pragma once
// Random (version 4) identifiers, written as upper-case canonical text.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Uuid {
public:
    Uuid() = default;  // the nil UUID
    static Uuid random();
    // Accepts the canonical 8-4-4-4-12 form in either case; nullopt otherwise.
    static std::optional<Uuid> fromString(std::string_view text);

    std::string toString() const;  // upper-case canonical text
    std::string toLowerString() const;  // lower-case canonical text, as keys and tokens are written
    bool isNil() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace platform

template <>
struct std::hash<platform::Uuid> {
    std::size_t operator()(const platform::Uuid& u) const noexcept {
        std::size_t h = 1469598103934665603ull;
        for (auto b : u.bytes()) h = (h ^ b) * 1099511628211ull;
        return h;
    }
};
