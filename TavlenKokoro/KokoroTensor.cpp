/*
 * Builds tensors around a single filled element vector and converts between 32-bit floats and IEEE
 * half-precision bits. Each factory moves its shape and elements in and sets the type tag, and
 * that tag alone decides which vector the element count and the element reader use. Nothing here
 * compares the shape with the number of elements, so keeping the two consistent is up to the
 * caller.
 */
#include "TavlenKokoro/KokoroTensor.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace tavlen {

KokoroTensor KokoroTensor::floats(std::vector<std::int64_t> shape, std::vector<float> values) {
    KokoroTensor t;
    t.type = ElementType::float32;
    t.shape = std::move(shape);
    t.float32s = std::move(values);
    return t;
}

KokoroTensor KokoroTensor::halfFloats(std::vector<std::int64_t> shape, std::vector<std::uint16_t> bits) {
    KokoroTensor t;
    t.type = ElementType::float16;
    t.shape = std::move(shape);
    t.float16s = std::move(bits);
    return t;
}

KokoroTensor KokoroTensor::ints(std::vector<std::int64_t> shape, std::vector<std::int32_t> values) {
    KokoroTensor t;
    t.type = ElementType::int32;
    t.shape = std::move(shape);
    t.int32s = std::move(values);
    return t;
}

KokoroTensor KokoroTensor::longs(std::vector<std::int64_t> shape, std::vector<std::int64_t> values) {
    KokoroTensor t;
    t.type = ElementType::int64;
    t.shape = std::move(shape);
    t.int64s = std::move(values);
    return t;
}

std::size_t KokoroTensor::count() const {
    switch (type) {
        case ElementType::float16: return float16s.size();
        case ElementType::float32: return float32s.size();
        case ElementType::int32: return int32s.size();
        case ElementType::int64: return int64s.size();
    }
    return 0;
}

// An index past the end of the active vector throws std::out_of_range through at(). 64-bit
// integers beyond 2^53 may be rounded, as a double cannot hold them all.
double KokoroTensor::number(std::size_t k) const {
    switch (type) {
        case ElementType::float16: return halfToFloat(float16s.at(k));
        case ElementType::float32: return float32s.at(k);
        case ElementType::int32: return int32s.at(k);
        case ElementType::int64: return static_cast<double>(int64s.at(k));
    }
    return 0;
}

float halfToFloat(std::uint16_t bits) {
    const std::uint32_t sign = (bits & 0x8000u) << 16;
    const int exponent = (bits >> 10) & 0x1F;
    const std::uint32_t mantissa = bits & 0x3FFu;
    // Zero and subnormals have no implicit leading bit: the value is mantissa * 2^-24, so bits
    // 0x0001 give 2^-24.
    if (exponent == 0) {
        const float value = std::ldexp(static_cast<float>(mantissa), -24);
        return sign ? -value : value;
    }
    if (exponent == 31) return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13));
    // Moves the exponent from bias 15 to bias 127, a difference of 112: 0x3C00 has exponent 15,
    // which becomes 127, giving 1.0.
    return std::bit_cast<float>(sign | (static_cast<std::uint32_t>(exponent + 112) << 23) | (mantissa << 13));
}

std::uint16_t floatToHalf(float value) {
    const std::uint32_t x = std::bit_cast<std::uint32_t>(value);
    const std::uint16_t sign = static_cast<std::uint16_t>((x >> 16) & 0x8000u);
    const std::uint32_t magnitude = x & 0x7FFFFFFFu;
    if (magnitude >= 0x7F800000u)  // infinity or not a number
        return static_cast<std::uint16_t>(sign | 0x7C00u | (magnitude > 0x7F800000u ? 0x200u : 0u));
    // 0x477FF000 is 65520, halfway between the largest half, 65504, and 65536; the tie goes to
    // infinity.
    if (magnitude >= 0x477FF000u) return static_cast<std::uint16_t>(sign | 0x7C00u);  // overflows to infinity
    if (magnitude < 0x38800000u) {  // subnormal or zero in half precision
        // Scaling makes one half-precision subnormal step equal to 1, so rounding to an integer
        // gives the mantissa. A result of 1024 is 0x0400, the smallest normal half, so the carry
        // needs no special case.
        const float scaled = std::bit_cast<float>(magnitude) * 16777216.0f;  // 2^24
        return static_cast<std::uint16_t>(sign | static_cast<std::uint16_t>(std::nearbyint(scaled)));
    }
    // Rounds up when the 13 dropped bits exceed half, or equal half while the lowest kept bit is
    // odd; a carry runs on into the exponent.
    const std::uint32_t rounded = magnitude + 0xFFFu + ((magnitude >> 13) & 1u) - (112u << 23);
    return static_cast<std::uint16_t>(sign | (rounded >> 13));
}

}  // namespace tavlen
