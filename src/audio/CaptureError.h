#pragma once

#include "foundation/AtomicFile.h"
#include "platform/AudioServer.h"

#include <QString>

#include <variant>

namespace kavu {

enum class MicrophoneError { noInputDevice };

// Why a recorder could not start: its track file, the sound server, or no
// microphone at all.
using CaptureError = std::variant<FileError, AudioServerError, MicrophoneError>;

// The text shown to the user, in the interface language.
QString describe(MicrophoneError error);
QString describe(const CaptureError& error);

} // namespace kavu
