#pragma once

#include "modelgen/TensorData.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kavu::modelgen {

inline std::optional<WeightType> parseWeightType(std::string_view s)
{
    if (s == "f32")
        return WeightType::F32;
    if (s == "f16")
        return WeightType::F16;
    if (s == "q8_0")
        return WeightType::Q8_0;
    return std::nullopt;
}

template <typename T>
std::optional<T> parseNumber(std::string_view s)
{
    T value{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc{} || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

} // namespace kavu::modelgen
