// Writes a random-weight llama-architecture GGUF model for tests and benchmarks.
#include "modelgen/CommandLine.h"
#include "modelgen/LlamaModelWriter.h"

using namespace kavu::modelgen;

int main(int argc, char** argv)
{
    // The tiny preset is listed first, which makes it the default without --preset. Other options
    // are laid over the chosen preset, and the result, 0, 1 or 2, becomes the exit code.
    return runModelWriter<LlamaModelSpec>(
        argc, argv, "kavu-make-llama-model",
        "usage: kavu-make-llama-model OUT.gguf [--preset tiny|1b] [--seed N] [--type f32|f16|q8_0]\n"
        "                             [--vocab N]   (pads the vocabulary with unused tokens)\n",
        {{"tiny", &LlamaModelSpec::tiny}, {"1b", &LlamaModelSpec::oneBillion}}, &writeLlamaModel);
}
