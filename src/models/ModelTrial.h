#pragma once

#include <QString>

namespace kavu {

enum class ModelTrialKind { whisper, voiceActivity };

// Whether whisper.cpp loads the file without harm. The loader aborts the
// process on some damaged files, so the first load after any change of the
// file (size or modification time) happens in a child process of ours
// (kavu-model-trial); a good load is remembered in the settings, and a file
// the child did not survive is refused until it changes.
bool passesTrialLoad(const QString& path, ModelTrialKind kind);

// The trial program: beside the application when installed there, else the
// one of the build.
QString modelTrialProgram();

} // namespace kavu
