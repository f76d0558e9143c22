#pragma once

#include <cstddef>
#include <vector>

namespace kavu {

// Short-time cepstral features of 16 kHz audio: 25 ms windows every 10 ms,
// 40 mel bands, 20 cepstral coefficients (the first, loudness, dropped), and
// each frame's energy in dB.
class VoiceFeatures {
public:
    static constexpr int sampleRate = 16000;
    static constexpr int hop = 160;       // 10 ms
    static constexpr int window = 400;    // 25 ms
    static constexpr int fftSize = 512;
    static constexpr int bands = 40;
    static constexpr int coefficients = 19;
    static constexpr double frameSeconds = 0.01;

    struct Frames {
        std::vector<float> cepstra; // frame-major, `coefficients` per frame
        std::vector<float> energyDb;
        size_t count() const { return energyDb.size(); }
        const float* frame(size_t i) const { return cepstra.data() + i * coefficients; }
    };

    static Frames compute(const std::vector<float>& samples);
};

// Running statistics of cepstral frames, turned into a unit-length voice
// embedding: per-coefficient mean and spread, standardised against fixed
// background statistics so that unrelated voices score near zero.
class VoiceStatistics {
public:
    static constexpr size_t dimensions = 2 * VoiceFeatures::coefficients;

    void add(const float* frame);
    void add(const VoiceStatistics& other);
    size_t frames() const { return m_count; }
    // Mean then standard deviation of each coefficient.
    std::vector<float> raw() const;
    // Unit length; empty when there are no frames.
    std::vector<float> embedding(const std::vector<float>& backgroundMean, const std::vector<float>& backgroundScale) const;

private:
    double m_sum[VoiceFeatures::coefficients] = {};
    double m_squares[VoiceFeatures::coefficients] = {};
    size_t m_count = 0;
};

} // namespace kavu
