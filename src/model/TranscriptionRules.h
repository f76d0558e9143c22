#pragma once

#include "models/WhisperModel.h"
#include "transcription/WhisperSegment.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace kavu {

// The small decisions of a meeting's transcription: which whisper model, the
// vocabulary prompt, and whether a track's live text can stand in for whisper.
namespace TranscriptionRules {

// "base" and "small" by name; anything else is the large turbo model.
WhisperModel whisperModel(const QString& modelName);

// The user's name then the terms, empties dropped, joined with ", ", cut to
// 500 characters and closed with "."; empty when nothing remains.
QString vocabularyPrompt(const QString& userName, const QStringList& terms);

// A track's length in seconds, its header repaired first; 0 when the file
// cannot be read as WAV.
double duration(const QString& wavPath);

// Live text is kept unless finishing gave none, or it is empty and its track
// lasts more than 60 s. The track is measured only for empty text.
std::optional<std::vector<WhisperSegment>> usableLiveText(std::optional<std::vector<WhisperSegment>> live,
                                                          const std::function<double()>& trackSeconds);

} // namespace TranscriptionRules

} // namespace kavu
