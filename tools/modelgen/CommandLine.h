/*
 * Turns a command line into a model spec and passes it to a writer function, for programs that
 * differ in spec type, presets and writer. Options are parsed into optionals first and laid over
 * the preset once the whole line has been read. Bad usage returns 2, a failed write 1 and success
 * 0.
 */
#pragma once

#include "modelgen/TensorData.h"

#include <charconv>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>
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

// The whole text has to be one number in range: "12x" stops at the x and is refused, as are an
// empty string and a value too large for T.
template <typename T>
std::optional<T> parseNumber(std::string_view s)
{
    T value{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc{} || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

// The command line both model writers share:
//   PROGRAM OUT [--preset NAME] [--seed N] [--type f32|f16|q8_0] [--vocab N]
// The first preset is the default. Returns the process's exit code.
template <class Spec>
int runModelWriter(int argc, char** argv, const char* program, const char* usage,
                   const std::vector<std::pair<std::string_view, Spec (*)()>>& presets,
                   std::expected<void, std::string> (*write)(const std::filesystem::path&, const Spec&))
{
    auto fail = [usage] {
        std::fputs(usage, stderr);
        return 2;
    };
    const char* out = nullptr;
    // Needs at least one preset, since front() of an empty list is undefined.
    Spec spec = presets.front().second();
    // Held back until the loop ends because --preset replaces the whole spec: "--seed 7 --preset
    // tiny" still ends with seed 7.
    std::optional<WeightType> type;
    std::optional<uint64_t> seed;
    std::optional<int32_t> vocab;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option without its value matches no option branch, and its leading "-" keeps it from
        // being the output path, so it ends in the usage text.
        const bool hasValue = i + 1 < argc;
        if (arg == "--preset" && hasValue) {
            const std::string_view name = argv[++i];
            bool found = false;
            for (const auto& [presetName, make] : presets) {
                if (presetName == name) {
                    spec = make();
                    found = true;
                }
            }
            if (!found)
                return fail();
        } else if (arg == "--seed" && hasValue) {
            // Tests whether a number was parsed, not its value, so a seed of 0 is accepted.
            if (!(seed = parseNumber<uint64_t>(argv[++i])))
                return fail();
        } else if (arg == "--type" && hasValue) {
            if (!(type = parseWeightType(argv[++i])))
                return fail();
        } else if (arg == "--vocab" && hasValue) {
            if (!(vocab = parseNumber<int32_t>(argv[++i])))
                return fail();
        } else if (!arg.starts_with("-") && !out) {
            out = argv[i];
        } else {
            return fail();
        }
    }
    if (!out)
        return fail();
    if (type)
        spec.weights = *type;
    if (seed)
        spec.seed = *seed;
    if (vocab)
        spec.nVocab = *vocab;

    if (auto written = write(out, spec); !written) {
        std::fprintf(stderr, "%s: %s\n", program, written.error().c_str());
        return 1;
    }
    return 0;
}

} // namespace kavu::modelgen
