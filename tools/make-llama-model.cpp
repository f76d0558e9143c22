// Writes a random-weight llama-architecture GGUF model for tests and benchmarks.
#include "modelgen/CommandLine.h"
#include "modelgen/LlamaModelWriter.h"

#include <cstdio>
#include <string_view>

using namespace kavu::modelgen;

static int usage()
{
    std::fputs("usage: kavu-make-llama-model OUT.gguf [--preset tiny|1b] [--seed N] [--type f32|f16|q8_0]\n"
               "                             [--vocab N]   (pads the vocabulary with unused tokens)\n",
               stderr);
    return 2;
}

int main(int argc, char** argv)
{
    const char* out = nullptr;
    LlamaModelSpec spec = LlamaModelSpec::tiny();
    std::optional<WeightType> type;
    std::optional<uint64_t> seed;
    std::optional<int32_t> vocab;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--preset" && hasValue) {
            const std::string_view v = argv[++i];
            if (v == "tiny")
                spec = LlamaModelSpec::tiny();
            else if (v == "1b")
                spec = LlamaModelSpec::oneBillion();
            else
                return usage();
        } else if (arg == "--seed" && hasValue) {
            if (!(seed = parseNumber<uint64_t>(argv[++i])))
                return usage();
        } else if (arg == "--type" && hasValue) {
            if (!(type = parseWeightType(argv[++i])))
                return usage();
        } else if (arg == "--vocab" && hasValue) {
            if (!(vocab = parseNumber<int32_t>(argv[++i])))
                return usage();
        } else if (!arg.starts_with("-") && !out) {
            out = argv[i];
        } else {
            return usage();
        }
    }
    if (!out)
        return usage();
    if (type)
        spec.weights = *type;
    if (seed)
        spec.seed = *seed;
    if (vocab)
        spec.nVocab = *vocab;

    if (auto written = writeLlamaModel(out, spec); !written) {
        std::fprintf(stderr, "kavu-make-llama-model: %s\n", written.error().c_str());
        return 1;
    }
    return 0;
}
