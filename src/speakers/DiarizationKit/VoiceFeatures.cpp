#include "VoiceFeatures.h"

#include "Diarization.h"

#include <fftw3.h>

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

const Tables& tables()
{
    static const Tables t = [] {
        Tables out;
        out.hamming.resize(VoiceFeatures::window);
        for (int i = 0; i < VoiceFeatures::window; ++i)
            out.hamming[i] = static_cast<float>(0.54 - 0.46 * std::cos(2 * std::numbers::pi * i / (VoiceFeatures::window - 1)));
        const double low = melOf(60.0), high = melOf(7600.0);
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
                if (w > 0 && k >= 0 && k <= VoiceFeatures::fftSize / 2)
                    out.filters[b].push_back({k, static_cast<float>(w)});
            }
        }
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

} // namespace

VoiceFeatures::Frames VoiceFeatures::compute(const std::vector<float>& samples)
{
    Frames out;
    if (samples.size() < static_cast<size_t>(window))
        return out;
    const Tables& t = tables();
    const size_t count = (samples.size() - window) / hop + 1;
    out.cepstra.resize(count * coefficients);
    out.energyDb.resize(count);

    float* in = fftwf_alloc_real(fftSize);
    fftwf_complex* spectrum = fftwf_alloc_complex(fftSize / 2 + 1);
    fftwf_plan plan;
    {
        std::lock_guard lock(planLock);
        plan = fftwf_plan_dft_r2c_1d(fftSize, in, spectrum, FFTW_ESTIMATE);
    }
    float power[fftSize / 2 + 1];
    float logMel[bands];
    for (size_t f = 0; f < count; ++f) {
        const float* x = samples.data() + f * hop;
        double energy = 0;
        for (int i = 0; i < window; ++i) {
            energy += static_cast<double>(x[i]) * x[i];
            in[i] = x[i] * t.hamming[i];
        }
        for (int i = window; i < fftSize; ++i)
            in[i] = 0;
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
    }
    {
        std::lock_guard lock(planLock);
        fftwf_destroy_plan(plan);
    }
    fftwf_free(in);
    fftwf_free(spectrum);
    return out;
}

void VoiceStatistics::add(const float* frame)
{
    for (int i = 0; i < VoiceFeatures::coefficients; ++i) {
        m_sum[i] += frame[i];
        m_squares[i] += static_cast<double>(frame[i]) * frame[i];
    }
    ++m_count;
}

void VoiceStatistics::add(const VoiceStatistics& other)
{
    for (int i = 0; i < VoiceFeatures::coefficients; ++i) {
        m_sum[i] += other.m_sum[i];
        m_squares[i] += other.m_squares[i];
    }
    m_count += other.m_count;
}

std::vector<float> VoiceStatistics::raw() const
{
    std::vector<float> out(dimensions, 0.0f);
    if (m_count == 0)
        return out;
    const double n = static_cast<double>(m_count);
    for (int i = 0; i < VoiceFeatures::coefficients; ++i) {
        const double mean = m_sum[i] / n;
        out[i] = static_cast<float>(mean);
        out[VoiceFeatures::coefficients + i] = static_cast<float>(std::sqrt(std::max(0.0, m_squares[i] / n - mean * mean)));
    }
    return out;
}

std::vector<float> VoiceStatistics::embedding(const std::vector<float>& backgroundMean,
                                              const std::vector<float>& backgroundScale) const
{
    if (m_count == 0)
        return {};
    std::vector<float> v = raw();
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = (v[i] - backgroundMean[i]) / backgroundScale[i];
    return normalizedEmbedding(v).value_or(std::vector<float>{});
}

} // namespace kavu
