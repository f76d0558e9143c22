/*
 * Turns whisper.cpp's tokens into timed words and decides which segments are worth keeping. The
 * word builder, the energy check and the phrase check depend only on their arguments;
 * SegmentFilter combines the two checks with a memory of the texts it has kept. That memory makes
 * order matter: one filter serves one run, and gets its segments in the order they were spoken.
 */
#include "transcription/WhisperText.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace kavu::WhisperText {

namespace {

constexpr float energyThreshold = 0.004f;
constexpr qint64 shortestWindow = 8000;
// A phrase counts only in a text at most this much longer than itself, so a long sentence that
// mentions it stays: "amara.org" has 9 characters and is looked for in texts of up to 34.
constexpr qsizetype phraseMargin = 25;
constexpr qsizetype shortestRepeat = 13;
constexpr size_t repeatWindow = 3;

void finishWord(std::vector<WhisperWord>& out, const QByteArray& bytes, double start, double end)
{
    const QString text = QString::fromUtf8(bytes); // invalid bytes become U+FFFD
    bool blank = true;
    for (QChar c : text) {
        if (c != u' ' && c != u'\t') {
            blank = false;
            break;
        }
    }
    if (!blank)
        out.push_back({start, std::max(start, end), text});
}

} // namespace

std::vector<WhisperWord> words(const std::vector<Token>& tokens)
{
    std::vector<WhisperWord> out;
    QByteArray buffer;
    double start = 0;
    double end = 0;
    for (const Token& token : tokens) {
        if (token.bytes.isEmpty())
            continue;
        // A leading space closes the word before it; a token without one joins the open word. So "
        // hel", "lo" and "," give " hello,", timed from the first token's start to the last one's
        // end.
        if (token.bytes.front() == ' ') {
            if (!buffer.isEmpty())
                finishWord(out, buffer, start, end);
            buffer.clear();
            start = token.start;
        } else if (buffer.isEmpty()) {
            start = token.start;
        }
        buffer += token.bytes;
        end = token.end;
    }
    if (!buffer.isEmpty())
        finishWord(out, buffer, start, end);
    return out;
}

bool hasSpeechEnergy(std::span<const float> samples, double start, double end)
{
    const auto count = static_cast<qint64>(samples.size());
    const qint64 first = std::max<qint64>(0, static_cast<qint64>(start * sampleRate));
    // A segment from 1.0 to 1.2 s is measured over samples 16000 to 24000. Near the end of the
    // track the window is cut short, and a start past the end leaves none, which counts as
    // silence.
    const qint64 last = std::min(std::max(static_cast<qint64>(end * sampleRate), first + shortestWindow), count);
    if (first >= last)
        return false;
    float sum = 0;
    for (qint64 i = first; i < last; ++i)
        sum += samples[size_t(i)] * samples[size_t(i)];
    return std::sqrt(sum / static_cast<float>(last - first)) > energyThreshold;
}

bool isKnownHallucination(const QString& text)
{
    const QString t = text.toLower().trimmed().normalized(QString::NormalizationForm_C);
    if (!t.isEmpty()) {
        static const QString openers = QStringLiteral("*[(");
        static const QString closers = QStringLiteral("*])");
        if (openers.contains(t.front()) && closers.contains(t.back())) {
            const QStringView inside = t.size() > 2 ? QStringView(t).mid(1, t.size() - 2) : QStringView();
            // A closer further in means that the brackets do not enclose the whole text: "[a] hola
            // [b]" goes on to the phrases, while "[risas]" is a label.
            if (std::ranges::none_of(inside, [](QChar c) { return closers.contains(c); }))
                return true;
        }
    }

    static const QStringList phrases = [] {
        QStringList list;
        for (const char* p : {"amara.org", "subtítulos realizados por", "subtitulos realizados por", "gracias por ver",
                              "thanks for watching", "suscríbete", "[música]", "[music]", "(música)", "[silencio]"})
            list << QString::fromUtf8(p).normalized(QString::NormalizationForm_C);
        return list;
    }();
    for (const QString& phrase : phrases) {
        if (t.size() > phrase.size() + phraseMargin)
            continue;
        const qsizetype at = t.indexOf(phrase);
        if (at < 0)
            continue;
        const qsizetype after = at + phrase.size();
        if (after >= t.size() || !t.at(after).isLetterOrNumber())
            return true;
    }
    return false;
}

bool SegmentFilter::keep(const WhisperSegment& segment)
{
    if (segment.text.isEmpty() || !hasSpeechEnergy(m_samples, segment.start, segment.end)
        || isKnownHallucination(segment.text))
        return false;
    // Short answers may well be repeated, so they skip this test, though they still take a place
    // among the last three. A rejected repeat is not stored.
    if (graphemeCount(segment.text) >= shortestRepeat) {
        const size_t from = m_kept.size() > repeatWindow ? m_kept.size() - repeatWindow : 0;
        for (size_t i = from; i < m_kept.size(); ++i) {
            if (m_kept[i] == segment.text)
                return false;
        }
    }
    m_kept.push_back(segment.text);
    return true;
}

} // namespace kavu::WhisperText
