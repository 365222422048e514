#pragma once
// One effect of a sound-scene chain. Parameters are set by id from any thread (each stored
// atomically) and `commit()` publishes them; the render thread picks up a new set at the
// start of its next block, so a block never sees a half-written coefficient. `process`,
// `reset` and the parameter pick-up neither lock nor allocate.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform::audio {

class SceneEffect {
public:
    virtual ~SceneEffect() = default;

    // False for an id the effect does not know.
    virtual bool setParameter(int id, float value) = 0;
    void commit() { version_.fetch_add(1, std::memory_order_release); }

    // Non-interleaved channels; `in` and `out` never alias.
    void render(const float* const* in, float* const* out, int channels, int frames) noexcept {
        const std::uint32_t v = version_.load(std::memory_order_acquire);
        if (v != seen_) {
            seen_ = v;
            refresh();
        }
        process(in, out, channels, frames);
    }
    virtual void reset() noexcept = 0;

protected:
    // Reads the stored parameters into the working values (render thread).
    virtual void refresh() noexcept = 0;
    virtual void process(const float* const* in, float* const* out, int channels, int frames) noexcept = 0;

    template <std::size_t N>
    struct Parameters {
        std::array<std::atomic<float>, N> values{};
        void set(std::size_t i, float v) { values[i].store(v, std::memory_order_relaxed); }
        float operator[](std::size_t i) const { return values[i].load(std::memory_order_relaxed); }
    };

private:
    std::atomic<std::uint32_t> version_{1};
    std::uint32_t seen_ = 0;
};

// A value written a→b by x: a at or below 0, b above 1, in between linear.
inline double scaled(double a, double b, double x) {
    if (!(x > 0)) return a;
    if (x > 1) return b;
    return a + (b - a) * x;
}

}  // namespace platform::audio
