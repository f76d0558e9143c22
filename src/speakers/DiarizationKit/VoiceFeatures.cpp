/*
 * Turns audio into per-frame features and sums frames into a fixed-length voice vector. compute
 * walks overlapping windows and runs each through a Hamming window, an FFT, mel filters and a
 * cosine transform to get cepstra; PitchTracker reads the same samples for pitch, and deltas
 * follow once the cepstra of all frames exist. VoiceStatistics keeps only sums and a pitch
 * histogram, so frames can be added one by one or as whole groups before raw, standardised and
 * embedding turn them into numbers. The filter tables are shared by all calls, as is planLock,
 * which guards the making and destroying of FFTW plans.
 */
#include "VoiceFeatures.h"

#include "Diarization.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace kavu {

namespace {

double melOf(double hz)
{
    return 2595.0 * std::log10(1.0 + hz / 700.0);
}

double hzOf(double mel)
{
    return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0);
}

struct Tables {
    std::vector<float> hamming;
    std::vector<std::vector<std::pair<int, float>>> filters; // per band: (bin, weight)
    std::vector<float> dct; // coefficients × bands, starting at c1
};

// Built on the first call and then shared read-only. The language makes initialisation of a local
// static thread-safe, so callers need no lock of their own.
const Tables& tables()
{
    static const Tables t = [] {
        Tables out;
        out.hamming.resize(VoiceFeatures::window);
        for (int i = 0; i < VoiceFeatures::window; ++i)
            out.hamming[i] = static_cast<float>(0.54 - 0.46 * std::cos(2 * std::numbers::pi * i / (VoiceFeatures::window - 1)));
        const double low = melOf(60.0), high = melOf(7600.0);
        // Two more edges than bands: band b rises from edge b to edge b + 1 and falls to edge b +
        // 2, so neighbours overlap by half. Edges are evenly spaced in mel but kept as fractional
        // FFT bins, hz · 512 / 16000. Band 0 runs from 1.92 over about 3.38 to 4.93 and so takes
        // bins 2, 3 and 4.
        std::vector<double> edges(VoiceFeatures::bands + 2);
        for (size_t i = 0; i < edges.size(); ++i)
            edges[i] = hzOf(low + (high - low) * static_cast<double>(i) / (VoiceFeatures::bands + 1)) * VoiceFeatures::fftSize
                       / VoiceFeatures::sampleRate;
        out.filters.resize(VoiceFeatures::bands);
        for (int b = 0; b < VoiceFeatures::bands; ++b) {
            for (int k = static_cast<int>(std::floor(edges[b])); k <= static_cast<int>(std::ceil(edges[b + 2])); ++k) {
                double w = 0;
                if (k >= edges[b] && k <= edges[b + 1])
                    w = (k - edges[b]) / (edges[b + 1] - edges[b]);
                else if (k > edges[b + 1] && k <= edges[b + 2])
                    w = (edges[b + 2] - k) / (edges[b + 2] - edges[b + 1]);
                // floor and ceil above may reach one bin outside the triangle; those get weight 0
                // and are dropped here. The bin limits keep compute inside its power array.
                if (w > 0 && k >= 0 && k <= VoiceFeatures::fftSize / 2)
                    out.filters[b].push_back({k, static_cast<float>(w)});
            }
        }
        // Rows start at c + 1 because the row for 0 would be constant and carry only loudness.
        // Each remaining row sums to zero, so a gain that shifts all log bands equally cancels
        // out.
        out.dct.resize(VoiceFeatures::coefficients * VoiceFeatures::bands);
        for (int c = 0; c < VoiceFeatures::coefficients; ++c)
            for (int b = 0; b < VoiceFeatures::bands; ++b)
                out.dct[c * VoiceFeatures::bands + b] = static_cast<float>(
                    std::sqrt(2.0 / VoiceFeatures::bands) * std::cos(std::numbers::pi * (c + 1) * (b + 0.5) / VoiceFeatures::bands));
        return out;
    }();
    return t;
}

// FFTW's planner is not thread-safe; plans are made once, under a lock.
std::mutex planLock;

// Pitch of one 40 ms stretch by normalised autocorrelation at 8 kHz (60 to
// 400 Hz), in semitones from 100 Hz; `unvoiced` without a clear period. The
// shortest lag close to the best one wins, against octave errors. The
// products come from one transform there and back, the energies from running
// sums: the lag-by-lag sums were most of the diarizer's time.
class PitchTracker {
public:
    static constexpr int length = 320; // 40 ms at 8 kHz
    // 8000 / 20 is 400 Hz and 8000 / 133 is about 60 Hz.
    static constexpr int minLag = 20, maxLag = 133;
    static constexpr int size = 512;   // holds length + maxLag without wrapping
    static_assert(size >= length + maxLag);

