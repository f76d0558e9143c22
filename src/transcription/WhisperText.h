#pragma once

#include "foundation/TextUnits.h"

#include "transcription/WhisperSegment.h"

#include <QByteArray>
#include <QString>

#include <span>
#include <vector>

namespace kavu::WhisperText {

constexpr int sampleRate = 16000;

// One text token of a segment: its bytes (possibly part of a character) and
// its times in seconds.
struct Token {
    QByteArray bytes;
    double start = 0;
    double end = 0;
};

// Words from a segment's tokens: a token starting with a space starts a
// word; the bytes of a word are decoded together, so a character split
// across tokens comes out whole.
std::vector<WhisperWord> words(const std::vector<Token>& tokens);

// Root mean square above 0.004 over start…end, taking at least 0.5 s where
// the track allows.
bool hasSpeechEnergy(std::span<const float> samples, double start, double end);

// Bracketed noise labels, subtitle credits, farewells, calls to subscribe.
bool isKnownHallucination(const QString& text);


// Keeps a segment unless it is empty, silent, a known hallucination, or a
// text of 13 or more characters equal to one of the last three kept.
class SegmentFilter {
public:
    explicit SegmentFilter(std::span<const float> samples) : m_samples(samples) {}
    bool keep(const WhisperSegment& segment);

private:
    std::span<const float> m_samples;
    std::vector<QString> m_kept;
};

} // namespace kavu::WhisperText
