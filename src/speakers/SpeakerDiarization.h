#pragma once

#include "DiarizationKit/Diarizer.h"

#include <QFuture>

namespace kavu {

// The application's diarization: where the models live, the speaker bound
// from the invitees, and a call that never fails.
namespace SpeakerDiarization {

// The data folder's models/diarization.
QString modelsURL();

// None below 1 invitee; 1 and 2 as they are; from 3 on one more, for the
// guest nobody invited.
std::optional<int> speakerBound(std::optional<int> invitedOthers);

// The file's speakers, or an empty diarization (logged) on any failure.
QFuture<Diarization> diarize(const QString& path, Diarizer* diarizer, std::optional<int> invitedOthers);

} // namespace SpeakerDiarization

} // namespace kavu
