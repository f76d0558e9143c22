/*
 * Serializes a randomly weighted Whisper model into one binary file. After the spec passes its
 * checks, writeWhisperModel emits the header, mel filter bank, token table and tensors in one
 * forward pass; no offsets are stored, so the order of writes is the format. PlanBuilder first
 * collects the tensors as plans holding only shape, type and fill, and their data is generated
 * while it is being written. A single random generator runs through the tensors, so reordering
 * plans can change the weights a seed gives.
 */
#include "modelgen/WhisperModelWriter.h"

#include "modelgen/ByteVocabulary.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace kavu::modelgen {

namespace {

constexpr int32_t kMagic = 0x67676d6c;
constexpr int kSampleRate = 16000;
constexpr int kFftBins = 1 + 400 / 2;

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Writes the four bytes in the host's byte order, with no conversion.
bool writeInt(std::FILE* f, int32_t v)
{
    return std::fwrite(&v, sizeof v, 1, f) == 1;
}

bool writeBytes(std::FILE* f, const void* data, size_t size)
{
    // An empty vector or string may hand over a null pointer, so a zero size succeeds without
    // calling fwrite.
    return size == 0 || std::fwrite(data, 1, size, f) == size;
}

double hzToMel(double hz)
{
    return 2595.0 * std::log10(1.0 + hz / 700.0);
}

double melToHz(double mel)
{
    return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0);
}

// Triangular filters evenly spaced on the mel scale up to Nyquist; the
// front end computes the log-mel spectrogram with whatever the file holds.
std::vector<float> melFilters(int nMels)
{
    // One row of kFftBins weights per mel band: band m starts at index m * 201.
    std::vector<float> filters(static_cast<size_t>(nMels) * kFftBins, 0.0f);
    const double top = hzToMel(kSampleRate / 2.0);
    // Neighbouring triangles share edges, so nMels filters need two more points than bands: 80
    // bands use 82 edges, 81 equal mel steps apart.
    std::vector<double> edges(static_cast<size_t>(nMels) + 2);
    for (size_t i = 0; i < edges.size(); ++i)
        edges[i] = melToHz(top * static_cast<double>(i) / static_cast<double>(nMels + 1));
    for (int m = 0; m < nMels; ++m) {
        const double lo = edges[m], mid = edges[m + 1], hi = edges[m + 2];
        for (int b = 0; b < kFftBins; ++b) {
            // Bins lie 16000 / 400 = 40 Hz apart, so the last one, 200, falls exactly on 8000 Hz.
            const double hz = b * static_cast<double>(kSampleRate) / 400.0;
            double w = 0.0;
            // A bin exactly on the centre takes the rising branch and gets weight 1; bins on or
            // outside the outer edges keep 0.
            if (hz > lo && hz <= mid)
                w = (hz - lo) / (mid - lo);
            else if (hz > mid && hz < hi)
                w = (hi - hz) / (hi - mid);
            filters[static_cast<size_t>(m) * kFftBins + b] = static_cast<float>(w);
        }
    }
    return filters;
}

// Collects plans in call order, which becomes the tensor order in the file. The helpers append the
// name suffixes, so callers pass only the prefix.
struct PlanBuilder {
    ggml_type weight;
    ggml_type conv;
    std::vector<TensorPlan> plans;

    void matrix(const std::string& name, int64_t in, int64_t out)
    {
        // The input width is ne[0], the row length, and also the fan-in that sets the random
        // range.
        plans.push_back({name, {in, out}, weight, TensorPlan::Fill::Random, RandomWeights::scaleForFanIn(in)});
    }
    void oneDim(const std::string& name, int64_t n, TensorPlan::Fill fill)
    {
        plans.push_back({name, {n}, GGML_TYPE_F32, fill, 0.0f});
    }
    void linear(const std::string& name, int64_t in, int64_t out, bool bias = true)
    {
        matrix(name + ".weight", in, out);
        if (bias)
            oneDim(name + ".bias", out, TensorPlan::Fill::Zeros);
    }
    void norm(const std::string& name, int64_t n)
    {
        oneDim(name + ".weight", n, TensorPlan::Fill::Ones);
        oneDim(name + ".bias", n, TensorPlan::Fill::Zeros);
    }
    void attention(const std::string& name, int64_t n)
    {
        linear(name + ".query", n, n);
        linear(name + ".key", n, n, false); // whisper's key projection has no bias
        linear(name + ".value", n, n);
        linear(name + ".out", n, n);
    }
    // Cross attention exists only in decoder blocks. The feed-forward part widens by four and
    // narrows back: 32 to 128 to 32 for a state of 32.
    void block(const std::string& prefix, int64_t n, bool cross)
    {
        norm(prefix + ".attn_ln", n);
        attention(prefix + ".attn", n);
        if (cross) {
            norm(prefix + ".cross_attn_ln", n);
            attention(prefix + ".cross_attn", n);
        }
        norm(prefix + ".mlp_ln", n);
        linear(prefix + ".mlp.0", n, 4 * n);
        linear(prefix + ".mlp.2", 4 * n, n);
    }
};