    PitchTracker()
        : m_signal(fftwf_alloc_real(size)), m_spectrum(fftwf_alloc_complex(size / 2 + 1))
    {
        // FFTW_ESTIMATE plans without touching the arrays. Both plans stay bound to these two
        // buffers, so pitchOf has to work in them.
        std::lock_guard lock(planLock);
        m_forward = fftwf_plan_dft_r2c_1d(size, m_signal, m_spectrum, FFTW_ESTIMATE);
        m_backward = fftwf_plan_dft_c2r_1d(size, m_spectrum, m_signal, FFTW_ESTIMATE);
    }
    ~PitchTracker()
    {
        {
            std::lock_guard lock(planLock);
            fftwf_destroy_plan(m_forward);
            fftwf_destroy_plan(m_backward);
        }
        fftwf_free(m_signal);
        fftwf_free(m_spectrum);
    }
    // The object owns raw FFTW buffers and plans; a copy would free them twice.
    PitchTracker(const PitchTracker&) = delete;
    PitchTracker& operator=(const PitchTracker&) = delete;

    // Reads up to 640 samples at 16 kHz from x, which is more than one analysis window, so
    // `available` must count what really follows x. Near the end of the audio a shorter stretch is
    // used.
    float pitchOf(const float* x, size_t available)
    {
        const int n = static_cast<int>(std::min<size_t>(length, available / 2));
        // Leaves at least 60 overlapping samples at the longest lag; with fewer, the correlation
        // there would rest on too little.
        if (n < maxLag + 60)
            return VoiceFeatures::unvoiced;
        float* y = m_signal;
        double mean = 0;
        for (int i = 0; i < n; ++i) {
            // Averaging pairs halves the rate to 8 kHz and softens what lies above the new band.
            y[i] = 0.5f * (x[2 * i] + x[2 * i + 1]);
            mean += y[i];
        }
        // A constant offset would correlate with itself at every lag and look like a period, so
        // the mean is taken out first.
        mean /= n;
        // energy[i]: the sum of squares of the first i samples.
        double energy[length + 1];
        energy[0] = 0;
        for (int i = 0; i < n; ++i) {
            y[i] -= static_cast<float>(mean);
            energy[i + 1] = energy[i] + static_cast<double>(y[i]) * y[i];
        }
        // The tail still holds the previous call's result, and the zeros keep the circular
        // correlation from wrapping: 320 samples plus a lag of 133 need 453 of the 512 places.
        std::fill(y + n, y + size, 0.0f);
        fftwf_execute(m_forward);
        // The inverse transform of the power spectrum is the autocorrelation. It overwrites y,
        // which is why the energies had to be summed before.
        for (int k = 0; k <= size / 2; ++k) {
            m_spectrum[k][0] = m_spectrum[k][0] * m_spectrum[k][0] + m_spectrum[k][1] * m_spectrum[k][1];
            m_spectrum[k][1] = 0;
        }
        fftwf_execute(m_backward); // y[lag] = size · Σ y[i]·y[i + lag]
        float r[maxLag + 1] = {};
        float best = 0;
        for (int lag = minLag; lag <= maxLag; ++lag) {
            const double xy = static_cast<double>(y[lag]) / size;
            // xx is the energy of the first n − lag samples and yy that of the last n − lag, the
            // two stretches being compared. Dividing by both makes r independent of loudness; a
            // silent stretch gives 0 instead of a division by zero.
            const double xx = energy[n - lag];
            const double yy = energy[n] - energy[lag];
            r[lag] = xx > 0 && yy > 0 ? static_cast<float>(xy / std::sqrt(xx * yy)) : 0;
            best = std::max(best, r[lag]);
        }
        if (best < 0.6f)
            return VoiceFeatures::unvoiced;
        // A voice at 160 Hz repeats every 50 samples, so lags 50 and 100 both score near 1. Going
        // upwards and taking the first peak within 90 % of the best returns 50, hence 160 Hz or
        // about 8.1 semitones, not the octave below.
        for (int lag = minLag; lag <= maxLag; ++lag) {
            const bool peak = (lag == minLag || r[lag] >= r[lag - 1]) && (lag == maxLag || r[lag] >= r[lag + 1]);
            if (peak && r[lag] >= 0.9f * best) {
                // Parabolic refinement of the lag.
                double refined = lag;
                if (lag > minLag && lag < maxLag) {
                    // Vertex of the parabola through three neighbouring values. With 0.80, 0.90
                    // and 0.84, d is −0.16 and the lag moves by +0.125. As b is a peak, the shift
                    // stays within half a sample.
                    const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
                    const double d = a - 2 * b + c;
                    if (d < 0)
                        refined += 0.5 * (a - c) / d;
                }
                const double hz = 8000.0 / refined;
                return static_cast<float>(12.0 * std::log2(hz / 100.0));
            }
        }
        return VoiceFeatures::unvoiced;
    }

private:
    float* m_signal;
    fftwf_complex* m_spectrum;
    fftwf_plan m_forward;
    fftwf_plan m_backward;
};

} // namespace

