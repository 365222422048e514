#pragma once
// A multi-array as the voice models take and give them: an element type, a shape and the
// elements in flattened order. 16-bit floats are kept as their raw bits.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavlen {

struct KokoroTensor {
    enum class ElementType { float16, float32, int32, int64 };

    ElementType type = ElementType::float32;
    std::vector<std::int64_t> shape;
    std::vector<std::uint16_t> float16s;  // when type is float16
    std::vector<float> float32s;          // when type is float32
    std::vector<std::int32_t> int32s;     // when type is int32
    std::vector<std::int64_t> int64s;     // when type is int64

    static KokoroTensor floats(std::vector<std::int64_t> shape, std::vector<float> values);
    static KokoroTensor halfFloats(std::vector<std::int64_t> shape, std::vector<std::uint16_t> bits);
    static KokoroTensor ints(std::vector<std::int64_t> shape, std::vector<std::int32_t> values);
    static KokoroTensor longs(std::vector<std::int64_t> shape, std::vector<std::int64_t> values);

    std::size_t count() const;
    // Element k as a number, whatever the element type (a 16-bit float widened).
    double number(std::size_t k) const;
};

// IEEE half-precision bits to a float and back (round to nearest even).
float halfToFloat(std::uint16_t bits);
std::uint16_t floatToHalf(float value);

}  // namespace tavlen