std::vector<TensorPlan> tensorPlans(const WhisperModelSpec& s)
{
    const ggml_type weight = ggmlType(s.weights);
    // Convolutions stay F16 in quantized models: their rows are 3 wide.
    PlanBuilder b{weight, weight == GGML_TYPE_F32 ? GGML_TYPE_F32 : GGML_TYPE_F16, {}};
    const int64_t a = s.nAudioState, t = s.nTextState;

    b.plans.push_back({"encoder.positional_embedding", {a, s.nAudioCtx}, GGML_TYPE_F32, TensorPlan::Fill::Random, 0.1f});
    b.plans.push_back({"encoder.conv1.weight", {3, s.nMels, a}, b.conv, TensorPlan::Fill::Random,
                       RandomWeights::scaleForFanIn(3 * s.nMels)});
    // Two dimensions rather than one, so that ggml can broadcast one bias per channel over the
    // time axis of the convolution output.
    b.plans.push_back({"encoder.conv1.bias", {1, a}, GGML_TYPE_F32, TensorPlan::Fill::Zeros, 0.0f});
    b.plans.push_back({"encoder.conv2.weight", {3, a, a}, b.conv, TensorPlan::Fill::Random,
                       RandomWeights::scaleForFanIn(3 * a)});
    b.plans.push_back({"encoder.conv2.bias", {1, a}, GGML_TYPE_F32, TensorPlan::Fill::Zeros, 0.0f});
    for (int i = 0; i < s.nAudioLayer; ++i)
        b.block("encoder.blocks." + std::to_string(i), a, false);
    b.norm("encoder.ln_post", a);

    b.plans.push_back({"decoder.positional_embedding", {t, s.nTextCtx}, GGML_TYPE_F32, TensorPlan::Fill::Random, 0.1f});
    // One row of t values per token, so a token id selects a row.
    b.plans.push_back({"decoder.token_embedding.weight", {t, s.nVocab}, weight, TensorPlan::Fill::Random, 1.0f});
    for (int i = 0; i < s.nTextLayer; ++i)
        b.block("decoder.blocks." + std::to_string(i), t, true);
    b.norm("decoder.ln", t);
    // A returned member is not moved implicitly; without std::move the whole vector would be
    // copied.
    return std::move(b.plans);
}

// The header's code for the whole file, distinct from the ggml_type stored with each tensor: Q8_0
// is 7 here but 8 as a tensor type.
int32_t fileType(WeightType type)
{
    switch (type) {
    case WeightType::F32: return 0;
    case WeightType::F16: return 1;
    case WeightType::Q8_0: return 7;
    }
    return 0;
}

} // namespace

WhisperModelSpec WhisperModelSpec::tiny()
{
    return {};
}

WhisperModelSpec WhisperModelSpec::base()
{
    WhisperModelSpec s;
    s.nVocab = 51865;
    s.nAudioCtx = 1500;
    s.nAudioState = 512;
    s.nAudioHead = 8;
    s.nAudioLayer = 6;
    s.nTextCtx = 448;
    s.nTextState = 512;
    s.nTextHead = 8;
    s.nTextLayer = 6;
    s.weights = WeightType::F16;
    return s;
}

std::expected<void, std::string> writeWhisperModel(const std::filesystem::path& path,
                                                   const WhisperModelSpec& spec)
{
    if (spec.nVocab < 51864)
        return std::unexpected(std::string("whisper needs at least 51864 tokens: its special token ids are fixed"));
    if (spec.nAudioState % spec.nAudioHead != 0 || spec.nTextState % spec.nTextHead != 0)
        return std::unexpected(std::string("state width must divide by the head count"));

    // Opening truncates an existing file, so the spec is checked first and a rejected one leaves
    // the old file untouched.
    File file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file)
        return std::unexpected("cannot create " + path.string());
    std::FILE* f = file.get();

    bool ok = writeInt(f, kMagic);
    // The header fields are positional, so this order must match what the loader reads. Once ok is
    // false, the remaining writes are skipped.
    for (int32_t v : {spec.nVocab, spec.nAudioCtx, spec.nAudioState, spec.nAudioHead, spec.nAudioLayer,
                      spec.nTextCtx, spec.nTextState, spec.nTextHead, spec.nTextLayer, spec.nMels,
                      fileType(spec.weights)})
        ok = ok && writeInt(f, v);

    const std::vector<float> filters = melFilters(spec.nMels);
    ok = ok && writeInt(f, spec.nMels) && writeInt(f, kFftBins)
        && writeBytes(f, filters.data(), filters.size() * sizeof(float));

    // Only the byte tokens: the loader names every id past the stored ones
    // itself, special tokens included.
    ok = ok && writeInt(f, 256);
    // Each entry is a length of 1 followed by the byte itself; its position in the table is the
    // token id.
    for (uint8_t byte : byteTokenOrder())
        ok = ok && writeInt(f, 1) && writeBytes(f, &byte, 1);

    RandomWeights random(spec.seed);
    for (const TensorPlan& plan : tensorPlans(spec)) {
        if (!ok)
            break;
        // Each tensor starts with its dimension count, name length and type, then the dimensions
        // with ne[0] first, the name and the data. "encoder.ln_post.bias" in the tiny model gives
        // 1, 20, 0, then 32.
        ok = writeInt(f, static_cast<int32_t>(plan.ne.size())) && writeInt(f, static_cast<int32_t>(plan.name.size()))
            && writeInt(f, static_cast<int32_t>(plan.type));
        for (int64_t d : plan.ne)
            ok = ok && writeInt(f, static_cast<int32_t>(d));
        ok = ok && writeBytes(f, plan.name.data(), plan.name.size()) && writeTensorData(f, plan, random);
    }
    // Buffered data may fail only when flushed, for example on a full disk. An early return here
    // still closes the file through its deleter but leaves the partial output on disk.
    if (!ok || std::fflush(f) != 0)
        return std::unexpected("cannot write " + path.string());
    // release() gives up ownership first, so the deleter cannot close the stream a second time,
    // and the result of fclose can be checked.
    if (std::fclose(file.release()) != 0)
        return std::unexpected("cannot write " + path.string());
    return {};
}

} // namespace kavu::modelgen
