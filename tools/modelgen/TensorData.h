#pragma once

#include "modelgen/RandomWeights.h"

#include <ggml.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kavu::modelgen {

enum class WeightType { F32, F16, Q8_0 };

ggml_type ggmlType(WeightType type);

// One tensor to write: its shape in ggml order (ne[0] is the row length)
// and what to fill it with.
struct TensorPlan {
    enum class Fill { Random, Ones, Zeros };

    std::string name;
    std::vector<int64_t> ne;
    ggml_type type = GGML_TYPE_F32;
    Fill fill = Fill::Random;
    float scale = 0.0f; // half-width of the uniform range for Fill::Random

    int64_t elements() const;
    size_t bytes() const;
};

// Writes the tensor's data, generated and encoded a few rows at a time so
// a billion-weight model never sits in memory whole.
bool writeTensorData(std::FILE* file, const TensorPlan& plan, RandomWeights& random);

} // namespace kavu::modelgen
