#pragma once

#include <QString>

namespace kavu {

// Whether llama.cpp reads the file's metadata and vocabulary without harm.
// llama.cpp aborts the process on some malformed files, so the first read
// happens in a child process of ours (kavu-llm-probe); only a file that
// child survives is loaded in the application.
bool probeLlamaModel(const QString& modelPath);

// The probe program: beside the application when installed there, else the
// one of the build.
QString llamaProbeProgram();

} // namespace kavu
