#pragma once

#include <cmath>
#include <cstdint>
#include <span>

namespace kavu::modelgen {

// SplitMix64: seeded, fast enough for a billion weights, and the same
// numbers on every machine (std::normal_distribution is not).
class RandomWeights {
public:
    explicit RandomWeights(uint64_t seed) : m_state(seed) {}

    uint64_t next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [-scale, scale).
    float uniform(float scale)
    {
        const float unit = static_cast<float>(next() >> 40) * (1.0f / 16777216.0f);
        return (2.0f * unit - 1.0f) * scale;
    }

    void fill(std::span<float> out, float scale)
    {
        for (float& v : out)
            v = uniform(scale);
    }

    // Scale that keeps a matrix product's output near unit size for inputs
    // of unit size: the variance of U(-a, a) is a²/3.
    static float scaleForFanIn(int64_t fanIn) { return std::sqrt(3.0f / static_cast<float>(fanIn)); }

private:
    uint64_t m_state;
};

} // namespace kavu::modelgen
