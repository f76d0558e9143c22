#pragma once

#include <QString>

#include <vector>

namespace kavu {

// One recognised word on the track's time line. The text keeps the white
// space that separates it from the previous word, so consumers join words
// without adding a separator.
struct WhisperWord {
    double start = 0;
    double end = 0;
    QString text;

    friend bool operator==(const WhisperWord&, const WhisperWord&) = default;
};

// One recognised stretch of a track. The text is trimmed and never empty; a
// segment without words counts as one word spanning the whole segment.
struct WhisperSegment {
    double start = 0;
    double end = 0;
    QString text;
    std::vector<WhisperWord> words;

    friend bool operator==(const WhisperSegment&, const WhisperSegment&) = default;
};

} // namespace kavu
