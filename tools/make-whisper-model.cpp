// Writes a random-weight whisper.cpp model for tests and benchmarks.
#include "modelgen/CommandLine.h"
#include "modelgen/WhisperModelWriter.h"

#include <cstdio>
#include <string_view>

using namespace kavu::modelgen;

static int usage()
{
    std::fputs("usage: kavu-make-whisper-model OUT.bin [--preset tiny|base] [--seed N] [--type f32|f16|q8_0]\n"
               "                              [--vocab N]   (51864 English-only, 51865 multilingual)\n",
               stderr);
    return 2;
}

int main(int argc, char** argv)
{
    const char* out = nullptr;
    WhisperModelSpec spec = WhisperModelSpec::tiny();
    std::optional<WeightType> type;
    std::optional<uint64_t> seed;
    std::optional<int32_t> vocab;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--preset" && hasValue) {
            const std::string_view v = argv[++i];
            if (v == "tiny")
                spec = WhisperModelSpec::tiny();
            else if (v == "base")
                spec = WhisperModelSpec::base();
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

    if (auto written = writeWhisperModel(out, spec); !written) {
        std::fprintf(stderr, "kavu-make-whisper-model: %s\n", written.error().c_str());
        return 1;
    }
    return 0;
}