VoiceFeatures::Frames VoiceFeatures::compute(const std::vector<float>& samples)
{
    Frames out;
    // Too little for one window gives no frames; it also keeps the unsigned subtraction below from
    // wrapping.
    if (samples.size() < static_cast<size_t>(window))
        return out;
    const Tables& t = tables();
    // Only whole windows count: 16000 samples give 15600 / 160 + 1 = 98 frames.
    const size_t count = (samples.size() - window) / hop + 1;
    out.cepstra.resize(count * coefficients);
    // These values stand wherever nothing is written later: deltas at the two frames on either
    // end, pitch in quiet frames.
    out.deltas.assign(count * coefficients, 0.0f);
    out.pitch.assign(count, unvoiced);
    out.energyDb.resize(count);

    float* in = fftwf_alloc_real(fftSize);
    fftwf_complex* spectrum = fftwf_alloc_complex(fftSize / 2 + 1);
    fftwf_plan plan;
    {
        std::lock_guard lock(planLock);
        plan = fftwf_plan_dft_r2c_1d(fftSize, in, spectrum, FFTW_ESTIMATE);
    }
    // Built after the block above has released planLock, since the constructor takes the same
    // non-recursive mutex.
    PitchTracker pitch;
    float power[fftSize / 2 + 1];
    float logMel[bands];
    for (size_t f = 0; f < count; ++f) {
        const float* x = samples.data() + f * hop;
        double energy = 0;
        for (int i = 0; i < window; ++i) {
            // Energy comes from the samples before the Hamming window, so the taper does not lower
            // the level.
            energy += static_cast<double>(x[i]) * x[i];
            in[i] = x[i] * t.hamming[i];
        }
        for (int i = window; i < fftSize; ++i)
            in[i] = 0;
        // The small term keeps the logarithm finite: pure silence reads −120 dB.
        out.energyDb[f] = static_cast<float>(10.0 * std::log10(energy / window + 1e-12));
        fftwf_execute(plan);
        for (int k = 0; k <= fftSize / 2; ++k)
            power[k] = spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1];
        for (int b = 0; b < bands; ++b) {
            float sum = 0;
            for (const auto& [bin, w] : t.filters[b])
                sum += power[bin] * w;
            logMel[b] = std::log(sum + 1e-10f);
        }
        float* c = out.cepstra.data() + f * coefficients;
        for (int i = 0; i < coefficients; ++i) {
            float sum = 0;
            for (int b = 0; b < bands; ++b)
                sum += t.dct[i * bands + b] * logMel[b];
            c[i] = sum;
        }
        // Pitch only where there is some sound to carry it.
        if (out.energyDb[f] > -55.0f)
            out.pitch[f] = pitch.pitchOf(x, samples.size() - f * hop);
    }
    // Deltas over two frames each side.
    for (size_t f = 2; f + 2 < count; ++f)
        for (int i = 0; i < coefficients; ++i) {
            const float* c = out.cepstra.data() + i;
            out.deltas[f * coefficients + i] = (2 * (c[(f + 2) * coefficients] - c[(f - 2) * coefficients])
                                                + c[(f + 1) * coefficients] - c[(f - 1) * coefficients])
                                               / 10.0f;
        }
    {
        std::lock_guard lock(planLock);
        fftwf_destroy_plan(plan);
    }
    fftwf_free(in);
    fftwf_free(spectrum);
    return out;
}

