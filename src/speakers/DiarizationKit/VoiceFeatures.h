#pragma once

#include <cstddef>
#include <vector>

namespace kavu {

// Short-time features of 16 kHz audio, 25 ms windows every 10 ms: 40 mel
// bands, 19 cepstral coefficients (the first, loudness, dropped), their
// deltas, the pitch of voiced frames and each frame's energy in dB. Cepstra
// carry timbre; pitch is what they throw away, and what tells apart two
// voices of one timbre.
class VoiceFeatures {
public:
    static constexpr int sampleRate = 16000;
    static constexpr int hop = 160;       // 10 ms
    static constexpr int window = 400;    // 25 ms
    static constexpr int fftSize = 512;
    static constexpr int bands = 40;
    static constexpr int coefficients = 19;
    static constexpr double frameSeconds = 0.01;
    // Marks a frame without a clear pitch.
    static constexpr float unvoiced = -1000.0f;

    struct Frames {
        std::vector<float> cepstra; // frame-major, `coefficients` per frame
        std::vector<float> deltas;  // frame-major, `coefficients` per frame
        std::vector<float> pitch;   // semitones from 100 Hz, or `unvoiced`
        std::vector<float> energyDb;
        size_t count() const { return energyDb.size(); }
        const float* frame(size_t i) const { return cepstra.data() + i * coefficients; }
        const float* delta(size_t i) const { return deltas.data() + i * coefficients; }
        bool voiced(size_t i) const { return pitch[i] > unvoiced; }
    };

    static Frames compute(const std::vector<float>& samples);
};

// Running statistics of frames, turned into a unit-length voice embedding:
// mean and spread of each cepstral coefficient, spread of each delta (how
// fast the voice moves), and pitch level, range and voicing. Pitch level and
// range leave out the highest and lowest tenth of voiced frames: a telephone
// band or noise throws some frames an octave off, which would move them. Standardised
// against background statistics so that unrelated voices score near zero;
// the pitch terms are weighted up, being three numbers among many.
class VoiceStatistics {
public:
    static constexpr size_t pitchTerms = 3;
    static constexpr size_t dimensions = 3 * VoiceFeatures::coefficients + pitchTerms;

    void add(const VoiceFeatures::Frames& frames, size_t i);
    void add(const VoiceStatistics& other);
    size_t frames() const { return m_count; }
    size_t voicedFrames() const { return m_voiced; }
    // Cepstral means, cepstral spreads, delta spreads, then pitch mean,
    // pitch spread and the voiced share. Pitch terms are 0 without voiced frames.
    std::vector<float> raw() const;
    // Standardised against the background, pitch terms weighted; not scaled.
    std::vector<float> standardised(const std::vector<float>& backgroundMean, const std::vector<float>& backgroundScale,
                                    float pitchWeight) const;
    // Unit length; empty when there are no frames.
    std::vector<float> embedding(const std::vector<float>& backgroundMean, const std::vector<float>& backgroundScale,
                                 float pitchWeight) const;

private:
    static constexpr int c = VoiceFeatures::coefficients;
    double m_sum[c] = {};
    double m_squares[c] = {};
    double m_deltaSquares[c] = {};
    // Voiced frames by pitch, in bins of 1/8 semitone from `lowestPitch`.
    static constexpr float lowestPitch = -12.0f;
    static constexpr int pitchBins = 8 * 40;
    unsigned m_pitchCounts[pitchBins] = {};
    size_t m_count = 0;
    size_t m_voiced = 0;
};

} // namespace kavu
