#pragma once

#include <QByteArray>
#include <QString>

namespace kavu {

// Whether a file is a whole whisper model: every tensor the header lists is
// there in full. whisper.cpp aborts the process on some cut files.
bool isCompleteWhisperModel(const QString& path);

// The voice-activity model's path for a transcription run when a whole file
// is at `path`, else empty. whisper.cpp aborts on some damaged files, so
// a damaged one is logged and transcription goes on without it.
QByteArray usableVadModelPath(const QString& path);

// Whether the file is a whole model in whisper.cpp's voice-activity format:
// its header, then every tensor it lists in full, up to the end.
bool isCompleteVadModel(const QString& path);

// The checks above, then a trial load in a child process whenever the file
// changed since its last good load: whisper.cpp aborts the process on some
// values no reading of the header can foresee.
bool isLoadableWhisperModel(const QString& path);
bool isLoadableVadModel(const QString& path);

// whisper.cpp finds no compute device until ggml's CPU backends are loaded.
void loadWhisperBackends();

} // namespace kavu