// Expects f below frames.count(); nothing checks it.
void VoiceStatistics::add(const VoiceFeatures::Frames& frames, size_t f)
{
    const float* cepstra = frames.frame(f);
    const float* delta = frames.delta(f);
    for (int i = 0; i < c; ++i) {
        m_sum[i] += cepstra[i];
        m_squares[i] += static_cast<double>(cepstra[i]) * cepstra[i];
        m_deltaSquares[i] += static_cast<double>(delta[i]) * delta[i];
    }
    if (frames.voiced(f)) {
        // A pitch of 8.14 semitones gives (8.14 + 12) · 8 = 161.1, so bin 161. The clamp puts
        // out-of-range pitches into the end bins.
        const int bin = static_cast<int>(std::floor((frames.pitch[f] - lowestPitch) * 8.0f));
        ++m_pitchCounts[std::clamp(bin, 0, pitchBins - 1)];
        ++m_voiced;
    }
    ++m_count;
}

// Everything held is a sum or a count, so joining two groups equals adding all their frames to
// one, apart from rounding.
void VoiceStatistics::add(const VoiceStatistics& other)
{
    for (int i = 0; i < c; ++i) {
        m_sum[i] += other.m_sum[i];
        m_squares[i] += other.m_squares[i];
        m_deltaSquares[i] += other.m_deltaSquares[i];
    }
    for (int i = 0; i < pitchBins; ++i)
        m_pitchCounts[i] += other.m_pitchCounts[i];
    m_count += other.m_count;
    m_voiced += other.m_voiced;
}

std::vector<float> VoiceStatistics::raw() const
{
    std::vector<float> out(dimensions, 0.0f);
    if (m_count == 0)
        return out;
    const double n = static_cast<double>(m_count);
    for (int i = 0; i < c; ++i) {
        const double mean = m_sum[i] / n;
        out[i] = static_cast<float>(mean);
        // Rounding can push the variance of a nearly constant coefficient just below zero, and its
        // root would be NaN.
        out[c + i] = static_cast<float>(std::sqrt(std::max(0.0, m_squares[i] / n - mean * mean)));
        out[2 * c + i] = static_cast<float>(std::sqrt(m_deltaSquares[i] / n));
    }
    if (m_voiced > 0) {
        // The middle 80 % of voiced frames, a bin cut where the share ends.
        const double v = static_cast<double>(m_voiced);
        // With 100 voiced frames the kept ranks run from 10 to 90. A bin of 4 frames with 8 below
        // it covers 8 to 12 and contributes a share of 2.
        const double from = 0.1 * v, to = 0.9 * v;
        double below = 0, kept = 0, sum = 0, squares = 0;
        for (int i = 0; i < pitchBins && below < to; ++i) {
            const double count = m_pitchCounts[i];
            const double share = std::max(0.0, std::min(below + count, to) - std::max(below, from));
            below += count;
            if (share <= 0)
                continue;
            const double pitch = lowestPitch + (i + 0.5) / 8.0;
            kept += share;
            sum += share * pitch;
            squares += share * pitch * pitch;
        }
        const double mean = kept > 0 ? sum / kept : 0.0;
        out[3 * c] = static_cast<float>(mean);
        out[3 * c + 1] = static_cast<float>(kept > 0 ? std::sqrt(std::max(0.0, squares / kept - mean * mean)) : 0.0);
        out[3 * c + 2] = static_cast<float>(v / n);
    }
    return out;
}

// Both background vectors need an entry for each of the 60 dimensions, and no scale may be zero.
std::vector<float> VoiceStatistics::standardised(const std::vector<float>& backgroundMean,
                                                 const std::vector<float>& backgroundScale, float pitchWeight) const
{
    std::vector<float> v = raw();
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = (v[i] - backgroundMean[i]) / backgroundScale[i];
    // Without voiced frames the pitch is unknown: the background's, not 0 Hz.
    for (size_t i = 3 * c; i < dimensions; ++i)
        v[i] = m_voiced > 0 ? v[i] * pitchWeight : 0.0f;
    return v;
}

// The result is also empty when normalizedEmbedding yields no value, so callers must check for
// that even if frames were added.
std::vector<float> VoiceStatistics::embedding(const std::vector<float>& backgroundMean,
                                              const std::vector<float>& backgroundScale, float pitchWeight) const
{
    if (m_count == 0)
        return {};
    return normalizedEmbedding(standardised(backgroundMean, backgroundScale, pitchWeight)).value_or(std::vector<float>{});
}

} // namespace kavu
