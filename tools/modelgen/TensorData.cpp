/*
 * Sizes tensors and streams their generated data to a file, encoding it chunk by chunk so a large
 * tensor is not held in memory whole. The first dimension is the row length and must not be zero,
 * since row counts are found by dividing by it.
 */
#include "modelgen/TensorData.h"

#include <algorithm>

namespace kavu::modelgen {

ggml_type ggmlType(WeightType type)
{
    switch (type) {
    case WeightType::F32: return GGML_TYPE_F32;
    case WeightType::F16: return GGML_TYPE_F16;
    case WeightType::Q8_0: return GGML_TYPE_Q8_0;
    }
    return GGML_TYPE_F32;
}

int64_t TensorPlan::elements() const
{
    int64_t n = 1;
    for (int64_t d : ne)
        n *= d;
    return n;
}

// Goes by rows because block types have no whole byte count per value: 64 values in Q8_0 take 68
// bytes.
size_t TensorPlan::bytes() const
{
    return ggml_row_size(type, ne.at(0)) * static_cast<size_t>(elements() / ne.at(0));
}

bool writeTensorData(std::FILE* file, const TensorPlan& plan, RandomWeights& random)
{
    const int64_t rowLength = plan.ne.at(0);
    const int64_t rows = plan.elements() / rowLength;
    // About a million values per chunk, in whole rows and at least one: rows of 2048 give 512 per
    // chunk.
    const int64_t rowsPerChunk = std::max<int64_t>(1, (int64_t{1} << 20) / rowLength);
    const size_t rowBytes = ggml_row_size(plan.type, rowLength);

    std::vector<float> values;
    std::vector<uint8_t> encoded;
    for (int64_t first = 0; first < rows; first += rowsPerChunk) {
        const int64_t count = std::min(rowsPerChunk, rows - first);
        values.resize(static_cast<size_t>(count * rowLength));
        switch (plan.fill) {
        case TensorPlan::Fill::Random: random.fill(values, plan.scale); break;
        case TensorPlan::Fill::Ones: std::ranges::fill(values, 1.0f); break;
        case TensorPlan::Fill::Zeros: std::ranges::fill(values, 0.0f); break;
        }
        encoded.resize(static_cast<size_t>(count) * rowBytes);
        // F32 goes through the same call. The start is 0 because values holds just this chunk.
        ggml_quantize_chunk(plan.type, values.data(), encoded.data(), 0, count, rowLength, nullptr);
        if (std::fwrite(encoded.data(), 1, encoded.size(), file) != encoded.size())
            return false;
    }
    return true;
}

} // namespace kavu::modelgen
