// Writes a random-weight whisper.cpp model for tests and benchmarks.
#include "modelgen/CommandLine.h"
#include "modelgen/WhisperModelWriter.h"

using namespace kavu::modelgen;

int main(int argc, char** argv)
{
    // Only the spec type, the presets and the writer function are particular to this program. A
    // --vocab value replaces the preset's nVocab and reaches writeWhisperModel unchecked by the
    // command line code.
    return runModelWriter<WhisperModelSpec>(
        argc, argv, "kavu-make-whisper-model",
        "usage: kavu-make-whisper-model OUT.bin [--preset tiny|base] [--seed N] [--type f32|f16|q8_0]\n"
        "                              [--vocab N]   (51864 English-only, 51865 multilingual)\n",
        {{"tiny", &WhisperModelSpec::tiny}, {"base", &WhisperModelSpec::base}}, &writeWhisperModel);
}
